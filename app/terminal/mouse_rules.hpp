#pragma once
// The pure rules of the terminal's mouse handling: which cell lies under a
// pointer, who owns a left press (a local selection or the program that
// tracks the mouse), which buttons are held, the values handed to the
// engine's selection gesture, automatic scrolling while a selection is
// dragged beyond the grid, the scrollbar's thumb and drag, the pointer
// cursor, and when the "program has the mouse" hint may show.
//
// Where it plugs in: the view's mouse listeners build a `GridGeometry`
// from the Grid each event and call these; the engine calls (gesture
// events, mouse encoding, viewport scrolls) stay in the view.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "tarv/ui/geometry.hpp"
#include "tarv/ui/style.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal::mouse {

// Strip widths and heights in logical points.
inline constexpr float kScrollbarStrip = 10;
inline constexpr float kStickyHeader = 28;

struct GridGeometry {
  ui::Bounds bounds;  // the view
  ui::Point origin;   // top-left of the cell grid
  ui::Size cell;      // cell width and height
  std::uint16_t cols = 0, rows = 0;
  float scale = 1;
  float row_offset = 0;     // sub-row shift of smooth scrolling (see sub_row_offset)
  bool scrollback = false;  // total rows > viewport rows: the scrollbar exists
  bool sticky = false;      // the sticky prompt header is shown
};

// round(fraction x cell height x scale) / scale while the viewport still
// sits where the fraction was taken; 0 otherwise.
float sub_row_offset(float fraction, float cell_height, float scale, bool same_viewport);

// A position relative to the cell grid, each axis at least 0.
ui::Point local(const GridGeometry& g, ui::Point p);

// The cell under a window position: none outside the view, over the
// scrollbar strip, over the sticky header or outside the grid.
std::optional<vt::CellPos> cell_at(const GridGeometry& g, ui::Point p);

// The cell a selection gesture starts from: past the grid's right or
// bottom edge, the last column or row.
vt::CellPos selection_cell(const GridGeometry& g, ui::Point local_point);

// The gesture's position in 1/64-point units.
std::array<double, 2> gesture_position(ui::Point local_point);
// The gesture's viewport record for a drag: {columns, cell width x 64, 0, rows x cell height x 64}.
std::array<std::uint32_t, 4> drag_viewport(const GridGeometry& g);

enum class Owner : unsigned char { Program = 0, Local = 1, None = 2 };

// A left press stays local when the program does not take the mouse or Shift is held.
Owner press_owner(bool program_takes_mouse, bool shift);
// The owner of a release or move: the press's, or decided afresh when none.
Owner continuing_owner(Owner press, bool program_takes_mouse, bool shift);

enum class Button : unsigned char { Left, Right, Middle, Back, Forward };

// The engine's button for a report: navigation buttons report as middle.
int engine_button(Button b);
// Modifier bits of a report: Shift 1, Control 2, Alt 4, Super 8.
std::uint8_t report_modifiers(bool shift, bool control, bool alt, bool super);

// The held buttons in press order, each once.
class PressedButtons {
 public:
  void press(Button b);
  // False (and nothing changes) for a button that is not held.
  bool release(Button b);
  bool holds(Button b) const;
  bool empty() const { return held_.empty(); }

 private:
  std::vector<Button> held_;
};

// What happens to a non-left event (or one without a button).
enum class OtherEvent : unsigned char { Ignore, Report };
enum class Kind : unsigned char { Press = 0, Release = 1, Motion = 2 };
OtherEvent other_button_event(Kind kind, bool has_button, bool program_takes_mouse, bool shift);

// Rows to scroll per tick of automatic scrolling for a pointer at
// `pointer_y`: 0 over the grid, 1..5 below it, -1..-5 above it.
int auto_scroll_lines(float pointer_y, const GridGeometry& g);

// A reported left drag far enough from its press shows the hint.
bool passes_hint_threshold(ui::Point press, ui::Point p, ui::Size cell);
// At most once per 60 s.
bool hint_may_show(std::optional<std::chrono::steady_clock::time_point> shown_at,
                   std::chrono::steady_clock::time_point now);

struct ScrollState {
  std::uint64_t total = 0, offset = 0, len = 0;
};

struct Thumb {
  float track = 0, height = 0, top = 0;  // top relative to the grid origin
};
Thumb thumb(const GridGeometry& g, const ScrollState& s);

// The grab offset for a press on the scrollbar strip, none elsewhere (or
// without scrollback). Off the thumb, the thumb centres under the pointer.
std::optional<float> scrollbar_grab(const GridGeometry& g, const ScrollState& s, ui::Point p);
// The viewport row a scrollbar drag shows.
std::uint64_t scrollbar_row(const GridGeometry& g, const ScrollState& s, float grab, ui::Point p);

struct CursorInputs {
  bool scrollbar_drag = false;
  std::optional<ui::Point> pointer;
  bool openable_link_hovered = false;
  bool shift = false;
  Owner press = Owner::None;
  bool program_takes_mouse = false;
};
ui::Cursor desired_cursor(const GridGeometry& g, const CursorInputs& in);

}  // namespace tarv::app::terminal::mouse
