#pragma once
// Whether windows of this display can be drawn translucent: a compositing
// manager must be running (on X11 it owns the "_NET_WM_CM_S<screen>"
// selection; Wayland always composites). Offscreen and other platforms
// draw opaque.

namespace tarv::ui {

bool compositing_available();

}  // namespace tarv::ui
