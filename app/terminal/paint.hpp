#pragma once
// The terminal frame painter: the emulator's current frame drawn on the
// view's canvas (background, per-row backgrounds and selection, glyph runs
// pinned to cell positions, decorations, the scrollbar thumb and the
// cursor).
//
// Box-drawing and block characters are sprites, search matches and the
// hovered link are marked, the cursor blinks in its four forms and the
// input method's composition shows at the cursor; rows shift by the
// fraction of a row the scrollback is scrolled; inline images sit below
// or above the text and the current turn's prompt stays pinned on top.

#include <string_view>
#include <vector>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/grid.hpp"
#include "terminal/link_resolve.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal {

// Cell width and line pitch for the grid's font settings and scale, on
// whole device pixels (measured once per change of them); the line pitch
// and the glyph offset are written into the grid.
ui::Size measure_cell(Grid& grid, ui::TextSystem& text);

// Whether a text starts with a character drawn at the ideograph size
// (Hangul, CJK, full-width forms).
bool ideographic(std::string_view text);

// What the canvas must repaint for the emulator's current frame: a new
// paint key when anything changed, and the bands (canvas coordinates) of
// the rows that changed, the cursor's old and new rows and the scrollbar
// strip; no bands for a whole repaint. Takes the frame and keeps it in
// `next_frame`: paints draw it until the next plan.
struct CanvasDamage {
  std::uint64_t key = 0;
  std::vector<ui::Bounds> rects;
};
CanvasDamage plan_damage(Grid& grid, bool focused);

// How far right of the cursor cell's left edge the painter draws the
// input method's composition up to byte `byte` of it (one shaped line in
// the terminal font: an ideograph is as wide as that font draws it).
float marked_text_offset(const Grid& grid, std::size_t byte, ui::TextSystem& text);

// The painter fills the whole canvas with the frame's opaque background,
// rounded by this radius: the canvas is declared opaque outside it.
inline constexpr float corner_radius = 12;

void paint(ui::Bounds bounds, Grid& grid, bool focused, ui::PaintContext& painter,
           ui::Window& window);

// How the hovered link is marked: a tint over its cells and a line of
// `thickness` at their bottom. A path that names no file is drawn fainter
// (the text colour's tint, the muted text colour's line), so it does not
// look like it opens; anything else in the accent colour.
struct HoverMarks {
  ui::Rgba tint;
  ui::Rgba line;
  float thickness = 0;
};
HoverMarks hover_marks(const links::HoveredTarget& target, vt::Scheme scheme, vt::Rgb text);

}  // namespace tarv::app::terminal
