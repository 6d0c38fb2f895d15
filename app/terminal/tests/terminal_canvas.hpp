#pragma once
// The terminal's canvas as the view lays it out and paints it, over a
// grid of the test's own, for picture tests of the painter.

#include <memory>

#include "tarv/ui/element.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/paint.hpp"

namespace tarv::app::terminal::pictures {

inline ui::Element terminal_canvas(std::shared_ptr<Grid> grid, bool focused) {
  return ui::div().id("pane").size_full().child(
      ui::canvas(
          [grid](ui::Bounds b, ui::Window& w) {
            grid->scale = w.scale();
            const ui::Size cell = measure_cell(*grid, w.app().text_system());
            grid->line_pitch = cell.height;
            grid->fit(b, cell.width);
          },
          [grid, focused](ui::Bounds b, ui::PaintContext& p, ui::Window& w) {
            paint(b, *grid, focused, p, w);
          })
          .id("canvas")
          .size_full());
}

}  // namespace tarv::app::terminal::pictures
