// What the activity board (activity::ActivityBoard) reads and asks of the
// window: the synced list and the sidebar's groups it sorts, where its
// panel stands in the sidebar's column, and the window's steps its cards
// take (selecting and reading a run, the wall, the row menu); a notice's
// click locates its run as a notification's click does.
#include "navigation/selection.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

// Gives the activity board its only view of the window: a table of functions through which it
// reads synced data, asks for the sidebar's groups and takes steps such as selecting, reading or
// opening the wall. Data is pulled at the moment of each call, so the board sees the current
// connection and selection. Steps that exist as window commands go back through run_command, which
// applies its usual preparation of palette and pages, while the others touch the window's members
// directly.
const activity::ActivityBoard<Desktop>::Host& Desktop::activity_host() {
  using Board = activity::ActivityBoard<Desktop>;
  // Built once and shared by every Desktop, which works because the entries capture nothing and
  // are handed the window at each call. Designated initialisers must follow the order in which
  // Host declares its members, so a new entry goes in at its declared place.
  static const Board::Host host{
      .self = [](Desktop& d) -> Board& { return d.activity_; },
      .sidebar_shown = [](const Desktop& d) { return d.column_.shown(d); },
      .show_sidebar = [](Desktop& d) { return d.column_.show(d); },
      .save_view = [](Desktop& d) { d.save_view(); },
      .covered =
          [](const Desktop& d) {
            // These three conditions are the ones give_way undoes below. A new page that can hide
            // the board has to be added to both, or the board would stay covered after asking for
            // room.
            return d.settings_scene_.shown() || d.archived_sessions_.shown() || d.terminal_wide_;
          },
      .give_way =
          [](Desktop& d) {
            d.terminal_wide_ = false;
            d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
          },
      .give_keys_back = [](Desktop& d) { d.focus_terminal_ = true; },
      .listed =
          [](const Desktop& d) {
            // The sidebar's groups are left out here. They come from the groups entry, which needs
            // a mutable Desktop for the folder index.
            const auto& data = d.connection_.data();
            activity::TriageInputs in;
            in.sessions = data.sessions;
            in.worktrees = data.worktrees;
            in.workspaces = data.workspaces;
            in.launchers = data.launchers;
            in.synced = data.synced;
            in.changes = data.changes;
            return in;
          },
      .groups =
          [](Desktop& d) {
            auto listed = d.column_.inputs(d);
            // A borrowed pointer, set before groups reads it.
            listed.by_folder = &sidebar_host().folder_index(d);
            return sidebar::groups(listed);
          },
      .place =
          [](Desktop& d, activity::PanelContext& pcx) {
            // Fills in the part of the context that depends on the window and leaves the scheme
            // and the clock time alone.
            const auto& data = d.connection_.data();
            pcx.synced = data.synced;
            pcx.selected_launch = d.selection_.launch();
            pcx.launchers = data.launchers;
            pcx.workspaces = data.workspaces;
            pcx.list = d.column_.activity_lines;
            // Captures the window by reference, so the context must not outlive it.
            pcx.turn_time = [&d](const protocol::Session& s) { return d.turn_time(s); };
            // The board stands in the sidebar's column, as wide as the user left it.
            pcx.width = d.column_.frame.width;
            const auto& boards = d.panes_.boards;
            pcx.selection_shown = !d.settings_scene_.shown() && !d.archived_sessions_.shown() &&
                                  (!boards.wall_open || boards.wall.has_value());
            pcx.in_wall = [wall = boards.wall ? &*boards.wall : nullptr](
                              const std::string& launch) { return wall && wall->contains(launch); };
          },
      .record = [](const Desktop& d, const std::string& launch) -> const protocol::Session* {
        return d.selection_.launch() == launch
                   ? d.selected_session()
                   : selection::find_launch(d.connection_.data().sessions, launch);
      },
      .selected = [](const Desktop& d) { return d.selection_.launch(); },
      .select =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            d.run_command(commands::SelectSession{launch}, cx);
          },
      .read = [](Desktop& d, const std::string& launch,
                 ui::Context<Desktop>& cx) { d.marks_.read_by_interaction(d, launch, cx); },
      .mark_read =
          [](Desktop& d, const Board::Launches& launches, ui::Context<Desktop>& cx) {
            // The command hands each launch to the board's own mark_read, so that method must not
            // come back through this entry, or the two would call each other without end.
            d.run_command(commands::MarkRead{launches}, cx);
          },
      .open_wall =
          [](Desktop& d, const Board::Launches& launches, ui::Context<Desktop>& cx) {
            d.run_command(commands::WallOpenActive{launches}, cx);
          },
      .toggle_wall =
          [](Desktop& d, const std::string& launch, bool in_wall, ui::Context<Desktop>& cx) {
            if (in_wall)
              d.run_command(commands::WallRemove{launch}, cx);
            else
              d.run_command(commands::WallAdd{launch}, cx);
          },
      .menu = [](Desktop& d, const std::string& launch, ui::Window&, ui::Point at,
                 ui::Context<Desktop>& cx) { d.menus(cx).open_row(launch, at); },
      .current = [](const Desktop& d,
                    std::uint64_t generation) { return d.connection_.current(generation); },
      .notices =
          {.notices = [](Desktop& d) -> activity::Notices& { return d.activity_.notices(); },
           .open =
               [](Desktop& d, protocol::NavigationTarget target, ui::Context<Desktop>& cx) {
                 // apply_navigation is given no target. It works from the selection, so navigate
                 // has to come first.
                 d.selection_.navigate(protocol::Navigation{std::string(), std::move(target)});
                 d.apply_navigation(cx);
               },
           .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); }}};
  return host;
}

}  // namespace tarv::app
