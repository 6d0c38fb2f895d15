/*
 * Tells a click on the header from a drag: press arms and keeps the starting point, and move
 * answers true at most once per press.
 */
#include "window/header_drag.hpp"

#include <cmath>

namespace tarv::app::window {

HeaderDrag::Press HeaderDrag::press(ui::Point at, int clicks) {
  if (clicks >= 2) {
    armed_ = false;
    return Press::TitleBarAction;
  }
  armed_ = true;
  from_ = at;
  return Press::Arm;
}

bool HeaderDrag::move(ui::Point at, bool left_held) {
  if (!armed_) return false;
  if (!left_held) {
    armed_ = false;
    return false;
  }
  if (std::abs(at.x - from_.x) <= window_drag_threshold &&
      std::abs(at.y - from_.y) <= window_drag_threshold)
    return false;
  // Disarmed before answering, so later moves don't start it again.
  armed_ = false;
  return true;
}

}  // namespace tarv::app::window
