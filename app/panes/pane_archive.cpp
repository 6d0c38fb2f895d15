// Archived or removed runs leave every layout at once, and the selection
// moves to something sensible.

#include <algorithm>

#include "panes/pane_state.hpp"

namespace tarv::app::panes {

// Picks the run to select once current goes: the nearest eligible one after it in order, else the
// nearest before it, else none. With order a, b, c, d and current b, archiving b and c gives d;
// archiving b, c and d gives a.
std::optional<std::string> after_archive(const std::vector<std::string>& order,
                                         const std::string& current,
                                         const std::vector<std::string>& archived) {
  // Current is refused even when archived does not list it, so the answer is never the run being
  // left.
  const auto eligible = [&](const std::string& id) {
    return id != current && std::find(archived.begin(), archived.end(), id) == archived.end();
  };
  const auto at = std::find(order.begin(), order.end(), current);
  if (at == order.end()) {
    const auto first = std::find_if(order.begin(), order.end(), eligible);
    if (first == order.end()) return std::nullopt;
    return *first;
  }
  if (auto after = std::find_if(at + 1, order.end(), eligible); after != order.end()) return *after;
  // Steps back before it reads, so the search starts just before current and stops once the first
  // entry has been tried.
  for (auto it = at; it != order.begin();)
    if (eligible(*--it)) return *it;
  return std::nullopt;
}

// Takes one run out of every board and the wall, then moves the selection if it was on that run.
// With no candidate and no open wall emptied, the selection stays put; in a batch,
// move_off_archived then deals with it.
void PaneState::drop_archived(PaneWindow& w, const std::string& launch) {
  const auto noted = current_board(w);
  const auto others = [&](const std::string& id) { return id != launch; };
  std::optional<std::string> candidate;
  BoardMap kept;
  for (const auto& [key, board] : boards.layouts) {
    Layout l = board;
    if (l.contains(launch)) {
      if (!l.retain(others)) continue;
      // Set before the length test below: a two-pane board that loses one pane is not kept, yet
      // its focus can still become the selection.
      if (noted && noted->project == key) candidate = l.focus;
    }
    if (l.len() >= 2) kept.set(key, std::move(l));
  }
  boards.layouts = std::move(kept);
  bool wall_emptied = false;
  if (boards.wall && boards.wall->contains(launch)) {
    if (boards.wall->retain(others)) {
      // The current project's board has first say; the wall's focus counts only when that board
      // gave no candidate.
      if (!candidate) candidate = boards.wall->focus;
    } else {
      boards.wall.reset();
      wall_emptied = true;
    }
  }
  w.drop_view(launch);
  w.prune_right_panels();
  if (w.selection() == launch) {
    if (wall_emptied && boards.wall_open) {
      leave_wall(w, std::nullopt);
    } else if (candidate) {
      w.select_launch(*candidate);
      w.set_focus_request(true);
      w.repaint();
    }
  }
  w.save_view();
  w.repaint();
}

void PaneState::move_off_archived(PaneWindow& w, const std::vector<std::string>& archived) {
  const auto selection = w.selection();
  if (!selection || std::find(archived.begin(), archived.end(), *selection) == archived.end())
    return;
  const SessionFacts* s = find_session(w.sessions(), *selection);
  if (!s) return;
  // Copied, so the calls on w below do not depend on s staying valid.
  const std::string cwd = s->cwd;
  const auto next = after_archive(w.group_sessions(cwd), *selection, archived);
  if (next) {
    go_to_project(w);
    w.select_launch(*next);
  } else {
    // Nothing left in the project: it stays open with no selection.
    w.clear_selection_in(cwd);
  }
}

BatchArchiveMessage PaneState::finish_batch_archive(PaneWindow& w,
                                                    const std::vector<ArchiveReply>& replies) {
  std::vector<std::string> archived;
  for (const ArchiveReply& r : replies) {
    if (!r.archived) continue;
    drop_archived(w, r.launch);
    archived.push_back(r.launch);
  }
  // Runs once after all drops, with the full list, so the run chosen is not one archived in the
  // same batch.
  move_off_archived(w, archived);
  const std::size_t n = archived.size();
  // With five replies of which three archived, n is 3 and m is 2, and the text gives both numbers.
  // No replies at all also ends in the failure message, since n is 0.
  const std::size_t m = replies.size() - n;
  if (n == 0) return {"归档没有完成，请核对上次操作回执和当前记录。", false};
  std::string text = "已归档 " + std::to_string(n) + " 个会话";
  if (m > 0) text += "；" + std::to_string(m) + " 个没有归档，保持原样";
  return {text, true};
}

}  // namespace tarv::app::panes
