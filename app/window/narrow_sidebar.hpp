#pragma once
// The sidebar of a narrow window: below 820 px there is no room for the
// sidebar column beside the panes, so the sidebar opens as an overlay
// beside the tool rail, over a scrim that closes it.

#include <cstdint>
#include <functional>

#include "tarv/ui/element.hpp"

namespace tarv::app::window {

// Windows narrower than this show the sidebar only as the overlay.
inline constexpr float narrow_sidebar_width = 820;

struct SidebarPlacement {
  bool column = false;   // the sidebar column beside the panes
  bool overlay = false;  // the overlay over a narrow window
  // Shown at all, as the tool rail's button reports it.
  bool shown() const { return column || overlay; }
  friend bool operator==(const SidebarPlacement&, const SidebarPlacement&) = default;
};

// Where the sidebar goes in a window `width` pixels wide: the column while
// there is room and it is not hidden; else the overlay while it is open.
SidebarPlacement sidebar_placement(float width, bool visible, bool overlay_open);

// The overlay, 52 px from the left edge: the sidebar on the window colour
// with a popover shadow, then the scrim ("narrow-scrim"). Outside a drag
// the scrim is tinted and takes the mouse, and a left press on it runs
// `close`; during a drag it lets the drag reach the panes beneath.
ui::Element sidebar_overlay(ui::Element sidebar, std::uint8_t scheme, bool dragging,
                            std::function<void()> close);

}  // namespace tarv::app::window
