// Output that changes only what the terminal's canvas shows is painted into
// the frame on screen: no render of the view, no layout of the window.

#include <chrono>

#include "tarv/ui/canvas_repaint.hpp"
#include "terminal/paint.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app::terminal {

TerminalView::Surroundings TerminalView::surroundings(bool focused, bool shift) const {
  const Grid& g = *grid_;
  Surroundings s;
  s.focused = focused;
  s.shift = shift;
  s.background = g.vt ? vt::scheme_background(g.scheme) : vt::Rgb{};
  s.cursor = mouse::desired_cursor(
      geometry(), mouse::CursorInputs{scrollbar_grab_.has_value(), pointer_,
                                      g.hovered && (!g.hovered->needs_modifier || command_held_),
                                      shift, press_owner_, program_takes_mouse()});
  s.overlays = overlay_facts();
  return s;
}

void TerminalView::show_output(ui::Context<TerminalView>& cx) {
  Grid& g = *grid_;
  // A render has more to do than the canvas (a paste waiting, the find
  // bar's count, the first showing's timing), or what it drew around the
  // canvas changed (an overlay, the pointer's shape).
  const bool canvas_only =
      g.vt && visible_ && !search_open_ && pending_pastes_.empty() && !shown_at_ && drawn_around_ &&
      *drawn_around_ == surroundings(drawn_around_->focused, drawn_around_->shift);
  const auto change = [&] {
    g.update_marks(std::chrono::steady_clock::now());
    CanvasDamage d = plan_damage(g, drawn_around_->focused);
    return ui::CanvasChange{d.key, std::move(d.rects)};
  };
  if (canvas_only && ui::repaint_canvas(cx.app(), canvas_id(), change)) return;
  cx.notify();
}

}  // namespace tarv::app::terminal
