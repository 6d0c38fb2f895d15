// What the window does for the files panel and the file commands: the
// context menu of a tree entry, the panel's preference changes, opening a
// project file in the panel or outside the window, handing a path to the
// selected terminal, and handing a document's selected text to an agent.
#include <fmt/format.h>

#include "commands/file_menu.hpp"
#include "operations/handoff.hpp"
#include "root/desktop.hpp"
#include "shell/background_call.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/refusal_messages.hpp"

namespace tarv::app {

void Desktop::files_event(const std::string& root, const files::FilesEvent& e, ui::Window& window,
                          ui::Context<Desktop>& cx) {
  if (const auto* menu = std::get_if<files::EntryMenu>(&e)) {
    const auto* s = selected_session();
    const bool running = s && s->phase == domain::LaunchPhase::Running;
    const auto entries = commands::file_menu(root, menu->path, menu->is_dir, running);
    auto self = cx.weak_entity();
    window.show_context_menu(
        {menu->x, menu->y}, commands::context_items(entries, [self](commands::Command c) {
          self.update(
              [&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(std::move(c), cx); });
        }));
    return;
  }
  if (const auto* selected = std::get_if<files::SelectionMenu>(&e)) {
    // Text selected in a document goes out with its file and lines, so the
    // agent knows where it comes from.
    open_hand_off_menu(root, std::nullopt, selected->text,
                       operations::file_material(selected->path, selected->first_line,
                                                 selected->last_line, selected->text),
                       {selected->x, selected->y}, cx);
    return;
  }
  if (const auto* change = std::get_if<files::PreferencesChanged>(&e)) {
    // Sent as it comes: the sort order and the tree width change once per
    // click or drag, and the service keeps the newest.
    if (!client_) return;
    protocol::SettingsPatch params{change->patch};
    runtime::call_then(
        *this, cx, tasks_,
        [client = client_, params = std::move(params)] {
          return client->call<client::SettingsUpdate>(params);
        },
        [](Desktop&, auto&, ui::Context<Desktop>&) {});
  }
}

void Desktop::open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                                ui::Context<Desktop>& cx) {
  settings_scene_.close();
  right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { r.open_path(path, line, false, rcx); });
  cx.notify();
}

void Desktop::paste_path_to_terminal(const std::string& path, ui::Context<Desktop>& cx) {
  auto view = selected_launch_ ? live_.view(*selected_launch_) : std::nullopt;
  if (!view) {
    status_ = "请先打开一个正在运行的会话终端。";
    status_tone_.reset();
    return cx.notify();
  }
  std::size_t pasted = 0;
  view->update([&](terminal::TerminalView& v, ui::Context<terminal::TerminalView>& vcx) {
    pasted = v.files_dropped({path}, vcx);
  });
  if (pasted > 0) {
    status_ = "已将路径粘贴到终端输入框（未自动回车）。";
    status_tone_.reset();
  }
  cx.notify();
}

void Desktop::open_external_file(const std::string& cwd, const std::string& path,
                                 bool system_default, ui::Context<Desktop>& cx) {
  if (!client_) return;
  protocol::OpenExternal params{
      cwd, path, system_default ? std::optional<std::string>("system") : std::nullopt};
  runtime::call_then(
      *this, cx, tasks_,
      [client = client_, params = std::move(params)] {
        return client->call<client::FilesOpenExternal>(params);
      },
      [](Desktop& d, auto& r, ui::Context<Desktop>& cx) {
        if (!r || *r) return;
        if (auto refusal = api::refusal(r->error()))
          d.status_ = std::string(refusals::message(*refusal));
        else
          d.status_ = fmt::format("无法打开外部应用：{}", r->error().render());
        d.status_tone_.reset();
        cx.notify();
      });
}

}  // namespace tarv::app
