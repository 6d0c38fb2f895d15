/*
 * Turns a pointer on the gap between two panes into a split's ratio. begin_split_drag walks the
 * path once and freezes the split's pixel start, length and side minima in a SplitDrag; drag_split
 * then needs only that record and the pointer. No Split pointer is held between moves: the path is
 * walked again each time, so a changed tree yields false. equalize_split works from pane counts
 * and ignores pixels.
 */
#include "panes/gap_drag.hpp"

#include <algorithm>

namespace tarv::app::panes {

Split* split_at(Node& root, const SplitPath& path) {
  Node* at = &root;
  for (bool second : path) {
    Split* s = at->as_split();
    if (!s) return nullptr;
    at = second ? &*s->second : &*s->first;
  }
  return at->as_split();
}

std::optional<SplitDrag> begin_split_drag(const Layout& layout, const BoardKey& board,
                                          const SplitPath& path, float origin_x, float origin_y,
                                          float width, float height) {
  // The unit-square extent of the node along the path.
  float left = 0, top = 0, w = 1, h = 1;
  const Node* at = &layout.root;
  for (bool second : path) {
    const Split* s = at->as_split();
    if (!s) return std::nullopt;
    const float q = s->ratio;
    if (s->axis == Axis::Row) {
      // The offset uses the width before it shrinks: the second child of a Row split at 0.25
      // starts at 0.25 and is 0.75 wide.
      if (second) left += w * q;
      w *= second ? 1 - q : q;
    } else {
      if (second) top += h * q;
      h *= second ? 1 - q : q;
    }
    at = second ? &*s->second : &*s->first;
  }
  const Split* s = at->as_split();
  if (!s) return std::nullopt;
  const bool row = s->axis == Axis::Row;
  const float m = row ? min_pane_width : min_pane_height;
  const auto minimum = [&](const Node& side) {
    // n panes in a line have n - 1 gaps between them, so two side by side need 2 * 160 + 8 = 328.
    const auto n = static_cast<float>(side.span(s->axis));
    return n * m + (n - 1) * pane_gap;
  };
  SplitDrag d;
  d.path = path;
  d.board = board;
  d.axis = s->axis;
  d.start = row ? origin_x + left * width : origin_y + top * height;
  d.length = row ? w * width : h * height;
  d.min_first = minimum(*s->first);
  d.min_second = minimum(*s->second);
  return d;
}

float drag_ratio(const SplitDrag& drag, float pointer) {
  const float usable = std::max(drag.length - pane_gap, 1.0f);
  // The pointer holds the middle of the gap.
  float p = pointer - drag.start - pane_gap / 2;
  // When both minima do not fit, the clamp's bounds would cross, which std::clamp does not allow,
  // so only the ratio limits below apply.
  if (drag.min_first + drag.min_second <= usable)
    p = std::clamp(p, drag.min_first, usable - drag.min_second);
  return std::clamp(p / usable, 0.05f, 0.95f);
}

bool drag_split(Boards& boards, const SplitDrag& drag, float pointer) {
  Layout* l = layout_for(boards, drag.board);
  if (!l) return false;
  Split* s = split_at(l->root, drag.path);
  if (!s) return false;
  s->ratio = drag_ratio(drag, pointer);
  return true;
}

bool equalize_split(Boards& boards, const BoardKey& board, const SplitPath& path) {
  Layout* l = layout_for(boards, board);
  if (!l) return false;
  Split* s = split_at(l->root, path);
  if (!s) return false;
  // Two panes against one give 2 / 3; splits nested inside keep their own ratios.
  const auto a = static_cast<float>(s->first->span(s->axis));
  const auto b = static_cast<float>(s->second->span(s->axis));
  s->ratio = a / (a + b);
  return true;
}

}  // namespace tarv::app::panes
