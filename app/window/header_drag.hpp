#pragma once
// The header as the window's title bar: a press arms a move that starts
// only once the pointer has gone more than 3 px from the press (a click
// that wobbles a little stays a click), and a double click does what a
// double click on the desktop's own title bar does (maximize, restore).
// The root keeps one and feeds it the header's presses and the window's
// mouse moves.

#include "tarv/ui/geometry.hpp"

namespace tarv::app::window {

inline constexpr float window_drag_threshold = 3;

class HeaderDrag {
 public:
  enum class Press { Arm, TitleBarAction };
  // A left press on the header with its click count.
  Press press(ui::Point at, int clicks);
  // A mouse move: whether the window's move starts now. A move without the
  // left button held disarms.
  bool move(ui::Point at, bool left_held);
  // The button went up.
  void release() { armed_ = false; }
  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
  ui::Point from_{};
};

}  // namespace tarv::app::window
