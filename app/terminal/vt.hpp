#pragma once
// The desktop's client-side terminal emulator: one per terminal view, a thin
// owner of the terminal engine's objects reached through its C interface.
// The view writes the session's output into it, resizes it, and asks it for
// the frame to paint and for the bytes of a key press.
//
// Everything runs on the UI thread. The engine keeps the address of the
// callbacks box, so a `Vt` lives behind a unique_ptr and never moves.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarv/vt/virarez.h"
#include "terminal/scroll_restore.hpp"

namespace tarv::app::terminal::placeholders {
struct VirtualCell;
}

namespace tarv::app::vt {

// The text of a program's clipboard write (OSC 52), or none when the
// request is anything but one plain UTF-8 text item of at most 1 MiB for
// the standard clipboard. Requests come from program output, so every
// size and pointer is checked before it is read.
std::optional<std::string> clipboard_request_text(const VirarezClipboardRequest* request);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The UI colour scheme the emulator's default colours follow.
enum class Scheme : unsigned char { Light, Dark, Black };
Rgb scheme_foreground(Scheme s);
Rgb scheme_background(Scheme s);

// One terminal cell as drawn.
struct Cell {
  // The grapheme; empty for an empty, invisible or spacer cell, for a
  // grapheme of more than 256 code points and for an image placeholder.
  std::string text;
  std::optional<Rgb> underline_color;
  bool bold = false, italic = false, overline = false, strikethrough = false, faint = false;
  bool wide = false;           // first half of a double-width character
  bool selected = false;       // inside the row's selection span
  std::uint8_t underline = 5;  // 0 single, 1 double, 2 curly, 3 dotted, 4 dashed, 5 none
  Rgb fg, bg;                  // already swapped for inverse video
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A row of cells, immutable and shared: a row whose content did not change
// is handed out again as the same object, so painters can key caches on it.
using Row = std::shared_ptr<const std::vector<Cell>>;

enum class CursorStyle : unsigned char { Block = 0, Bar = 1, Underline = 2, HollowBlock = 3 };

struct CellPos {
  std::uint16_t col = 0, row = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

struct FrameCursor {
  std::uint16_t col = 0, row = 0;
  Rgb color;
};

// A search match visible in the viewport; `last` is inclusive.
struct SearchHighlight {
  std::uint16_t row = 0, first = 0, last = 0;
  bool current = false;
};

// One image placement shown in the viewport (kitty graphics), with the
// image's pixels as the engine holds them; valid until the terminal next
// changes.
// The most image placements one frame reads from the engine.
inline constexpr std::size_t max_placements = 1024;

struct ImagePlacement {
  std::uint32_t image_id = 0;
  std::uint64_t stamp = 0;  // changes with every transmission of the image
  std::int32_t z = 0;       // below the text when negative (never a virtual one)
  bool is_virtual = false;  // shown through placeholder cells
  std::int32_t col = 0, row = 0;
  std::uint32_t width = 0, height = 0;  // drawn size, device pixels
  std::uint32_t src_x = 0, src_y = 0, src_w = 0, src_h = 0;
  std::uint32_t offset_x = 0, offset_y = 0;
  std::uint8_t format = 1;  // 0 RGB, 1 RGBA, 2 PNG (held as RGBA), 3 grey+alpha, 4 grey
  std::uint32_t image_width = 0, image_height = 0;
  const std::uint8_t* data = nullptr;
  std::size_t data_len = 0;
};

struct Frame {
  std::vector<Row> rows;  // viewport rows, top to bottom
  std::vector<SearchHighlight> highlights;
  Row overscan;                        // the row just above the viewport, if supplied
  std::optional<FrameCursor> cursor;   // visible and inside the viewport
  std::optional<CellPos> cursor_cell;  // inside the viewport, visible or not
  bool cursor_blinking = false;
  CursorStyle cursor_style = CursorStyle::Block;
  Rgb background;
  Rgb foreground;
  // The program reads a password with echo off (the engine's password-input state).
  bool password_input = false;
};

// "Virarez {label} failed ({code})" for a non-zero result, else none.
std::optional<std::string> checked(int code, std::string_view label);
// The standard-error line of a search the engine could not make, with its
// code: "terminal search: virarez_search_new failed: -1" and a line end.
std::string search_failure_line(int code);

// Scrollbar record of the terminal: total rows, viewport offset, viewport rows.
struct Scrollbar {
  std::uint64_t total = 0, offset = 0, visible = 0;
};

class Vt {
 public:
  // Creates and configures every engine object; 0 columns or rows count as
  // 1. Fails with "Virarez {label} failed ({code})".
  static std::expected<std::unique_ptr<Vt>, std::string> create(std::uint16_t cols,
                                                                std::uint16_t rows,
                                                                Scheme scheme = Scheme::Dark);
  ~Vt();
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  std::uint16_t cols() const { return cols_; }
  std::uint16_t rows() const { return rows_; }
  std::uint32_t cell_width() const { return cell_width_; }
  std::uint32_t cell_height() const { return cell_height_; }

