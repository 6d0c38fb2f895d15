#pragma once
// The small label that follows the pointer while a session is dragged.

#include "panes/dragged_session.hpp"
#include "tarv/ui/color.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::panes {

struct GhostColors {
  ui::Rgba bg_pane;
  ui::Rgba border_strong;
  ui::Rgba fg_primary;
};

// The drag preview for a dragged session: its title in a framed label. A
// new one is made for every drag; it holds its own copy of the title.
ui::DragPreview drag_ghost(const DraggedSession& dragged, GhostColors colors);

}  // namespace tarv::app::panes
