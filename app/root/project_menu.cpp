// A project's context menu on the window, and the project commands it
// runs: renaming in the sidebar, moving and removing through the
// receipt-backed project operations, the snippets settings, and leaving a
// bare folder.
#include <algorithm>

#include "commands/project_menu.hpp"
#include "root/desktop.hpp"
#include "sidebar/sidebar_model.hpp"
#include "snippets/snippet_store.hpp"

namespace tarv::app {

namespace {

// The settings section of launchers and snippets.
constexpr std::uint8_t snippets_section = 5;

bool is_project_command(const commands::Command& c) {
  return std::holds_alternative<commands::NewSessionIn>(c) ||
         std::holds_alternative<commands::RenameProject>(c) ||
         std::holds_alternative<commands::MoveProject>(c) ||
         std::holds_alternative<commands::RemoveProject>(c) ||
         std::holds_alternative<commands::LeaveFolder>(c) ||
         std::holds_alternative<commands::ManageSnippets>(c);
}

}  // namespace

void Desktop::open_project_menu(const std::string& folder, ui::Window&, ui::Point at,
                                ui::Context<Desktop>& cx) {
  open_menu(at, commands::project_entries(folder, connection_.data(), snippets::store(app_).all()),
            cx);
}

bool Desktop::run_project_command(const commands::Command& command, ui::Context<Desktop>& cx) {
  if (!is_project_command(command)) return false;
  const auto project_id = [&](const std::string& path) -> std::optional<std::string> {
    auto it = std::ranges::find(connection_.data().workspaces, path, &protocol::Workspace::path);
    if (it == connection_.data().workspaces.end()) return std::nullopt;
    return it->id;
  };
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, commands::NewSessionIn>) {
          open_palette(palette::PaletteMode::Agents, c.folder, cx);
        } else if constexpr (std::is_same_v<C, commands::RenameProject>) {
          // The name the sidebar shows now; a folder it does not list
          // starts from an empty name.
          std::string title;
          for (const auto& g : sidebar::groups(column_.inputs(*this)))
            if (g.folder == c.project) title = g.name;
          rename_project(c.project, title, cx);
        } else if constexpr (std::is_same_v<C, commands::MoveProject>) {
          if (auto id = project_id(c.project))
            move_workspace(*id, static_cast<int>(c.offset), cx);
          else
            refuse(std::string(operations::projects_changed_text), cx);
        } else if constexpr (std::is_same_v<C, commands::RemoveProject>) {
          if (auto id = project_id(c.project))
            remove_workspace(*id, cx);
          else
            refuse(std::string(operations::projects_changed_text), cx);
        } else if constexpr (std::is_same_v<C, commands::LeaveFolder>) {
          leave_folder(c.path, cx);
        } else if constexpr (std::is_same_v<C, commands::ManageSnippets>) {
          open_settings(snippets_section, cx);
          if (const auto& view = settings_scene_.view())
            view->update(
                [&](settings::SettingsView& v, auto& vcx) { v.manage_snippets(c.folder, vcx); });
        }
      },
      command);
  return true;
}

}  // namespace tarv::app
