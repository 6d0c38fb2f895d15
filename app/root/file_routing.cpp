// The files panel's requests routed to the areas that answer them, and
// what the file commands (files::FileActions) read and change of the window.
#include "commands/file_menu.hpp"
#include "files/file_actions.hpp"
#include "operations/handoff.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"

namespace tarv::app {

const files::FileActions::Host<Desktop>& Desktop::file_host() {
  static const files::FileActions::Host<Desktop> host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .folder = [](const Desktop& d) { return d.options_.cwd.string(); },
      .known_place = [](const Desktop& d) { return d.known_place(); },
      .boards = [](const Desktop& d) -> const panes::Boards& { return d.panes_.boards; },
      .right_panel = [](const Desktop& d) -> const ui::Entity<files::RightPanelView>& {
        return d.right_panel_;
      },
      .say =
          [](Desktop& d, std::string text) {
            d.status_ = std::move(text);
            d.status_tone_.reset();
          },
      .plain = [](Desktop& d) { d.status_tone_.reset(); },
      .action_ready = [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      .choose_project = [](Desktop& d, ui::Context<Desktop>& cx) { d.choose_project(cx); },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            d.selecting(cx).launch(launch);
            d.focus_terminal_ = true;
          },
      .close_pages =
          [](Desktop& d) {
            d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
          },
      .show_right_panel =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            d.place_right_panel(cx);
            d.terminal_wide_ = false;
          },
      .leave_empty_wall =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            DesktopPanes w(d, cx);
            d.panes_.go_to_project(w);
          },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .client = [](const Desktop& d) { return d.connection_.client(); },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; }};
  return host;
}

void Desktop::files_event(const std::string& root, const files::FilesEvent& e, ui::Window&,
                          ui::Context<Desktop>& cx) {
  if (const auto* menu = std::get_if<files::EntryMenu>(&e)) {
    const auto* s = selected_session();
    const bool running = s && s->phase == domain::LaunchPhase::Running;
    menus(cx).open({menu->x, menu->y},
                   commands::file_menu(root, menu->path, menu->is_dir, running));
    return;
  }
  if (const auto* selected = std::get_if<files::SelectionMenu>(&e)) {
    // Text selected in a document goes out with its file and lines, so the
    // agent knows where it comes from.
    menus(cx).open_hand_off(root, std::nullopt, selected->text,
                            operations::file_material(selected->path, selected->first_line,
                                                      selected->last_line, selected->text),
                            {selected->x, selected->y});
    return;
  }
  if (std::holds_alternative<files::ToggleFullWidth>(e)) {
    // Widened, the files panel takes the panes' place: the wide terminal
    // mode, which gives the panes the panels' room, ends.
    if (right_panel_.read().files_widened()) terminal_wide_ = false;
    cx.notify();
    return;
  }
  if (const auto* change = std::get_if<files::PreferencesChanged>(&e)) {
    // The same queue as every preference the window changes: one write at
    // a time, the newest value of each key, a failure said.
    settings::SettingsRouting::queue(settings_host(), *this, change->patch, cx);
  }
}

std::optional<std::string> Desktop::files_folder() const {
  return files::FileActions::shown_folder(file_host(), *this);
}

files::FileContext Desktop::current_file_context() const {
  return files::FileActions::context(file_host(), *this);
}

void Desktop::add_file(ui::Context<Desktop>& cx) {
  files::FileActions::add_file(file_host(), *this, cx);
}

void Desktop::open_terminal_path(const std::string& launch, const std::string& path,
                                 std::optional<std::uint32_t> line, bool is_dir,
                                 ui::Context<Desktop>& cx) {
  files::FileActions::open_terminal_path(launch, path, line, is_dir, file_host(), *this, cx);
}

void Desktop::open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                                ui::Context<Desktop>& cx) {
  files::FileActions::open_project_file(path, line, file_host(), *this, cx);
}

void Desktop::paste_path_to_terminal(const std::string& path, ui::Context<Desktop>& cx) {
  files::FileActions::paste_path(path, file_host(), *this, cx);
}

void Desktop::open_external_file(const std::string& cwd, const std::string& path,
                                 bool system_default, ui::Context<Desktop>& cx) {
  files::FileActions::open_external(cwd, path, system_default, file_host(), *this, cx);
}

}  // namespace tarv::app

namespace tarv::app {

const files::WideTerminal::Host<Desktop>& Desktop::wide_host() {
  static const files::WideTerminal::Host<Desktop> host{
      .wide = [](Desktop& d) -> bool& { return d.terminal_wide_; },
      .has_terminal =
          [](const Desktop& d) {
            return d.selection_.launch().has_value() || d.panes_.boards.wall_open;
          },
      .close_pages =
          [](Desktop& d) {
            d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
          },
      .right_panel = [](const Desktop& d) -> const ui::Entity<files::RightPanelView>& {
        return d.right_panel_;
      },
      .focus_terminal = [](Desktop& d) { d.focus_terminal_ = true; },
      .warn = [](Desktop& d,
                 std::string text) { d.set_notice(status::NoticeTone::Warning, std::move(text)); }};
  return host;
}

void Desktop::toggle_terminal_wide(ui::Context<Desktop>& cx) {
  files::WideTerminal::toggle(wide_host(), *this, cx);
}

void Desktop::toggle_right_panel(panes::RightPanel panel, ui::Context<Desktop>& cx) {
  files::WideTerminal::toggle_panel(panel, wide_host(), *this, cx);
}

}  // namespace tarv::app
