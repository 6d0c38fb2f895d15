#pragma once
// Resizing a split by dragging the 8-pixel gap between its children, and
// equalising it by a double-click. A split is named by its path from the
// layout's root (false = first child, true = second child).

#include <optional>
#include <vector>

#include "panes/boards.hpp"
#include "panes/layout.hpp"

namespace tarv::app::panes {

// Pane minima and the gap between panes, in pixels.
inline constexpr float min_pane_width = 160;
inline constexpr float min_pane_height = 96;
inline constexpr float pane_gap = 8;
// A pane splits to the right only from 2 x 160 + 8 wide, downwards from
// 2 x 96 + 8 high.
inline constexpr float min_split_width = 2 * min_pane_width + pane_gap;
inline constexpr float min_split_height = 2 * min_pane_height + pane_gap;

using SplitPath = std::vector<bool>;

// A gap drag in progress: which split, where its area begins along the
// axis and how long it is, in pixels, and the minima of its two sides.
struct SplitDrag {
  SplitPath path;
  BoardKey board;
  float start = 0;
  float length = 0;
  float min_first = 0;
  float min_second = 0;
  Axis axis = Axis::Row;
  bool operator==(const SplitDrag&) const = default;
};

// The split at the end of `path`; null when the path meets a leaf first or
// ends on one.
Split* split_at(Node& root, const SplitPath& path);

// The drag for the split at `path` in `layout`, drawn over the pane area
// at (origin_x, origin_y) of width x height pixels. None when the path
// does not end on a split.
std::optional<SplitDrag> begin_split_drag(const Layout& layout, const BoardKey& board,
                                          const SplitPath& path, float origin_x, float origin_y,
                                          float width, float height);

// The ratio for a pointer at `pointer` along the drag's axis: the side
// minima are kept while both fit, and the ratio stays within 0.05-0.95.
float drag_ratio(const SplitDrag& drag, float pointer);

// Applies a pointer move to the dragged split, looked up again; false when
// its layout or split is gone.
bool drag_split(Boards& boards, const SplitDrag& drag, float pointer);

// Gives every pane along the split's axis an equal share. False when there
// is no such layout or the path runs into a leaf.
bool equalize_split(Boards& boards, const BoardKey& board, const SplitPath& path);

}  // namespace tarv::app::panes
