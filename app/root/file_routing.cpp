// What the file commands (files::FileActions) read and change of the
// window, with where the files panel's own requests go (its menus, the
// hand-off of selected text, its preferences), and what the wide-terminal
// mode (files::WideTerminal) reads and changes.
#include "commands/file_menu.hpp"
#include "files/file_actions.hpp"
#include "navigation/selection.hpp"
#include "operations/handoff.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"

namespace tarv::app {

// Fills two static tables of callbacks through which the file commands and the wide-terminal mode
// reach a Desktop without knowing its members. The tables are built on the first call and hold no
// window state: the callbacks are given the Desktop they work on. The getters read the live
// selection, connection data and panes, while the others change the window in place. The
// wide-terminal table asks the file table whether the folder is known, so the two agree on that.
const files::FileActions::Host<Desktop>& Hosts::file_host() {
  static const files::FileActions::Host<Desktop> host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        // The written return type matters: without it the lambda would return a copy of the vector
        // instead of the window's own list.
        return d.connection_.data().sessions;
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .selected_launch = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .folder = [](const Desktop& d) { return d.options_.cwd.string(); },
      .known_place =
          [](const Desktop& d) {
            // The answer depends on three things together: whether a launch was requested, the
            // places of the selection host, and the window's current folder.
            return selection::may_start_in(d.options_.launch_requested, selection_host().places(d),
                                           d.options_.cwd.string());
          },
      .boards = [](const Desktop& d) -> const panes::Boards& { return d.panes_.boards; },
      .right_panel = [](const Desktop& d) -> const ui::Entity<files::RightPanelView>& {
        return d.right_panel_;
      },
      .say =
          [](Desktop& d, std::string text) {
            // Text and tone are stored apart, so a tone left by an earlier warning would stay with
            // these plain words unless it is cleared too.
            d.status_ = std::move(text);
            d.status_tone_.reset();
          },
      .plain = [](Desktop& d) { d.status_tone_.reset(); },
      .action_ready = [](Desktop& d, ui::Context<Desktop>& cx) { return d.action_ready(cx); },
      .choose_project =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            d.project_add_.choose(d, project_add_host(), cx);
          },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            // Selecting the run is not enough to type into it; the flag set next asks for the
            // terminal's focus as well.
            d.selecting(cx).launch(launch);
            d.focus_terminal_ = true;
          },
      .close_pages =
          [](Desktop& d) {
            d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
          },
      .show_right_panel =
          [](Desktop& d, ui::Context<Desktop>&) {
            // The table passes itself on here. That is sound because the lambda runs only after
            // file_host() has finished building it; calling file_host() while the table is being
            // initialised would re-enter that initialisation.
            files::FileActions::place_panel(file_host(), d);
            d.terminal_wide_ = false;
          },
      .leave_empty_wall =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            DesktopPanes w(d, cx);
            d.panes_.go_to_project(w);
          },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .client = [](const Desktop& d) { return d.connection_.client(); },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .worktrees = [](const Desktop& d) -> const std::vector<protocol::Worktree>& {
        return d.connection_.data().worktrees;
      },
      .entry_menu =
          [](Desktop& d, const std::string& root, const files::EntryMenu& menu,
             ui::Context<Desktop>& cx) {
            const auto* s = d.selected_session();
            // With no selected session this is false, so the menu is built as for a run that is
            // not running.
            const bool running = s && s->phase == domain::LaunchPhase::Running;
            d.menus(cx).open({menu.x, menu.y},
                             commands::file_menu(root, menu.path, menu.is_dir, running));
          },
      .selection_menu =
          [](Desktop& d, const std::string& root, const files::SelectionMenu& selected,
             ui::Context<Desktop>& cx) {
            // Text selected in a document goes out with its file and lines,
            // so the agent knows where it comes from.
            d.menus(cx).open_hand_off(root, std::nullopt, selected.text,
                                      operations::file_material(selected.path, selected.first_line,
                                                                selected.last_line, selected.text),
                                      {selected.x, selected.y});
          },
      .preferences =
          [](Desktop& d, const json::Value& patch, ui::Context<Desktop>& cx) {
            // The same queue as every preference the window changes: one
            // write at a time, the newest value of each key, a failure said.
            settings::SettingsRouting::queue(settings_host(), d, patch, cx);
          },
      .end_wide = [](Desktop& d) { d.terminal_wide_ = false; }};
  return host;
}

// The flag is handed out by reference, so the mode's code switches terminal_wide_ itself; the
// remaining entries answer questions or act on the window.
const files::WideTerminal::Host<Desktop>& Hosts::wide_host() {
  static const files::WideTerminal::Host<Desktop> host{
      .wide = [](Desktop& d) -> bool& { return d.terminal_wide_; },
      .has_terminal =
          [](const Desktop& d) {
            // An open wall counts even when no launch is selected, and even when the wall is still
            // empty; wall_empty tells that case apart.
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
                 std::string text) { d.set_notice(status::NoticeTone::Warning, std::move(text)); },
      .pages_shown =
          [](const Desktop& d) {
            return d.settings_scene_.shown() || d.archived_sessions_.shown();
          },
      .wall_empty =
          [](const Desktop& d) { return d.panes_.boards.wall_open && !d.panes_.boards.wall; },
      .has_project =
          [](const Desktop& d) {
            // A selected launch settles it at once; the folder is looked at only when there is
            // none.
            return d.selection_.launch().has_value() || file_host().known_place(d);
          },
      .choose_project =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            d.project_add_.choose(d, project_add_host(), cx);
          }};
  return host;
}

}  // namespace tarv::app
