// Every change of the selected run goes through `select_record`, which
// keeps what follows from it in step: the counter replies compare against,
// the visit history, the current folder and each project's last session,
// the pages a selection closes, the sidebar's project in view, the marks
// opening a session takes back, and the saved view.
#include <algorithm>
#include <span>

#include "navigation/selection.hpp"
#include "operations/leave_folder.hpp"
#include "root/desktop.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/organize.hpp"

namespace tarv::app {

selection::Places Desktop::places() const {
  return {connection_.data().workspaces, connection_.data().worktrees};
}

void Desktop::select_record(const protocol::Session* record, ui::Context<Desktop>& cx,
                            SelectFrom from) {
  const auto before = selection_.launch();
  selection_.select(record, places());
  // What a notification located belongs to the run it showed.
  selection_.acknowledged();
  // A selection shows its run: the pages over the panes and the narrow
  // window's sidebar overlay close; a notification leaves the settings
  // page the user was in as it is.
  if (from != SelectFrom::Notification) settings_scene_.close();
  archived_open_ = false;
  column_.narrow = false;
  if (record) options_.cwd = record->cwd;
  // The session column shows the selected run's project, so the jump keys
  // and range picks act on rows the user sees.
  if (sidebar::follow_selection(column_.inputs(*this), sidebar_))
    column_.session_lines.scroll_to(0);
  if (before != selection_.launch()) {
    // The record asked for the run left behind is no longer wanted.
    record_lookup_.reset();
    focus_terminal_ = record != nullptr;
    if (record) undo_opened_marks(*record, cx);
  }
  save_view();
  cx.notify();
}

// The user came back to the session: a hand-set unread mark and a stash
// are taken back, once per session while the request is out.
void Desktop::undo_opened_marks(const protocol::Session& record, ui::Context<Desktop>& cx) {
  auto params = organize::opened_params(record);
  if (!params || !unmarking_.insert(record.session_id).second) return;
  send_organize(std::move(*params), std::nullopt, cx);
}

void Desktop::select_launch(const std::string& launch_id, ui::Context<Desktop>& cx,
                            SelectFrom from) {
  if (const auto* s = selection::find_launch(connection_.data().sessions, launch_id)) {
    auto copy = *s;
    select_record(&copy, cx, from);
    return;
  }
  if (auto it = std::ranges::find(archived_.rows, launch_id, &protocol::Session::launch_id);
      it != archived_.rows.end()) {
    auto copy = *it;
    select_record(&copy, cx, from);
    return;
  }
  // A run the palette found among sessions the window has not loaded joins
  // the list before it is selected, with the turns read here marked.
  if (const auto* f = selection::find_launch(palette_.found.sessions, launch_id);
      f && !f->details.archived) {
    auto copy = *f;
    if (std::ranges::find(connection_.data().sessions, f->session_id,
                          &protocol::Session::session_id) == connection_.data().sessions.end()) {
      connection_.data().sessions.push_back(copy);
      read_marks_.apply(connection_.data().sessions);
      sync::changed(connection_.data());
      read_marks_.apply(std::span(&copy, 1));
    }
    select_record(&copy, cx, from);
    return;
  }
  if (selection_.record() && selection_.record()->launch_id == launch_id) {
    auto copy = *selection_.record();
    select_record(&copy, cx, from);
    return;
  }
  status_ = "该运行已不在同步列表中，未导航到其他运行。";
  cx.notify();
}

void Desktop::select_workspace(const std::string& folder, ui::Context<Desktop>& cx) {
  auto last = selection_.last_in(folder);
  std::optional<std::string> focus;
  if (const auto* board = panes_.boards.layouts.find(folder)) focus = board->focus;
  options_.cwd = folder;
  if (auto target =
          selection::workspace_target(connection_.data().sessions, places(), folder, last, focus))
    select_launch(*target, cx);
  else
    select_record(nullptr, cx);
}

void Desktop::leave_folder(const std::string& folder, ui::Context<Desktop>& cx) {
  auto target =
      operations::folder_after_leaving(folder, options_.cwd.string(), selected_session(),
                                       connection_.data().workspaces, connection_.data().sessions);
  if (!target) return;
  options_.cwd = *target;
  save_view();
  cx.notify();
}

}  // namespace tarv::app
