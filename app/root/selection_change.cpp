// What the selection flow (navigation::SelectionFlow) reads and changes of
// the window: where the selection and the current folder live, the lists a
// run is found in, what a selection closes in the other areas (the pages
// over the panes, the narrow window's sidebar overlay, the sidebar's
// project in view) and takes back (the record asked for the run left
// behind, the marks opening a session takes back), and the saved view.
#include <algorithm>
#include <span>

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/navigation.hpp"

namespace tarv::app {

const navigation::SelectionFlow<Desktop>::Host& Hosts::selection_host() {
  static const navigation::SelectionFlow<Desktop>::Host host{
      .selection = [](Desktop& d) -> selection::SelectedRun& { return d.selection_; },
      .cwd = [](Desktop& d) -> std::filesystem::path& { return d.options_.cwd; },
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .places =
          [](const Desktop& d) {
            return selection::Places{d.connection_.data().workspaces,
                                     d.connection_.data().worktrees};
          },
      .projects = [](const Desktop& d) -> const std::vector<protocol::Workspace>& {
        return d.connection_.data().workspaces;
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .archived_rows = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.archived_sessions_.page().rows;
      },
      .found = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.palette_.found.sessions;
      },
      .join =
          [](Desktop& d, protocol::Session record) {
            auto& data = d.connection_.data();
            data.sessions.push_back(record);
            d.marks_.read_marks().apply(data.sessions);
            sync::changed(data);
            d.marks_.read_marks().apply(std::span(&record, 1));
            return record;
          },
      .board_focus = [](const Desktop& d, const std::string& folder) -> std::optional<std::string> {
        if (const auto* board = d.panes_.boards.layouts.find(folder)) return board->focus;
        return std::nullopt;
      },
      .show_run =
          [](Desktop& d, navigation::SelectFrom from) {
            // A selection shows its run: the pages over the panes and the
            // narrow window's sidebar overlay close; a notification leaves
            // the settings page the user was in as it is.
            if (from != navigation::SelectFrom::Notification) d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
            d.column_.follow_selection(d);
          },
      .moved =
          [](Desktop& d, const protocol::Session* record, ui::Context<Desktop>& cx) {
            // The record asked for the run left behind is no longer wanted.
            d.record_lookup_.reset();
            d.focus_terminal_ = record != nullptr;
            if (record) d.marks_.undo_opened(d, *record, cx);
          },
      .forget_project =
          [](Desktop& d, const std::string& folder, ui::Context<Desktop>&) {
            d.right_panel_.update(
                [&](files::RightPanelView& r, auto& rcx) { r.forget_project(folder, rcx); });
          },
      .leave_wall =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            DesktopPanes panes(d, cx);
            d.panes_.go_to_project(panes);
          },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .save_view = [](Desktop& d) { d.save_view(); }};
  return host;
}

navigation::SelectionFlow<Desktop> Desktop::selecting(ui::Context<Desktop>& cx) {
  return {selection_host(), *this, cx};
}

}  // namespace tarv::app
