#pragma once
// Where the run's turn prompts stand in the scrollback, and the header that
// keeps the current turn's prompt in sight while the user scrolls back.

#include "tarv/ui/paint.hpp"
#include "terminal/grid.hpp"

namespace tarv::ui {
class Window;
}

namespace tarv::app::terminal {

inline constexpr float sticky_header_height = 28;

// The band over the top of the canvas with the prompt of the turn the
// viewport is in; nothing when a prompt is visible at the top already.
void paint_sticky_header(ui::Bounds bounds, Grid& grid, ui::PaintContext& p, ui::Window& window);

}  // namespace tarv::app::terminal
