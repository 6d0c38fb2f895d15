#pragma once
// The sidebar of a narrow window: with no room for the sidebar column
// beside the panes (sidebar/placement.hpp), the sidebar opens as an
// overlay beside the tool rail, over a scrim that closes it.

#include <cstdint>
#include <functional>

#include "tarv/ui/element.hpp"

namespace tarv::app::window {

// The overlay, 52 px from the left edge: the sidebar on the window colour
// with a popover shadow, then the scrim ("narrow-scrim"). Outside a drag
// the scrim is tinted and takes the mouse, and a left press on it runs
// `close`; during a drag it lets the drag reach the panes beneath.
ui::Element sidebar_overlay(ui::Element sidebar, std::uint8_t scheme, bool dragging,
                            std::function<void()> close);

}  // namespace tarv::app::window
