#pragma once
// Where the sidebar goes in the window: below 820 px there is no room for
// the sidebar column beside the panes, so the sidebar opens only as an
// overlay beside the tool rail (the chrome draws it, over a scrim that
// closes it).

namespace tarv::app::sidebar {

// Windows narrower than this show the sidebar only as the overlay.
inline constexpr float narrow_window_width = 820;

struct Placement {
  bool column = false;   // the sidebar column beside the panes
  bool overlay = false;  // the overlay over a narrow window
  // Shown at all, as the tool rail's button reports it.
  bool shown() const { return column || overlay; }
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Where the sidebar goes in a window `width` pixels wide: the column while
// there is room and it is not hidden; else the overlay while it is open.
Placement place_sidebar(float width, bool visible, bool overlay_open);

}  // namespace tarv::app::sidebar
