/*
 * Lays the sidebar and the scrim side by side in one absolute row over the panes; `dragging`
 * decides whether the two take the mouse.
 */
#include "window/narrow_sidebar.hpp"

#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {

ui::Element sidebar_overlay(ui::Element sidebar, std::uint8_t scheme, bool dragging,
                            std::function<void()> close) {
  const auto& c = theme::palette(scheme);
  auto scrim = ui::div().id("narrow-scrim").flex_1().h_full();
  // A drag leaves the scrim as a bare spacer: no tint, no press handler, nothing that blocks the
  // mouse. It still fills the rest of the row.
  if (!dragging) {
    scrim = std::move(scrim)
                .bg(ui::rgba(c.scrim))
                .occlude()
                .on_mouse_down(ui::MouseButton::Left,
                               [close = std::move(close)](const ui::MouseDownEvent&, ui::Window&) {
                                 if (close) close();
                               });
  }
  auto panel = ui::div()
                   .id("narrow-sidebar")
                   .h_full()
                   .flex_shrink_0()
                   .bg(ui::rgba(c.window_fill))
                   .border_r(1)
                   .border_color(ui::rgba(c.border))
                   .shadow(ui::popover_shadow(static_cast<theme::Scheme>(scheme)))
                   .child(std::move(sidebar));
  // The panel too stops blocking the mouse during a drag, as it covers panes that may be the
  // target.
  if (!dragging) panel = std::move(panel).occlude();
  return ui::div()
      .id("narrow-sidebar-overlay")
      .absolute()
      .top(ui::px(0))
      .right(ui::px(0))
      .bottom(ui::px(0))
      .left(ui::px(52))
      .flex_row()
      .child(std::move(panel))
      .child(std::move(scrim));
}

}  // namespace tarv::app::window
