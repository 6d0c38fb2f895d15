#pragma once
// Where a session dropped on a pane lands: the middle replaces the pane,
// an edge splits it on that side.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "panes/boards.hpp"
#include "panes/layout.hpp"

namespace tarv::app::panes {

// The hint the pane cards keep while a dragged session hovers: the target
// pane and the zone shown.
using DropHint = std::pair<std::string, Zone>;

// The zone meant by a drop at (x, y) on a target pane of `rect` pixels. A
// hint naming this target wins; the caller takes (clears) the hint.
std::optional<Zone> resolve_drop_zone(const std::optional<DropHint>& hint, std::string_view target,
                                      Rect rect, float x, float y);

// Changes the wall or the board of `key` for the drop. A project shown as
// one pane gets a board on an edge drop; a centre drop there changes no
// layout (the window then selects the dragged session in its place).
bool apply_board_drop(Boards& boards, const BoardKey& key, const std::string& dragged,
                      const std::string& target, Zone zone);

}  // namespace tarv::app::panes
