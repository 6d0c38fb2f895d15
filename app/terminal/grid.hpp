#pragma once
// Everything of a terminal view that its painter also needs: the emulator,
// the stream it is attached to, the fitted geometry and the caches. Shared
// (single-threaded) between the view and its canvas; every user borrows it
// for the shortest span, never across an await or an event emission.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarv/client/core_client.hpp"
#include "tarv/protocol/facts.hpp"
#include "tarv/ui/geometry.hpp"
#include "terminal/cell_metrics.hpp"
#include "terminal/image_cache.hpp"
#include "terminal/link_resolve.hpp"
#include "terminal/row_layers.hpp"
#include "terminal/row_paint.hpp"
#include "terminal/turns.hpp"
#include "terminal/vt.hpp"

namespace tarv::app::terminal {

using SteadyTime = std::chrono::steady_clock::time_point;

struct GridSize {
  std::uint16_t cols = 0, rows = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};

enum class FocusSent : unsigned char { Unknown, Off, On };

// Padding around the cell grid and the size limits of a terminal.
inline constexpr float pad_x = 18, pad_y = 14;
inline constexpr std::uint16_t min_cols = 2, max_cols = 500, min_rows = 1, max_rows = 300;

// Columns, rows and the device-pixel-snapped origin for a pane. Pure.
struct Fitted {
  GridSize size;
  ui::Point origin;
};
Fitted fit_grid(ui::Bounds bounds, float cell_width, float cell_height, float scale);

// Where the baseline and the lines sit inside a cell for the terminal
// font; recomputed by the painter when its key changes.
struct CellTextMetrics {
  struct Key {
    std::string family;
    float font_size = 0, cell_width = 0, cell_height = 0, scale = 0;
    int weight = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key;
  float baseline = 0, underline_top = 0, line_thickness = 1, strikethrough_top = 0;
  // Ideographs are scaled to fill their two cells and centred in them; a
  // line of them centred in the cell by its own (CJK) font has its baseline
  // at `wide_centre`, and `wide_y_shift` moves it onto the row's baseline.
  float wide_font_size = 13, wide_x_offset = 0, wide_centre = 0, wide_y_shift = 0;
};

class EchoWatch;

struct Grid {
  std::unique_ptr<vt::Vt> vt;
  std::shared_ptr<client::CoreClient> client;
  // Reads the echo of what `send` sent on the UI loop itself; the view's,
  // which owns it (a UI object, it ends on the UI thread with the view).
  EchoWatch* echo = nullptr;
  std::uint64_t generation = 0;
  std::optional<std::uint32_t> channel;
  bool observe = false;
  bool ready = false;
  std::uint64_t rebuild_remaining = 0;
  std::optional<GridSize> desired_size;
  std::optional<GridSize> pending_resize;
  std::optional<protocol::DisplayFacts> published_facts;
  bool remote_sized = false;
  bool focused = false;
  FocusSent focus_sent = FocusSent::Unknown;
  vt::Scheme scheme = vt::Scheme::Dark;

  ui::Bounds bounds;
  ui::Point origin;
  ui::Size cell{8.5f, 18.0f};
  float scale = 1;
  float font_size = 13, line_height = 1.35f, cell_width_factor = 1;
  std::uint16_t font_weight = 400;
  std::optional<std::string> font_family;  // none: fontconfig's "monospace"
  float line_pitch = 18, glyph_offset = 0;

  std::optional<SteadyTime> last_input_at, last_paint_at, last_output_at;
  // Output bytes written to the emulator and frames painted, for
  // diagnostics and the benchmarks.
  std::uint64_t applied_total = 0, paints = 0;
  bool blink_on = true, cursor_blinks = false;
  std::optional<vt::CellPos> painted_cursor;
  bool graphics_seen = false;
  // Pictures of the images shown in the last frame.
  ImageCache image_cache;
  RowPaintCache row_paint;
  ShapedRows shaped_rows;
  RowLayers row_layers;
  CellTextMetrics metrics;
  // The cell size for the font settings and scale it was worked out for:
  // every render asks for it, and measuring shapes text.
  std::optional<std::pair<CellMetricsKey, CellMetrics>> cell_metrics;
  // The rows of the last painted frame: link detection reads what the
  // user sees, without taking a frame of its own.
  std::vector<vt::Row> painted_rows;
  // The link under the pointer, underlined by the painter.
  std::optional<links::HoveredLink> hovered;
  // Smooth scrolling: the part of a row the scrollback is scrolled past
  // the viewport's top row, valid while the viewport offset is still
  // `scroll_fraction_at`; wheel movement not yet sent to a program.
  float scroll_fraction = 0, wheel_remainder = 0;
  std::uint64_t scroll_fraction_at = 0;
  // The input method's text being composed, drawn at the cursor.
  std::string marked_text;

  // Prompt markers: the run's turns, the scrollback rows where they were
  // found (row, turn index), when that was last worked out, and whether
  // the turns or the text changed since.
  struct Mark {
    std::uint64_t row = 0;
    std::size_t turn = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
  };
  std::vector<turns::Turn> turns;
  std::vector<Mark> marks;
  std::optional<SteadyTime> marks_at;
  bool marks_dirty = false;

  // The frame last planned, which every paint draws until the next plan,
  // and what it showed besides its rows: the canvas repaints only the
  // bands of rows that changed.
  std::optional<vt::Frame> next_frame;
  std::uint64_t paint_version = 0;
  struct PaintSignature {
    std::optional<vt::CellPos> cursor;  // where a drawn cursor is
    vt::CursorStyle cursor_style = vt::CursorStyle::Block;
    vt::Rgb cursor_color;
    vt::Scrollbar scrollbar;
    // Anything else that changes the picture: all of it repaints.
    std::string whole;
    friend bool operator==(const PaintSignature& a, const PaintSignature& b) {
      return a.cursor == b.cursor && a.cursor_style == b.cursor_style &&
             a.cursor_color == b.cursor_color && a.scrollbar.total == b.scrollbar.total &&
             a.scrollbar.offset == b.scrollbar.offset &&
             a.scrollbar.visible == b.scrollbar.visible && a.whole == b.whole;
    }
  };
  std::optional<PaintSignature> planned;
  std::vector<vt::Row> planned_rows;

  // Rows are drawn this much lower while the scrollback is part-scrolled.
  float row_shift() const;

  // The family the painter shapes with.
  std::string family() const { return font_family.value_or("monospace"); }
  bool attached() const { return channel.has_value(); }

  // Fits the grid to the pane; publishes display facts and asks the
  // service for the size when it may.
  void fit(ui::Bounds pane, float cell_width);
  void publish_display();
  // Takes the size back from a remote viewer; whether it did.
  bool reclaim_from_remote();
  // Asks the service for the desired size when allowed and not pending.
  void request_size();
  // Input bytes; dropped unless ready, writing, focused, reported focused
  // and attached. Returns whether they were handed to the client.
  bool send(std::string_view bytes);
  // A user's paste: bracketed when the program asked, else line ends as CR.
  bool paste(std::string_view text);
  // Text the desktop types on the user's behalf: it never submits by itself.
  bool type_text(std::string_view text);
  // Finds the turns' rows again while scrolled back (at most every 400 ms
  // while something changed); without turns there are no marks.
  void update_marks(SteadyTime now);
  // The marker to pin at the top of a scrolled-back view: the last one
  // above the viewport, unless a prompt shows in its first three rows.
  std::optional<Mark> sticky();
};

}  // namespace tarv::app::terminal