  // Program output.
  void write(std::span<const std::uint8_t> bytes);
  // Live output: an erase of the scrollback while the user is scrolled
  // back arms a scroll restore (see scroll_restore.hpp).
  void write_live(std::span<const std::uint8_t> bytes, ScrollRestore::Clock::time_point now);
  // Output that replays the past (a rebuild): never arms a restore.
  void write_rebuild(std::span<const std::uint8_t> bytes);
  // When the armed restore wants to run, if one is armed.
  std::optional<ScrollRestore::Clock::time_point> restore_deadline() const;
  // Runs the restore when it is due and the scrollback has grown back (or
  // the cap has passed); whether the viewport moved.
  bool restore_step(ScrollRestore::Clock::time_point now);
  // Grid size and cell pixel size (0 keeps the previous pixel size); drops
  // the row cache and forces a redraw.
  void resize(std::uint16_t cols, std::uint16_t rows, std::uint32_t cell_width,
              std::uint32_t cell_height);
  // Default colours of a UI scheme; forces a redraw.
  void set_scheme(Scheme scheme);

  // What to paint now; unchanged rows keep their shared objects.
  Frame frame();
  // Whether a repaint would show something new, without taking a frame.
  bool shows_change();
  void force_redraw() { force_redraw_ = true; }
  // A program's synchronized update keeps the old screen on display.
  bool holding() const;
  // When a hold that is not ended gives the screen back; none without one.
  std::optional<std::chrono::steady_clock::time_point> hold_deadline() const;
  // The time a hold is measured on: the steady clock unless the view
  // gives its own (the window's clock, which tests drive by hand).
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  void set_clock(Now now);
  std::chrono::steady_clock::time_point now() const;

  // Bytes for one key press; empty when nothing is to be sent.
  std::string key(std::uint32_t code, std::uint16_t mods, std::uint16_t consumed_mods,
                  std::optional<std::string_view> text, std::optional<char32_t> unshifted);
  void set_option_as_alt(bool on) { option_as_alt_ = on ? 1 : 0; }

  // Queries; a failed query gives the stated default.
  std::string title();            // "" when none
  bool bracketed_paste();         // false
  bool password_input();          // false
  bool alternate_screen();        // false
  Scrollbar scrollbar();          // zeros
  std::uint8_t keyboard_flags();  // 0
  // Plain text of the active screen (tests, prompt read-back).
  std::string screen_text();
  // Line `index` of the screen counted from the top of the scrollback, or "".
  std::string screen_line(std::uint64_t index);

  // Selection and viewport.
  void clear_selection();
  // To the oldest row; a pending scroll restore stays armed.
  void scroll_to_top();
  void scroll_to_bottom();
  void scroll_by(std::int64_t rows);
  // Shows row `row` (counted from the top of the scrollback) at the top.
  void scroll_to_row(std::uint64_t row);
  // Selection by mouse: one press, drag or release of the engine's gesture
  // at viewport cell `cell`, `position` in a fixed unit (1/64 point),
  // `time_ns` the press time (repeat presses make word and line
  // selections). `rectangle` selects a block. False when the event selects
  // nothing.
  enum class Gesture : unsigned char { Press, Drag, Release };
  bool gesture(Gesture kind, CellPos cell, std::array<double, 2> position, std::uint64_t time_ns,
               const std::array<std::uint32_t, 4>& viewport, bool rectangle);
  bool has_selection();
  // Text of the selection, soft-wrapped rows joined and trailing blanks
  // trimmed; none without a selection.
  std::optional<std::string> selection_text();
  // Selects the whole screen and its scrollback; false when empty.
  bool select_all();

  // Search in the scrollback and the screen. The search runs in small
  // steps (`progress_search`) so a long scrollback never blocks; the
  // matches in the viewport come with each frame as highlights.
  struct SearchStatus {
    std::uint64_t total = 0;
    std::optional<std::uint64_t> selected;
    bool complete = true, active = false;
  };
  // The engine's code when the search cannot be made.
  std::expected<void, int> set_search_needle(std::string_view needle);
  // One step; whether the search is complete.
  bool progress_search();
  // Selects the next older (or newer) match and scrolls it into view.
  bool search_next(bool older);
  void close_search();
  const SearchStatus& search_status() const { return search_status_; }

