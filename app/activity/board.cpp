/*
 * State changes behind the board's controls: the functions edit the `Board` they are given and
 * draw nothing. The frozen entries belong to one view of the list, so a change of status or
 * project, a reset and leaving the board drop them.
 */
#include "activity/board.hpp"

#include <algorithm>
#include <utility>

namespace tarv::app::activity {

bool set_status(Board& board, StatusFilter status) {
  if (board.status == status) return false;
  board.status = status;
  board.frozen.clear();
  return true;
}

bool set_project(Board& board, std::optional<std::string> project) {
  if (board.project == project) return false;
  board.project = std::move(project);
  board.frozen.clear();
  return true;
}

void reset_filters(Board& board) {
  board.query.clear();
  board.project.reset();
  board.status = StatusFilter::All;
  board.frozen.clear();
}

// The query, project and status stay set, so the board opens again with the same filters.
void leave(Board& board) {
  board.open = false;
  board.frozen.clear();
}

bool joins_frozen(const Session& s, bool synced) {
  auto tone = display::signal(s, synced).tone;
  if (tone == protocol::Tone::Done || tone == protocol::Tone::Failed) return true;
  if (tone == protocol::Tone::Idle || tone == protocol::Tone::Muted)
    return s.details.unread || s.details.marked_unread;
  return false;
}

std::optional<std::string> next_urgent(const std::vector<std::string>& urgent,
                                       const std::optional<std::string>& selected) {
  // With pending a, b, c, a selected b gives c; a selected c, an unlisted run or no selection
  // gives a.
  if (urgent.empty()) return std::nullopt;
  auto at = selected ? std::find(urgent.begin(), urgent.end(), *selected) : urgent.end();
  if (at == urgent.end() || at + 1 == urgent.end()) return urgent.front();
  return *(at + 1);
}

bool toggle_activity(Board& board, bool sidebar_shown) {
  if (board.open && sidebar_shown) {
    leave(board);
    return false;
  }
  board.open = true;
  return true;
}

}  // namespace tarv::app::activity
