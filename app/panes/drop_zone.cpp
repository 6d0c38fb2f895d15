/*
 * Turns a pointer position into a zone of the target pane, then applies the drop to the wall or a
 * project's board. The layout's own place call does the rearranging, and a board exists only if it
 * ends with two or more panes.
 */
#include "panes/drop_zone.hpp"

#include <algorithm>

namespace tarv::app::panes {

std::optional<Zone> resolve_drop_zone(const std::optional<DropHint>& hint, std::string_view target,
                                      Rect rect, float x, float y) {
  if (hint && hint->first == target) return hint->second;
  if (!(rect.width > 0) || !(rect.height > 0)) return std::nullopt;
  // The position becomes a fraction of the pane: left 100, width 200 and x 120 give 0.1, which at
  // mid-height means the left edge.
  const float fx = std::clamp((x - rect.left) / std::max(rect.width, 1.0f), 0.0f, 1.0f);
  const float fy = std::clamp((y - rect.top) / std::max(rect.height, 1.0f), 0.0f, 1.0f);
  if (fx >= 0.25f && fx <= 0.75f && fy >= 0.25f && fy <= 0.75f) return Zone::Center;
  // The nearest edge; ties go to the horizontal edge, then to the top.
  Zone zone = fx > 1 - fx ? Zone::Right : Zone::Left;
  float nearest = std::min(fx, 1 - fx);
  if (fy < nearest) {
    zone = Zone::Top;
    nearest = fy;
  }
  if (1 - fy < nearest) zone = Zone::Bottom;
  return zone;
}

bool apply_board_drop(Boards& boards, const BoardKey& key, const std::string& dragged,
                      const std::string& target, Zone zone) {
  if (key.is_wall()) {
    if (!boards.wall) boards.wall = Layout::single(target);
    return boards.wall->place(dragged, target, zone);
  }
  const std::string& folder = *key.project;
  Layout* board = boards.board(folder);
  if (!board || !board->contains(target)) {
    if (zone == Zone::Center) return true;
    boards.layouts.set(folder, Layout::single(target));
    board = boards.board(folder);
  }
  const bool placed = board->place(dragged, target, zone);
  // A board made just for this drop goes again if place did not add a second pane.
  if (board->len() < 2) boards.remove_board(folder);
  return placed;
}

}  // namespace tarv::app::panes
