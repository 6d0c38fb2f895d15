#pragma once
// The header as the window's title bar: a press arms a move that starts
// only once the pointer has gone more than 3 px from the press (a click
// that wobbles a little stays a click), and a double click does what a
// double click on the desktop's own title bar does (maximize, restore).
// The root keeps one; `on_press` takes the header's presses and listens
// to the window's mouse moves while a move is armed.

#include "tarv/ui/app.hpp"
#include "tarv/ui/geometry.hpp"
#include "tarv/ui/window.hpp"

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

  // Where the window's entity keeps this value.
  template <class W>
  using Self = HeaderDrag& (*)(W&);
  // A press on the header's empty parts: a double click zooms the window;
  // any other press arms a move and listens to the window's mouse.
  template <class W>
  void on_press(const ui::MouseDownEvent& e, ui::Window& window, Self<W> self, ui::Context<W>& cx);
  // The window's mouse moves and release heard for an armed move (every
  // frame drawn while it is armed asks again).
  template <class W>
  static void watch(ui::Window& window, Self<W> self, ui::Context<W>& cx);

 private:
  bool armed_ = false;
  ui::Point from_{};
};

template <class W>
void HeaderDrag::on_press(const ui::MouseDownEvent& e, ui::Window& window, Self<W> self,
                          ui::Context<W>& cx) {
  if (press(e.position, e.click_count) == Press::TitleBarAction) {
    window.zoom();
    return;
  }
  // The moves may come before the next frame is built: the frame shown
  // now hears them too, and the frames drawn while it is armed.
  watch(window, self, cx);
  cx.notify();
}

template <class W>
void HeaderDrag::watch(ui::Window& window, Self<W> self, ui::Context<W>& cx) {
  auto weak = cx.weak_entity();
  window.on_window_mouse_move([weak, self](const ui::MouseMoveEvent& e, ui::Window& w) {
    bool move = false;
    weak.update([&](W& owner, ui::Context<W>& cx) {
      auto& drag = self(owner);
      move = drag.move(e.position, e.pressed_button == ui::MouseButton::Left);
      // Still within the threshold: the next frame listens again (a frame
      // drawn without the owner's render would not).
      if (drag.armed()) cx.notify();
    });
    if (move) w.start_move();
  });
  // A release before the threshold was a click: nothing is left armed.
  window.on_window_mouse_up([weak, self](const ui::MouseUpEvent&, ui::Window&) {
    weak.update([&](W& owner, ui::Context<W>&) { self(owner).release(); });
  });
}

}  // namespace tarv::app::window
