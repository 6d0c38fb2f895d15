/*
 * Turns pointer positions and button states into cells, scroll amounts, press owners and cursors.
 * The free functions compute from a GridGeometry and plain values; PressedButtons alone holds
 * state between calls. A left press gets its owner from press_owner, and continuing_owner keeps it
 * for the events that follow. A scrollbar drag starts with scrollbar_grab, whose offset
 * scrollbar_row then needs, and both take their geometry from thumb.
 */
#include "terminal/mouse_rules.hpp"

#include <algorithm>
#include <cmath>

#include "tarv/vt/virarez.h"

namespace tarv::app::terminal::mouse {
namespace {

bool inside(const ui::Bounds& b, ui::Point p) {
  return p.x >= b.x && p.y >= b.y && p.x < b.right() && p.y < b.bottom();
}

bool over_scrollbar(const GridGeometry& g, ui::Point p) {
  return g.scrollback && p.x >= g.bounds.right() - kScrollbarStrip;
}

bool over_sticky(const GridGeometry& g, ui::Point p) {
  return g.sticky && p.y < g.bounds.y + kStickyHeader;
}

std::uint16_t limited_index(float v, float size, std::uint16_t count) {
  // Clamped while still a double, since converting an out-of-range value to uint16_t is undefined.
  // With 80 columns 10 points wide, 805 gives 80 and is then limited to 79; with no columns the
  // result is 0.
  const double raw = std::floor(double(v) / double(size));
  const auto saturated = std::uint16_t(std::clamp(raw, 0.0, 65535.0));
  return std::min<std::uint16_t>(saturated, count == 0 ? 0 : std::uint16_t(count - 1));
}

}  // namespace

float sub_row_offset(float fraction, float cell_height, float scale, bool same_viewport) {
  if (fraction <= 0 || !same_viewport || scale <= 0) return 0;
  // Rounds to whole device pixels: 0.3 of a 17-point row at scale 2 is 10.2 pixels, so 10, which
  // is 5 points.
  return float(std::lround(double(fraction) * cell_height * scale)) / scale;
}

ui::Point local(const GridGeometry& g, ui::Point p) {
  return {std::max(p.x - g.origin.x, 0.0f), std::max(p.y - g.origin.y - g.row_offset, 0.0f)};
}

std::optional<vt::CellPos> cell_at(const GridGeometry& g, ui::Point p) {
  if (!inside(g.bounds, p) || over_scrollbar(g, p) || over_sticky(g, p)) return std::nullopt;
  if (g.cell.width <= 0 || g.cell.height <= 0 || g.cols == 0 || g.rows == 0) return std::nullopt;
  const float dx = p.x - g.origin.x, dy = p.y - g.origin.y - g.row_offset;
  // Smooth scrolling shifts the rows down by row_offset; the gap this leaves above the first row
  // belongs to no cell.
  if (dx < 0 || dy < 0) return std::nullopt;
  const double col = std::floor(dx / g.cell.width), row = std::floor(dy / g.cell.height);
  if (col >= g.cols || row >= g.rows) return std::nullopt;
  return vt::CellPos{std::uint16_t(col), std::uint16_t(row)};
}

vt::CellPos selection_cell(const GridGeometry& g, ui::Point l) {
  return {limited_index(l.x, std::max(g.cell.width, 1e-3f), g.cols),
          limited_index(l.y, std::max(g.cell.height, 1e-3f), g.rows)};
}

std::array<double, 2> gesture_position(ui::Point l) { return {l.x * 64.0, l.y * 64.0}; }

// For 80 columns and 24 rows of 8.5 x 17 points this gives {80, 544, 0, 26112}. The minimum of 1
// point keeps both sizes above zero.
std::array<std::uint32_t, 4> drag_viewport(const GridGeometry& g) {
  const auto r = [](double v) { return std::uint32_t(std::lround(v)); };
  return {g.cols, r(std::max(double(g.cell.width), 1.0) * 64), 0,
          r(std::max(double(g.rows) * g.cell.height, 1.0) * 64)};
}

Owner press_owner(bool program_takes_mouse, bool shift) {
  return (!program_takes_mouse || shift) ? Owner::Local : Owner::Program;
}

Owner continuing_owner(Owner press, bool program_takes_mouse, bool shift) {
  // The owner fixed at the press wins, so pressing Shift or a program changing its mouse mode
  // halfway does not hand the drag over.
  return press == Owner::None ? press_owner(program_takes_mouse, shift) : press;
}

int engine_button(Button b) {
  switch (b) {
    case Button::Left: return VIRAREZ_MOUSE_BUTTON_LEFT;
    case Button::Right: return VIRAREZ_MOUSE_BUTTON_RIGHT;
    default: return VIRAREZ_MOUSE_BUTTON_MIDDLE;
  }
}

std::uint8_t report_modifiers(bool shift, bool control, bool alt, bool super) {
  return std::uint8_t((shift ? 1 : 0) | (control ? 2 : 0) | (alt ? 4 : 0) | (super ? 8 : 0));
}

void PressedButtons::press(Button b) {
  if (!holds(b)) held_.push_back(b);
}

bool PressedButtons::release(Button b) {
  const auto it = std::find(held_.begin(), held_.end(), b);
  if (it == held_.end()) return false;
  held_.erase(it);
  return true;
}

bool PressedButtons::holds(Button b) const {
  return std::find(held_.begin(), held_.end(), b) != held_.end();
}

OtherEvent other_button_event(Kind kind, bool has_button, bool program_takes_mouse, bool shift) {
  if (!program_takes_mouse) return OtherEvent::Ignore;
  // With Shift the user selects locally; a release still reaches the
  // program so that a press it saw before Shift went down is finished.
  if (shift) return (kind == Kind::Release && has_button) ? OtherEvent::Report : OtherEvent::Ignore;
  return OtherEvent::Report;
}

int auto_scroll_lines(float pointer_y, const GridGeometry& g) {
  if (g.cell.height <= 0) return 0;
  const float grid_h = float(g.rows) * g.cell.height;
  float d = pointer_y - g.origin.y;
  if (d >= 0 && d < grid_h) return 0;
  // The bottom edge itself counts as 1 point outside: with 20-point cells, a pointer 20 points
  // past it gives 21 / 20, so 2 rows.
  if (d >= grid_h) d = d - grid_h + 1;
  const int lines = std::clamp(int(std::ceil(std::fabs(d) / g.cell.height)), 1, 5);
  return d < 0 ? -lines : lines;
}

bool passes_hint_threshold(ui::Point press, ui::Point p, ui::Size cell) {
  return std::fabs(p.x - press.x) > 2 * cell.width || std::fabs(p.y - press.y) > cell.height;
}

bool hint_may_show(std::optional<std::chrono::steady_clock::time_point> shown_at,
                   std::chrono::steady_clock::time_point now) {
  return !shown_at || now - *shown_at >= std::chrono::seconds(60);
}

// Must match the arithmetic of paint_scrollbar in paint.cpp, or presses miss the thumb on screen.
// With a 428-point view, 1000 rows, 50 of them visible and offset 475, the track is 400, the
// height 20 and the top 475 / 950 x 380 = 190.
Thumb thumb(const GridGeometry& g, const ScrollState& s) {
  Thumb t;
  t.track = std::max(g.bounds.height - kStickyHeader, 1.0f);
  const double total = double(std::max<std::uint64_t>(s.total, 1));
  t.height = std::clamp(float(double(s.len) / total * t.track), std::min(20.0f, t.track), t.track);
  // Compared before subtracting because the counts are unsigned; the minimum of 1 avoids dividing
  // by zero when all rows fit.
  const double room = double(std::max<std::uint64_t>(s.total > s.len ? s.total - s.len : 0, 1));
  t.top = float(double(s.offset) / room * double(t.track - t.height));
  return t;
}

std::optional<float> scrollbar_grab(const GridGeometry& g, const ScrollState& s, ui::Point p) {
  if (!g.scrollback || p.x < g.bounds.right() - kScrollbarStrip) return std::nullopt;
  const Thumb t = thumb(g, s);
  const float py = p.y - g.origin.y;
  if (py >= t.top && py <= t.top + t.height) return py - t.top;
  return t.height / 2;
}

// The inverse of thumb: the pointer less the grab is the thumb's top. With the numbers given
// there, a pointer at 200 and a grab of 10 give 190 / 380 x 950, so row 475.
std::uint64_t scrollbar_row(const GridGeometry& g, const ScrollState& s, float grab, ui::Point p) {
  const Thumb t = thumb(g, s);
  const float room = t.track - t.height;
  const float pos = std::clamp(p.y - g.origin.y - grab, 0.0f, std::max(room, 0.0f));
  const double rows = double(s.total > s.len ? s.total - s.len : 0);
  return std::uint64_t(std::llround(double(pos) / std::max(double(room), 1.0) * rows));
}

ui::Cursor desired_cursor(const GridGeometry& g, const CursorInputs& in) {
  // The order of the tests matters: a scrollbar drag keeps the arrow wherever the pointer goes,
  // and the strip wins over the sticky header where they meet.
  if (in.scrollbar_drag) return ui::Cursor::Arrow;
  if (in.pointer && over_scrollbar(g, *in.pointer)) return ui::Cursor::Arrow;
  if ((in.pointer && over_sticky(g, *in.pointer)) || in.openable_link_hovered)
    return ui::Cursor::PointingHand;
  if (in.shift || in.press == Owner::Local || !in.program_takes_mouse) return ui::Cursor::IBeam;
  return ui::Cursor::Arrow;
}

}  // namespace tarv::app::terminal::mouse
