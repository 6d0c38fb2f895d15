#pragma once
// The terminal frame painter: the emulator's current frame drawn on the
// view's canvas (background, per-row backgrounds and selection, glyph runs
// pinned to cell positions, decorations, the scrollbar thumb and the
// cursor).
//
// Still to come with the complete view: inline images above and below the
// text, box-drawing sprites, search highlights, the hovered link, the
// cursor's hollow and blinking forms in full, the sticky prompt header,
// input-method marked text and fractional scrolling.

#include "tarv/ui/paint.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/grid.hpp"

namespace tarv::app::terminal {

// Cell width and line pitch for the grid's font settings, snapped to
// device pixels.
ui::Size measure_cell(const Grid& grid, ui::TextSystem& text);

void paint(ui::Bounds bounds, Grid& grid, bool focused, ui::PaintContext& painter,
           ui::Window& window);

}  // namespace tarv::app::terminal
