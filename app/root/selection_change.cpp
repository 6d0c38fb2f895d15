// Every change of the selected run goes through `select_record`, which
// keeps what follows from it in step: the counter replies compare against,
// the visit history, the current folder and each project's last session,
// the pages a selection closes, and the saved view.
#include <algorithm>
#include <span>

#include "operations/leave_folder.hpp"
#include "root/desktop.hpp"
#include "root/selection.hpp"

namespace tarv::app {

selection::Places Desktop::places() const { return {data_.workspaces, data_.worktrees}; }

void Desktop::select_record(const protocol::Session* record, ui::Context<Desktop>& cx) {
  ++selection_epoch_;
  navigation_failed_ = false;
  auto previous = selected_launch_;
  if (record) {
    selected_launch_ = record->launch_id;
    selected_record_ = *record;
  } else {
    selected_launch_.reset();
    selected_record_.reset();
  }
  if (!revisiting_) visits_.visit(std::move(previous), selected_launch_);
  // A selection shows its run: the pages over the panes and the narrow
  // window's sidebar overlay close.
  settings_scene_.close();
  archived_open_ = false;
  narrow_sidebar_ = false;
  if (record) {
    options_.cwd = record->cwd;
    // The session, not the run: a restarted session is still found.
    if (!record->details.archived)
      project_last_session_[selection::project_folder(places(), record->cwd)] = record->session_id;
  }
  save_view();
  cx.notify();
}

void Desktop::select_launch(const std::string& launch_id, ui::Context<Desktop>& cx) {
  if (const auto* s = selection::find_launch(data_.sessions, launch_id)) {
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
    if (std::ranges::find(data_.sessions, f->session_id, &protocol::Session::session_id) ==
        data_.sessions.end()) {
      data_.sessions.push_back(copy);
      read_marks_.apply(data_.sessions);
      read_marks_.apply(std::span(&copy, 1));
    }
    select_record(&copy, cx);
    return;
  }
  if (selected_record_ && selected_record_->launch_id == launch_id) {
    auto copy = *selected_record_;
    select_record(&copy, cx);
    return;
  }
  status_ = "该运行已不在同步列表中，未导航到其他运行。";
  cx.notify();
}

void Desktop::select_workspace(const std::string& folder, ui::Context<Desktop>& cx) {
  std::optional<std::string> last, focus;
  if (auto it = project_last_session_.find(folder); it != project_last_session_.end())
    last = it->second;
  if (const auto* board = panes_.boards.layouts.find(folder)) focus = board->focus;
  options_.cwd = folder;
  if (auto target = selection::workspace_target(data_.sessions, places(), folder, last, focus))
    select_launch(*target, cx);
  else
    select_record(nullptr, cx);
}

void Desktop::leave_folder(const std::string& folder, ui::Context<Desktop>& cx) {
  auto target = operations::folder_after_leaving(folder, options_.cwd.string(), selected_session(),
                                                 data_.workspaces, data_.sessions);
  if (!target) return;
  options_.cwd = *target;
  save_view();
  cx.notify();
}

}  // namespace tarv::app