  // The image placements in the viewport, in the engine's order.
  std::vector<ImagePlacement> image_placements();

  // Mouse reporting: whether the program tracks the mouse, and the report
  // for one event (empty when the mode does not report it). `x`, `y` are
  // device pixels from the grid's top-left corner; `cell_w`, `cell_h` the
  // cell in device pixels. `button` 0 is none (motion without a button).
  // A motion that would send what the last report's position already told
  // the program sends nothing.
  bool mouse_tracking();
  enum class MouseAction : unsigned char { Press = 0, Release = 1, Motion = 2 };
  std::string mouse_report(MouseAction action, int button, std::uint16_t mods, float x, float y,
                           std::uint32_t cell_w, std::uint32_t cell_h, bool any_button_held);

  // OSC 52: whether writes are taken now, and the latest text taken.
  void set_clipboard_allowed(bool allowed);
  std::optional<std::string> take_clipboard_text();

  // Engine handle for calls this class does not wrap.
  VirarezTerminal* terminal() { return terminal_; }
  // See virarez_terminal_give_back_spare_pages.
  void give_back_spare_pages() { virarez_terminal_give_back_spare_pages(terminal_); }

  struct Callbacks;
  struct CachedRow {
    Row row;
    bool has_selection = false;
    std::uint16_t sel_start = 0, sel_end = 0;
    std::uint64_t seen = 0;  // the last frame that showed the row
  };
  struct IdentityHash {
    std::size_t operator()(const std::pair<std::uintptr_t, std::uintptr_t>& k) const noexcept {
      return std::hash<std::uintptr_t>{}(k.first) * 31u ^ std::hash<std::uintptr_t>{}(k.second);
    }
  };

 private:
  // Images shown through placeholder cells, appended to `out`.
  void add_virtual_placements(VirarezKittyGraphics* graphics, std::vector<ImagePlacement>& out);
  std::optional<tarv::app::terminal::placeholders::VirtualCell> placeholder_at(std::uint16_t x,
                                                                               std::uint16_t y);
  Vt();
  void release();
  void expire_hold();
  std::uint64_t drawable_fingerprint(const VirarezRenderCursor& c, const VirarezRenderColors& k);
  Row build_row(const VirarezRenderColors& colors, bool has_sel, std::uint16_t s, std::uint16_t e);

  std::unique_ptr<Callbacks> callbacks_;
  VirarezTerminal* terminal_ = nullptr;
  VirarezRenderStateRowIterator* row_iterator_ = nullptr;
  VirarezRenderStateRowCells* row_cells_ = nullptr;
  VirarezKeyEncoder* key_encoder_ = nullptr;
  VirarezKeyEvent* key_event_ = nullptr;
  VirarezMouseEncoder* mouse_encoder_ = nullptr;
  VirarezMouseEvent* mouse_event_ = nullptr;
  // What a motion at the last reported position sends (see mouse_report).
  std::string last_motion_report_;
  std::string encode_mouse(MouseAction action, int button, std::uint16_t mods, float x, float y);
  VirarezSelectionGesture* gesture_ = nullptr;
  VirarezSelectionGestureEvent* press_event_ = nullptr;
  VirarezSelectionGestureEvent* drag_event_ = nullptr;
  VirarezSelectionGestureEvent* release_event_ = nullptr;

  std::optional<std::uint64_t> last_drawable_;
  std::optional<std::uint64_t> palette_fingerprint_;
  std::unordered_map<std::pair<std::uintptr_t, std::uintptr_t>, CachedRow, IdentityHash> row_cache_;
  std::uint64_t frame_serial_ = 0;  // counts frames, marking the rows each one showed
  std::vector<SearchHighlight> highlights_;
  VirarezSearch* search_ = nullptr;
  EraseScrollbackScanner erase_scanner_;
  std::optional<ScrollRestore> scroll_restore_;
  VirarezKittyGraphicsPlacementIterator* placements_ = nullptr;
  SearchStatus search_status_;
  void feed_search();
  void read_search_data(std::uint8_t state);
  void scroll_to_selected_match();
  std::uint32_t cell_width_ = 8, cell_height_ = 22;
  std::uint16_t cols_ = 1, rows_ = 1;
  bool force_redraw_ = false;
  std::uint8_t option_as_alt_ = 0;
};

}  // namespace tarv::app::vt
