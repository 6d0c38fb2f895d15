// Every change of the selected run goes through `select_record`, which
// keeps what follows from it in step: the counter replies compare against,
// the visit history, the current folder and each project's last session,
// the pages a selection closes, and the saved view.
#include <algorithm>
#include <span>

#include "navigation/selection.hpp"
#include "operations/leave_folder.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

selection::Places Desktop::places() const {
  return {connection_.data().workspaces, connection_.data().worktrees};
}

void Desktop::select_record(const protocol::Session* record, ui::Context<Desktop>& cx) {
  selection_.select(record, places());
  // A selection shows its run: the pages over the panes and the narrow
  // window's sidebar overlay close.
  settings_scene_.close();
  archived_open_ = false;
  column_.narrow = false;
  if (record) options_.cwd = record->cwd;
  save_view();
  cx.notify();
}

void Desktop::select_launch(const std::string& launch_id, ui::Context<Desktop>& cx) {
  if (const auto* s = selection::find_launch(connection_.data().sessions, launch_id)) {
    auto copy = *s;
    select_record(&copy, cx);
    return;
  }
  if (auto it = std::ranges::find(archived_.rows, launch_id, &protocol::Session::launch_id);
      it != archived_.rows.end()) {
    auto copy = *it;
    select_record(&copy, cx);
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
      read_marks_.apply(std::span(&copy, 1));
    }
    select_record(&copy, cx);
    return;
  }
  if (selection_.record() && selection_.record()->launch_id == launch_id) {
    auto copy = *selection_.record();
    select_record(&copy, cx);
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
