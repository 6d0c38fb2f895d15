/*
 * Wraps one Virarez terminal: output bytes go in, and frames, key and mouse reports, text, search
 * highlights and image placements come out. create() builds the engine's handles and release()
 * frees them. write() feeds the terminal; frame() brings the render state up to date and turns it
 * into rows, reusing cached ones, unless a synchronized update holds the old screen. Changes made
 * outside the output set force_redraw_, which shows_change() reads and frame() clears. Writes,
 * scrolls and resizes also call feed_search(), so the highlights follow the viewport.
 */
#include "terminal/vt.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "tarv/display/palette.hpp"
#include "tarv/terminal/images.hpp"
#include "tarv/text/utf8.hpp"
#include "terminal/placeholders.hpp"

namespace tarv::app::vt {

namespace {

using Clock = std::chrono::steady_clock;
// Read by both expire_hold() and hold_deadline(), so the moment a caller is told to wake is the
// moment the hold can be ended.
constexpr auto hold_limit = std::chrono::seconds(1);
// Code points in one cell, and the size of the buffer build_row() reads them into; a longer
// cluster is drawn as no text.
constexpr std::size_t max_grapheme = 256;
// 1 MiB. create() gives the engine this limit, and clipboard_request_text() checks it again on the
// request itself.
constexpr std::size_t clipboard_budget = 1u << 20;

// FNV-1a: the fingerprints only have to be stable within one process.
struct Fingerprint {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  // The channels are copied into an array first, so the hash covers exactly three bytes whatever
  // the layout of the engine's struct.
  void rgb(const VirarezRgb& c) {
    const std::uint8_t v[3] = {c.r, c.g, c.b};
    bytes(v, 3);
  }
};

Rgb to_rgb(const VirarezRgb& c) { return {c.r, c.g, c.b}; }
VirarezRgb to_virarez(const Rgb& c) { return {c.r, c.g, c.b}; }

}  // namespace

// Dark leaves the switch for the return below it, which also serves a value outside the enum. The
// cursor gets this colour too, in create() and set_scheme().
Rgb scheme_foreground(Scheme s) {
  switch (s) {
    case Scheme::Light: return {0x1D, 0x1D, 0x1F};
    case Scheme::Black: return {0xF5, 0xF5, 0xF5};
    case Scheme::Dark: break;
  }
  return {0xE8, 0xEA, 0xED};
}

Rgb scheme_background(Scheme s) {
  switch (s) {
    case Scheme::Light: return {0xFF, 0xFF, 0xFF};
    case Scheme::Black: return {0x00, 0x00, 0x00};
    case Scheme::Dark: break;
  }
  return {0x17, 0x19, 0x1D};
}

// Turns an engine code into nothing on success or a message on failure: code -1 with the label
// "terminal_new" gives "Virarez terminal_new failed (-1)".
std::optional<std::string> checked(int code, std::string_view label) {
  if (code == VIRAREZ_SUCCESS) return std::nullopt;
  return "Virarez " + std::string(label) + " failed (" + std::to_string(code) + ")";
}

std::string search_failure_line(int code) {
  return "terminal search: virarez_search_new failed: " + std::to_string(code) + "\n";
}

// The engine's user data. Boxed so its address never changes while the
// terminal holds it.
struct Vt::Callbacks {
  // Owned here but freed by Vt::release(). It must exist before the hold callback is registered,
  // since that callback writes into it.
  VirarezRenderState* render_state = nullptr;
  // Set for as long as a synchronized update is open. While it has a value, frame(),
  // shows_change() and password_input() leave the render state as it was.
  std::optional<Clock::time_point> hold_since;
  Vt::Now now = [] { return Clock::now(); };
  bool clipboard_allowed = false;
  // The latest accepted write, until take_clipboard_text() collects it or
  // set_clipboard_allowed(false) drops it.
  std::optional<std::string> clipboard_text;

  static void on_render_hold(VirarezTerminal* terminal, void* userdata, bool begin) {
    auto* self = static_cast<Callbacks*>(userdata);
    if (!self) return;
    if (begin) {
      // Keep the screen as it was before the program's synchronized update.
      virarez_render_state_update(self->render_state, terminal);
      // Stamped after the snapshot above; from here on the render state is no longer updated, so
      // that snapshot is what frame() shows. The time comes from the replaceable clock, the same
      // one expire_hold() compares with.
      self->hold_since = self->now();
    } else {
      self->hold_since.reset();
    }
  }

  // OSC 52: taken only while the view allows it (live output of a
  // connected, writing viewer); the view decides later whether it reaches
  // the system clipboard. Only the latest write counts.
  static void on_clipboard_write(VirarezTerminal*, void* userdata,
                                 const VirarezClipboardRequest* request) {
    auto* self = static_cast<Callbacks*>(userdata);
    if (!self || !self->clipboard_allowed) return;
    // A refused request leaves an earlier accepted text in place.
    if (auto text = clipboard_request_text(request)) self->clipboard_text = std::move(*text);
  }
};

// Checks the request from the outside in before it copies anything: the struct, the number of
// items, the type, the size, then the bytes. No value means refused, while an empty string is an
// accepted write of empty text.
std::optional<std::string> clipboard_request_text(const VirarezClipboardRequest* request) {
  constexpr std::size_t request_size = 72, max_mime = 128;
  constexpr std::string_view plain_text = "text/plain";
  // The struct states its own size; one smaller than 72 bytes is refused before its other fields
  // are read.
  if (!request || request->size < request_size || request->kind != 0) return std::nullopt;
  // Several items (text beside HTML, say) are refused whole: which one a
  // program meant is not ours to guess.
  if (request->item_count != 1 || !request->items) return std::nullopt;
  const VirarezClipboardItem& item = request->items[0];
  if (!item.mime || item.mime_len > max_mime || item.data_len > clipboard_budget)
    return std::nullopt;
  // The type must match to the letter, so "text/plain;charset=utf-8" is refused.
  if (std::string_view(reinterpret_cast<const char*>(item.mime), item.mime_len) != plain_text)
    return std::nullopt;
  // Tested before the data pointer, so an empty item is accepted even when its pointer is null.
  if (item.data_len == 0) return std::string();
  if (!item.data) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(item.data), item.data_len);
  // Checked on the copy, so text that leaves here is valid UTF-8.
  if (!tarv::text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

Vt::Vt() : callbacks_(std::make_unique<Callbacks>()) {}

Vt::~Vt() { release(); }

// Works on a half-built object as well, which is how a failed create() cleans up. The search goes
// before the terminal it was made for.
void Vt::release() {
  // The reverse of creation; handles that were never made are skipped.
  if (search_) virarez_search_free(search_);
  search_ = nullptr;
  if (placements_) virarez_kitty_graphics_placement_iterator_free(placements_);
  placements_ = nullptr;
  if (release_event_) virarez_selection_gesture_event_free(release_event_);
  if (drag_event_) virarez_selection_gesture_event_free(drag_event_);
  if (press_event_) virarez_selection_gesture_event_free(press_event_);
  if (gesture_) virarez_selection_gesture_free(gesture_);
  if (mouse_event_) virarez_mouse_event_free(mouse_event_);
  if (mouse_encoder_) virarez_mouse_encoder_free(mouse_encoder_);
  if (key_event_) virarez_key_event_free(key_event_);
  if (key_encoder_) virarez_key_encoder_free(key_encoder_);
  // The terminal goes before the render state because its hold callback writes into that state,
  // and callbacks_ itself outlives both, as the destructor calls this before the members are
  // destroyed.
  if (terminal_) virarez_terminal_free(terminal_);
  if (row_cells_) virarez_render_state_row_cells_free(row_cells_);
  if (row_iterator_) virarez_render_state_row_iterator_free(row_iterator_);
  if (callbacks_ && callbacks_->render_state) virarez_render_state_free(callbacks_->render_state);
  // Cleared handles make a second call find nothing to free.
  release_event_ = drag_event_ = press_event_ = nullptr;
  gesture_ = nullptr;
  mouse_event_ = nullptr;
  mouse_encoder_ = nullptr;
  key_event_ = nullptr;
  key_encoder_ = nullptr;
  terminal_ = nullptr;
  row_cells_ = nullptr;
  row_iterator_ = nullptr;
  if (callbacks_) callbacks_->render_state = nullptr;
}

// Gives a ready terminal or the message of the first step that failed. Later steps rely on earlier
// ones: the render state comes first because the hold callback uses it, and the terminal comes
// before its options.
std::expected<std::unique_ptr<Vt>, std::string> Vt::create(std::uint16_t cols, std::uint16_t rows,
                                                           Scheme scheme) {
  // PNG pictures of the kitty graphics protocol are decoded by the
  // service's decoder (libpng, with its size limit), registered with the
  // engine once per process.
  tarv::terminal::images::install();
  // From here the object owns each handle as soon as it is made, so an early return frees those
  // that exist through the destructor.
  std::unique_ptr<Vt> vt(new Vt());
  // A size of zero becomes 1, which keeps rows_ - 1 and cols_ - 1 from wrapping in the highlight
  // code and leaves divisors above zero.
  vt->cols_ = std::max<std::uint16_t>(cols, 1);
  vt->rows_ = std::max<std::uint16_t>(rows, 1);
  auto& cb = *vt->callbacks_;
  auto step = [](int code, std::string_view label) { return checked(code, label); };
  // Asks for rows outside the viewport; frame() takes the one at y -1 as the overscan row.
  const std::uint16_t overscan[2] = {1, 0};
  const VirarezModeSetting graphemes{2027, true};
  const std::uint64_t clip_budget = clipboard_budget;
  // 64 MiB of pictures; the scrollback below is limited both to 10000 lines and to 8 MiB.
  const std::uint64_t image_budget = 64ull << 20;
  const std::uint64_t scrollback_lines = 10000;
  const std::uint64_t scrollback_bytes = 8ull << 20;
  const VirarezRgb fg = to_virarez(scheme_foreground(scheme));
  const VirarezRgb bg = to_virarez(scheme_background(scheme));
  // Only Light has a palette of its own here, so Dark and Black share the other one.
  const auto palette = display::palette_for(scheme == Scheme::Light);
  // The engine is handed a bare pointer, so the layout has to be 256 colours of three bytes: 256 *
  // 3 = 768.
  static_assert(sizeof(palette) == 768);

  if (auto e = step(virarez_render_state_new(nullptr, &cb.render_state), "render_state_new"))
    return std::unexpected(*e);
  if (auto e =
          step(virarez_render_state_set(cb.render_state, VIRAREZ_RENDER_STATE_OVERSCAN, overscan),
               "render_state_overscan"))
    return std::unexpected(*e);
  if (auto e =
          step(virarez_terminal_new(nullptr, &vt->terminal_, vt->cols_, vt->rows_), "terminal_new"))
    return std::unexpected(*e);
  VirarezTerminal* t = vt->terminal_;
  if (auto e =
          step(virarez_terminal_resize(t, vt->cols_, vt->rows_, vt->cell_width_, vt->cell_height_),
               "terminal_initial_size"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_MODE_DEFAULT, &graphemes),
                    "grapheme_cluster_default"))
    return std::unexpected(*e);
  // The address of the Callbacks object is what both callbacks get back as userdata. It lives in
  // its own allocation, so it stays valid while the Vt is handed around.
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_USERDATA, &cb), "callbacks_userdata"))
    return std::unexpected(*e);
  if (auto e =
          step(virarez_terminal_set(t, VIRAREZ_OPT_CLIPBOARD_WRITE,
                                    reinterpret_cast<const void*>(&Callbacks::on_clipboard_write)),
               "clipboard_write_callback"))
    return std::unexpected(*e);
  // Registered only after the render state exists, since a hold that begins updates it at once.
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_RENDER_HOLD,
                                         reinterpret_cast<const void*>(&Callbacks::on_render_hold)),
                    "render_hold_callback"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_CLIPBOARD_BUDGET, &clip_budget),
                    "clipboard_budget"))
    return std::unexpected(*e);
  if (auto e = step(virarez_render_state_row_iterator_new(nullptr, &vt->row_iterator_),
                    "row_iterator_new"))
    return std::unexpected(*e);
  if (auto e = step(virarez_render_state_row_cells_new(nullptr, &vt->row_cells_), "row_cells_new"))
    return std::unexpected(*e);
  if (auto e = step(virarez_key_encoder_new(nullptr, &vt->key_encoder_), "key_encoder_new"))
    return std::unexpected(*e);
  if (auto e = step(virarez_key_event_new(nullptr, &vt->key_event_), "key_event_new"))
    return std::unexpected(*e);
  if (auto e =
          step(virarez_terminal_set(t, VIRAREZ_OPT_IMAGE_BUDGET, &image_budget), "image_budget"))
    return std::unexpected(*e);
  if (auto e = step(virarez_mouse_encoder_new(nullptr, &vt->mouse_encoder_), "mouse_encoder"))
    return std::unexpected(*e);
  if (auto e = step(virarez_mouse_event_new(nullptr, &vt->mouse_event_), "mouse_event"))
    return std::unexpected(*e);
  if (auto e = step(virarez_selection_gesture_new(nullptr, &vt->gesture_), "selection_gesture"))
    return std::unexpected(*e);
  if (auto e = step(
          virarez_selection_gesture_event_new(nullptr, VIRAREZ_GESTURE_PRESS, &vt->press_event_),
          "selection_press"))
    return std::unexpected(*e);
  if (auto e =
          step(virarez_selection_gesture_event_new(nullptr, VIRAREZ_GESTURE_DRAG, &vt->drag_event_),
               "selection_drag"))
    return std::unexpected(*e);
  if (auto e = step(virarez_selection_gesture_event_new(nullptr, VIRAREZ_GESTURE_RELEASE,
                                                        &vt->release_event_),
                    "selection_release"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_FOREGROUND, &fg), "foreground"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_BACKGROUND, &bg), "background"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_CURSOR_COLOR, &fg), "cursor"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_PALETTE, palette.data()), "palette"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_SCROLLBACK_LINES, &scrollback_lines),
                    "scrollback_lines"))
    return std::unexpected(*e);
  if (auto e = step(virarez_terminal_set(t, VIRAREZ_OPT_SCROLLBACK_BYTES, &scrollback_bytes),
                    "scrollback_bytes"))
    return std::unexpected(*e);
  return vt;
}

// The way into the engine that both write_rebuild() and write_live() use. The search is fed after
// each write, because new output can add matches and move the old ones.
void Vt::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  virarez_terminal_vt_write(terminal_, bytes.data(), bytes.size());
  feed_search();
}

// For output that rebuilds a screen, where no scroll position of the user is worth keeping, so a
// waiting restore is dropped.
void Vt::write_rebuild(std::span<const std::uint8_t> bytes) {
  scroll_restore_.reset();
  // The scanner sees these bytes too and its finds are ignored, so it stays in step with the
  // engine's input. In ten bytes with a find at index 3 the scan goes on at 4; a result at or past
  // the end stops the loop.
  for (std::size_t at = 0; at < bytes.size();) at += erase_scanner_.find(bytes.subspan(at)) + 1;
  write(bytes);
}

// Feeds live output and remembers how far up the user was when the program erased. The bytes are
// split at each find of the scanner, so that the scroll position can be read just before the erase
// takes effect; restore_step() uses it later.
void Vt::write_live(std::span<const std::uint8_t> bytes, ScrollRestore::Clock::time_point now) {
  std::size_t written = 0;
  for (;;) {
    const std::size_t i = written + erase_scanner_.find(bytes.subspan(written));
    if (i >= bytes.size()) break;
    write(bytes.subspan(written, i - written));
    const Scrollbar s = scrollbar();
    // Only a view that is scrolled back on the main screen has a place to keep. At the bottom the
    // viewport should go on following the output.
    if (!alternate_screen() && s.total > s.visible && s.offset < s.total - s.visible) {
      // Measured from the bottom: with total 1000, visible 40 and offset 900 it is 60 rows.
      const std::uint64_t below = s.total - s.visible - s.offset;
      // The first position wins. A second erase before the restore finds a viewport the first one
      // may have moved, so it only moves the deadline, and never past the cap.
      if (!scroll_restore_)
        scroll_restore_ = ScrollRestore{below, now + restore_settle, now + restore_cap};
      else
        scroll_restore_->deadline = std::min(scroll_restore_->cap, now + restore_settle);
    }
    // The erase itself runs after the position was taken.
    write(bytes.subspan(i, 1));
    // Continues after the erase byte, so one call can hold several erases and each byte is written
    // once.
    written = i + 1;
  }
  write(bytes.subspan(written));
  if (scroll_restore_) {
    // A program that went to the alternate screen has left the text the position referred to.
    // Otherwise each further piece of output puts the deadline off, so the restore waits for the
    // redraw to fall quiet.
    if (alternate_screen())
      scroll_restore_.reset();
    else
      scroll_restore_->deadline = std::min(scroll_restore_->cap, now + restore_settle);
  }
}

// The time at which restore_step() is worth calling; it moves with new output, so it has to be
// asked for again after each write_live().
std::optional<ScrollRestore::Clock::time_point> Vt::restore_deadline() const {
  if (!scroll_restore_) return std::nullopt;
  return scroll_restore_->deadline;
}

// Puts the viewport back once the redraw has settled. True means that it scrolled; false means no
// restore, a dropped one or one still waiting, and restore_deadline() tells the last case from the
// others.
bool Vt::restore_step(ScrollRestore::Clock::time_point now) {
  if (!scroll_restore_) return false;
  if (alternate_screen()) {
    scroll_restore_.reset();
    return false;
  }
  if (now < scroll_restore_->deadline) return false;
  const Scrollbar s = scrollbar();
  // How many rows the viewport can be scrolled back at this moment, guarded so that the unsigned
  // subtraction cannot wrap.
  const std::uint64_t back = s.total > s.visible ? s.total - s.visible : 0;
  // While a hold is open or the scrollback is still shorter than the saved distance, the redraw is
  // taken as unfinished and the wait is extended. At the cap the restore goes ahead with what is
  // there.
  if ((holding() || back < scroll_restore_->rows) && now < scroll_restore_->cap) {
    scroll_restore_->deadline = std::min(scroll_restore_->cap, now + restore_settle);
    return false;
  }
  const std::uint64_t rows = scroll_restore_->rows;
  // Cleared before the scroll, so one erase leads to at most one restore. With no scrollback at
  // all there is nothing to scroll and the restore ends here.
  scroll_restore_.reset();
  if (s.visible >= s.total) return false;
  // The distance from the bottom becomes a row from the top: back 500 and rows 60 give row 440,
  // while back 30 and rows 60 give row 0.
  virarez_terminal_scroll_viewport(
      terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_ROW,
                                       static_cast<std::int64_t>(back > rows ? back - rows : 0)});
  force_redraw_ = true;
  feed_search();
  return true;
}

// A cell size of zero keeps the last known one, so a caller can change the grid alone. Columns and
// rows are raised to at least 1.
void Vt::resize(std::uint16_t cols, std::uint16_t rows, std::uint32_t cell_width,
                std::uint32_t cell_height) {
  cols_ = std::max<std::uint16_t>(cols, 1);
  rows_ = std::max<std::uint16_t>(rows, 1);
  if (cell_width) cell_width_ = cell_width;
  if (cell_height) cell_height_ = cell_height;
  // Cached rows were built for the old width, so none may be reused after this.
  row_cache_.clear();
  force_redraw_ = true;
  virarez_terminal_resize(terminal_, cols_, rows_, cell_width_, cell_height_);
  feed_search();
}

// Replaces the default colours and the palette in place and leaves the text alone. The row cache
// needs no clearing: frame() finds another palette fingerprint and builds the rows anew.
void Vt::set_scheme(Scheme scheme) {
  const VirarezRgb fg = to_virarez(scheme_foreground(scheme));
  const VirarezRgb bg = to_virarez(scheme_background(scheme));
  const auto palette = display::palette_for(scheme == Scheme::Light);
  virarez_terminal_set(terminal_, VIRAREZ_OPT_FOREGROUND, &fg);
  virarez_terminal_set(terminal_, VIRAREZ_OPT_BACKGROUND, &bg);
  virarez_terminal_set(terminal_, VIRAREZ_OPT_CURSOR_COLOR, &fg);
  virarez_terminal_set(terminal_, VIRAREZ_OPT_PALETTE, palette.data());
  force_redraw_ = true;
}

// A program that began a synchronized update and never ended it gets the
// screen back after a second; otherwise the render state follows the
// terminal unless a hold keeps the old screen on display.
void Vt::expire_hold() {
  auto& cb = *callbacks_;
  if (cb.hold_since && cb.now() - *cb.hold_since >= hold_limit) {
    const VirarezModeSetting off{2026, false};
    // Ends the update inside the engine as well, so that the terminal and this object agree that
    // nothing is held. The reset below does not depend on the engine reporting the end.
    virarez_terminal_set(terminal_, VIRAREZ_OPT_MODE, &off);
    cb.hold_since.reset();
  }
}

// Hashes the cursor and the colours, the parts of a frame that can change with no row marked
// dirty. The fields go in one by one, so padding in the engine's structs never counts as a change.
std::uint64_t Vt::drawable_fingerprint(const VirarezRenderCursor& c, const VirarezRenderColors& k) {
  Fingerprint f;
  const std::uint8_t in = c.in_viewport, vis = c.visible, blink = c.blinking;
  const std::uint64_t style = static_cast<std::uint64_t>(static_cast<std::int64_t>(c.style));
  f.bytes(&in, 1);
  f.bytes(&c.x, 2);
  f.bytes(&c.y, 2);
  f.bytes(&vis, 1);
  f.bytes(&blink, 1);
  f.bytes(&style, 8);
  f.rgb(k.background);
  f.rgb(k.foreground);
  for (const auto& p : k.palette) f.rgb(p);
  // Without a colour of its own the cursor is drawn in the foreground colour, which is already in
  // the hash.
  if (k.cursor_set) f.rgb(k.cursor);
  return f.h;
}

// Builds the cells of the row the iterator stands on. A row whose cells cannot be read gives an
// empty list, not a null pointer, so frame() may dereference the result.
Row Vt::build_row(const VirarezRenderColors& colors, bool has_sel, std::uint16_t sel_start,
                  std::uint16_t sel_end) {
  auto cells = std::make_shared<std::vector<Cell>>();
  cells->reserve(cols_);
  if (virarez_render_state_row_get(row_iterator_, VIRAREZ_RENDER_ROW_CELLS, &row_cells_) !=
      VIRAREZ_SUCCESS)
    return cells;
  std::array<std::uint32_t, max_grapheme> cps{};
  std::uint16_t column = 0;
  while (virarez_render_state_row_cells_next(row_cells_)) {
    Cell cell;
    VirarezCell raw = 0;
    std::uint8_t wide = 0;
    if (virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_RAW, &raw) ==
        VIRAREZ_SUCCESS)
      virarez_cell_get(raw, VIRAREZ_CELL_WIDE, &wide);
    // The engine reads the size field, so it is set before each call; this holds for the other
    // sized structs in this code too.
    VirarezStyle style{};
    style.size = sizeof style;
    const bool styled = virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_STYLE,
                                                           &style) == VIRAREZ_SUCCESS;
    // Start from the defaults, which stay in place when a cell has no colour of its own and the
    // reads below fail.
    VirarezRgb fg = colors.foreground, bg = colors.background;
    virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_FOREGROUND, &fg);
    virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_BACKGROUND, &bg);
    // Swapped after the defaults are filled in, so inverse works on cells without colours as well:
    // default text on default background changes places.
    if (styled && style.inverse) std::swap(fg, bg);
    cell.fg = to_rgb(fg);
    cell.bg = to_rgb(bg);
    if (styled) {
      cell.bold = style.bold;
      cell.italic = style.italic;
      cell.faint = style.faint;
      cell.overline = style.overline;
      cell.strikethrough = style.strikethrough;
      // Engine styles 1 to 5 become 0 to 4; anything else, 0 included, becomes 5, the value the
      // placeholder branch below sets to draw no line.
      cell.underline = style.underline >= 1 && style.underline <= 5
                           ? static_cast<std::uint8_t>(style.underline - 1)
                           : std::uint8_t{5};
      if (style.underline_color.tag == VIRAREZ_COLOR_PALETTE)
        cell.underline_color = to_rgb(colors.palette[style.underline_color.value.palette]);
      else if (style.underline_color.tag == VIRAREZ_COLOR_RGB)
        cell.underline_color = to_rgb(style.underline_color.value.rgb);
    }
    const bool invisible = styled && style.invisible;
    // A cell whose wide value is 2 or 3 gets no text but is still pushed, so an index in the row
    // stays equal to the column.
    if (!invisible && wide != 2 && wide != 3) {
      std::size_t len = 0;
      if (virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_GRAPHEME_LEN, &len) ==
              VIRAREZ_SUCCESS &&
          len > 0 && len <= max_grapheme &&
          virarez_render_state_row_cells_get(row_cells_, VIRAREZ_RENDER_CELL_GRAPHEME,
                                             cps.data()) == VIRAREZ_SUCCESS) {
        // Reached only when the length fits the buffer, so the read above cannot run past cps.
        for (std::size_t i = 0; i < len; ++i) text::append_utf8(cell.text, char32_t(cps[i]));
      }
    }
    // Image placeholder cells draw no text; their colours carry the image id.
    if (cell.text.rfind("\xF4\x8E\xBB\xAE", 0) == 0) {
      cell.text.clear();
      cell.underline = 5;
      cell.overline = false;
      cell.strikethrough = false;
    }
    cell.wide = wide == 1;
    // Both ends belong to the selection: a span of 3 to 5 marks columns 3, 4 and 5.
    cell.selected = has_sel && sel_start <= column && column <= sel_end;
    cells->push_back(std::move(cell));
    ++column;
  }
  return cells;
}

// Makes the next picture of the terminal. The order matters: expire a stale hold, update the
// render state, read the colours and rows, and only then clear the dirty marks. Calling it also
// resets what shows_change() compares with.
Frame Vt::frame() {
  auto& cb = *callbacks_;
  expire_hold();
  // During a hold the render state is left alone and force_redraw_ stays set, so a scroll or
  // recolouring made meanwhile is still drawn once the hold ends.
  if (!cb.hold_since) {
    virarez_render_state_update(cb.render_state, terminal_);
    force_redraw_ = false;
  }
  Frame out;
  // 2 asks for a full rebuild, so a state that cannot be read costs time instead of showing old
  // rows.
  std::uint8_t dirty = 2;
  if (virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_DIRTY, &dirty) !=
      VIRAREZ_SUCCESS)
    dirty = 2;
  VirarezRenderColors colors{};
  colors.size = sizeof colors;
  virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_COLORS, &colors);
  Fingerprint pf;
  pf.rgb(colors.background);
  pf.rgb(colors.foreground);
  for (const auto& p : colors.palette) pf.rgb(p);
  // Cells store final colours, so a row built under another palette cannot be reused even if its
  // text is the same. On the first frame there is no fingerprint and this is false.
  const bool same_palette = palette_fingerprint_ && *palette_fingerprint_ == pf.h;
  const bool rebuild_all = !same_palette || dirty == 2;

  // The cache is updated in place (a frame after a key changes one row or
  // two): rows this frame does not show are dropped after it.
  const std::uint64_t serial = ++frame_serial_;
  if (virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_ROW_ITERATOR,
                               &row_iterator_) == VIRAREZ_SUCCESS) {
    while (virarez_render_state_row_next(row_iterator_)) {
      std::int32_t y = 0;
      if (virarez_render_state_row_get(row_iterator_, VIRAREZ_RENDER_ROW_Y, &y) != VIRAREZ_SUCCESS)
        continue;
      // With 24 rows this accepts -1 to 23; -1 is the overscan row above the viewport.
      if (y < -1 || y >= rows_) continue;
      std::uintptr_t id[2] = {0, 0};
      // The identity follows a row as it scrolls, which is what lets the cache find it at another
      // y. An identity of two zeros names no row, so such a row is built each time and not cached.
      const bool id_ok = virarez_render_state_row_get(row_iterator_, VIRAREZ_RENDER_ROW_IDENTITY,
                                                      id) == VIRAREZ_SUCCESS &&
                         (id[0] != 0 || id[1] != 0);
      bool row_dirty = true;
      if (virarez_render_state_row_get(row_iterator_, VIRAREZ_RENDER_ROW_DIRTY, &row_dirty) !=
          VIRAREZ_SUCCESS)
        row_dirty = true;
      std::uint16_t span[2] = {0, 0};
      // The selected flag is stored in the cells, so the span is part of what has to match before
      // a cached row is taken.
      const bool has_sel = virarez_render_state_row_get(row_iterator_, VIRAREZ_RENDER_ROW_SELECTION,
                                                        span) == VIRAREZ_SUCCESS;
      const auto key = std::make_pair(id[0], id[1]);
      const CachedRow* match = nullptr;
      if (same_palette && id_ok && !row_cache_.empty()) {
        auto it = row_cache_.find(key);
        // An entry this frame already wrote is not the last frame's row.
        if (it != row_cache_.end() && it->second.seen != serial &&
            it->second.has_selection == has_sel &&
            (!has_sel || (it->second.sel_start == span[0] && it->second.sel_end == span[1])))
          match = &it->second;
      }
      Row row;
      if (match && !rebuild_all && !row_dirty) {
        row = match->row;
      } else {
        row = build_row(colors, has_sel, span[0], span[1]);
        // A rebuilt row with equal contents gives way to the old object, so an unchanged row keeps
        // the same pointer from frame to frame even when the engine marked it dirty.
        if (match && *match->row == *row) row = match->row;
      }
      // Stored in either case, because a reused row also needs this frame's serial to survive the
      // erase below.
      if (id_ok) row_cache_[key] = CachedRow{row, has_sel, span[0], span[1], serial};
      if (y == -1)
        out.overscan = row;
      else
        out.rows.push_back(std::move(row));
    }
  }
  std::erase_if(row_cache_, [serial](const auto& entry) { return entry.second.seen != serial; });
  palette_fingerprint_ = pf.h;

  VirarezRenderCursor cursor{};
  cursor.size = sizeof cursor;
  virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_CURSOR, &cursor);
  // After the rows were read, since this clears the marks that shows_change() and the next frame()
  // go by.
  virarez_render_state_clean(cb.render_state);
  // What shows_change() compares with, so a cursor that moves over unchanged text still asks for a
  // frame.
  last_drawable_ = drawable_fingerprint(cursor, colors);

  if (cursor.in_viewport) {
    // Set even when the program hides its cursor; only the drawn cursor below depends on
    // visibility.
    out.cursor_cell = CellPos{cursor.x, cursor.y};
    if (cursor.visible)
      out.cursor = FrameCursor{cursor.x, cursor.y,
                               to_rgb(colors.cursor_set ? colors.cursor : colors.foreground)};
  }
  out.cursor_blinking = cursor.blinking;
  switch (cursor.style) {
    case 0: out.cursor_style = CursorStyle::Bar; break;
    case 2: out.cursor_style = CursorStyle::Underline; break;
    case 3: out.cursor_style = CursorStyle::HollowBlock; break;
    default: out.cursor_style = CursorStyle::Block; break;
  }
  out.background = to_rgb(colors.background);
  out.foreground = to_rgb(colors.foreground);
  out.password_input = cursor.password_input;
  out.highlights = highlights_;
  return out;
}

bool Vt::holding() const { return callbacks_->hold_since.has_value(); }

void Vt::set_clock(Now now) {
  // An empty function puts the steady clock back, so now() never calls an empty one.
  callbacks_->now = now ? std::move(now) : Now([] { return Clock::now(); });
}

Clock::time_point Vt::now() const { return callbacks_->now(); }

// When a caller should come back for a held screen. Nothing ends the hold by itself: expire_hold()
// runs inside frame() and shows_change().
std::optional<std::chrono::steady_clock::time_point> Vt::hold_deadline() const {
  const auto& since = callbacks_->hold_since;
  if (!since) return std::nullopt;
  return *since + hold_limit;
}

// Tells whether a new frame would differ from the last one, without building rows. It leaves the
// dirty marks in place, so it can be asked again until frame() clears them.
bool Vt::shows_change() {
  auto& cb = *callbacks_;
  expire_hold();
  if (!cb.hold_since) {
    // No update is needed for this answer, as frame() makes its own. During a hold the flag is not
    // consulted, because the old screen stays on display.
    if (force_redraw_) return true;
    virarez_render_state_update(cb.render_state, terminal_);
  }
  std::uint8_t dirty = 2;
  if (virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_DIRTY, &dirty) !=
          VIRAREZ_SUCCESS ||
      dirty != 0)
    return true;
  // With no dirty row the cursor or the colours may still have changed; the fingerprint from the
  // last frame() shows it. Before the first frame the answer is true.
  VirarezRenderCursor cursor{};
  cursor.size = sizeof cursor;
  VirarezRenderColors colors{};
  colors.size = sizeof colors;
  virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_CURSOR, &cursor);
  virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_COLORS, &colors);
  return !last_drawable_ || *last_drawable_ != drawable_fingerprint(cursor, colors);
}

// Encodes one key press as the bytes to send to the program, or an empty string when the encoder
// fails or has nothing to send. The event object is reused, so each field is written on each call,
// else a value from the last key would remain.
std::string Vt::key(std::uint32_t code, std::uint16_t mods, std::uint16_t consumed_mods,
                    std::optional<std::string_view> text, std::optional<char32_t> unshifted) {
  // Takes the program's current keyboard modes first; the Option setting follows, so the view's
  // own choice is the last one written.
  virarez_key_encoder_setopt_from_terminal(key_encoder_, terminal_);
  virarez_key_encoder_setopt(key_encoder_, VIRAREZ_KEY_ENCODER_OPTION_AS_ALT, &option_as_alt_);
  virarez_key_event_set_action(key_event_, VIRAREZ_KEY_ACTION_PRESS);
  virarez_key_event_set_key(key_event_, code);
  virarez_key_event_set_mods(key_event_, mods);
  bool printable = text && !text->empty();
  if (printable) {
    for (char32_t cp : text::decode_utf8(*text))
      if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) printable = false;
  }
  if (printable) {
    virarez_key_event_set_consumed_mods(key_event_, consumed_mods);
    virarez_key_event_set_utf8(key_event_, reinterpret_cast<const std::uint8_t*>(text->data()),
                               text->size());
  } else {
    virarez_key_event_set_consumed_mods(key_event_, 0);
    virarez_key_event_set_utf8(key_event_, nullptr, 0);
  }
  virarez_key_event_set_unshifted_codepoint(key_event_, unshifted.value_or(0));
  std::array<std::uint8_t, 256> buf{};
  std::size_t len = 0;
  if (virarez_key_encoder_encode(key_encoder_, key_event_, buf.data(), buf.size(), &len) !=
          VIRAREZ_SUCCESS ||
      len == 0)
    return {};
  return std::string(reinterpret_cast<const char*>(buf.data()), len);
}

std::string Vt::title() {
  VirarezString s{};
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_TITLE, &s) != VIRAREZ_SUCCESS || !s.ptr)
    return {};
  // Copied by length, so the result does not depend on the engine's buffer or on a terminating
  // zero.
  return std::string(reinterpret_cast<const char*>(s.ptr), s.len);
}

bool Vt::bracketed_paste() {
  bool on = false;
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_BRACKETED_PASTE, &on) != VIRAREZ_SUCCESS)
    return false;
  return on;
}

bool Vt::password_input() {
  auto& cb = *callbacks_;
  // Needs an up-to-date render state but no frame. During a hold the answer is the one from before
  // the update began.
  if (!cb.hold_since) virarez_render_state_update(cb.render_state, terminal_);
  VirarezRenderCursor cursor{};
  cursor.size = sizeof cursor;
  if (virarez_render_state_get(cb.render_state, VIRAREZ_RENDER_STATE_CURSOR, &cursor) !=
      VIRAREZ_SUCCESS)
    return false;
  return cursor.password_input;
}

bool Vt::alternate_screen() {
  std::uint8_t screen = 0;
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_ACTIVE_SCREEN, &screen) != VIRAREZ_SUCCESS)
    return false;
  return screen == 1;
}

Scrollbar Vt::scrollbar() {
  std::uint64_t v[3] = {0, 0, 0};
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_SCROLLBAR, v) != VIRAREZ_SUCCESS) return {};
  return {v[0], v[1], v[2]};
}

std::uint8_t Vt::keyboard_flags() {
  std::uint8_t flags = 0;
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_KEYBOARD_FLAGS, &flags) != VIRAREZ_SUCCESS)
    return 0;
  return flags;
}

namespace {
// Formats the whole content or a range of rows as plain, trimmed text. An empty string stands both
// for an empty range and for a failure.
std::string format_text(VirarezTerminal* t, std::uint8_t content, std::uint64_t first_row,
                        std::uint64_t row_count) {
  VirarezFormatterTerminalOptions options{};
  options.size = sizeof options;
  options.format = VIRAREZ_FORMAT_PLAIN;
  options.trim = true;
  options.content = content;
  options.first_row = first_row;
  options.row_count = row_count;
  VirarezFormatter* f = nullptr;
  if (virarez_formatter_terminal_new(nullptr, &f, t, &options) != VIRAREZ_SUCCESS) return {};
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  std::string text;
  if (virarez_formatter_format_alloc(f, nullptr, &out, &len) == VIRAREZ_SUCCESS && out) {
    text.assign(reinterpret_cast<const char*>(out), len);
    // The buffer belongs to the engine's allocator and goes back through virarez_free(), after the
    // copy. The formatter is freed whether or not the formatting worked.
    virarez_free(nullptr, out, len);
  }
  virarez_formatter_free(f);
  return text;
}
}  // namespace

std::string Vt::screen_text() { return format_text(terminal_, 1, 0, 0); }

// One row of the scrollback, counted from its first row, without the line end. Each call makes and
// frees a formatter, so reading a long scrollback this way has a cost per line.
std::string Vt::screen_line(std::uint64_t index) {
  std::string line = format_text(terminal_, 0, index, 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void Vt::clear_selection() {
  // Both parts go: the state built up by earlier gesture() calls and the selection installed in
  // the terminal.
  virarez_selection_gesture_reset(gesture_);
  virarez_terminal_set(terminal_, VIRAREZ_OPT_SELECTION, nullptr);
  force_redraw_ = true;
}

void Vt::scroll_to_top() {
  // A restore waiting for the program's redraw still comes: looking at the
  // oldest output is no choice of a place to stay.
  virarez_terminal_scroll_viewport(terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_TOP, 0});
  force_redraw_ = true;
  feed_search();
}

void Vt::scroll_to_bottom() {
  // A scroll the user asked for cancels a waiting restore, which would otherwise move the viewport
  // away again a moment later.
  scroll_restore_.reset();
  virarez_terminal_scroll_viewport(terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_BOTTOM, 0});
  force_redraw_ = true;
  feed_search();
}

void Vt::scroll_by(std::int64_t rows) {
  scroll_restore_.reset();
  virarez_terminal_scroll_viewport(terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_DELTA, rows});
  force_redraw_ = true;
  feed_search();
}

// Passes a press, drag or release to the engine and installs the selection it answers with. False
// leaves the terminal's selection as it was, for a cell outside the grid or a gesture that selects
// nothing.
bool Vt::gesture(Gesture kind, CellPos cell, std::array<double, 2> position, std::uint64_t time_ns,
                 const std::array<std::uint32_t, 4>& viewport, bool rectangle) {
  VirarezSelectionGestureEvent* event = kind == Gesture::Press  ? press_event_
                                        : kind == Gesture::Drag ? drag_event_
                                                                : release_event_;
  VirarezGridRef ref{};
  ref.size = sizeof ref;
  const VirarezPoint point{VIRAREZ_POINT_VIEWPORT, cell.col, cell.row};
  if (virarez_terminal_grid_ref(terminal_, point, &ref) != VIRAREZ_SUCCESS) return false;
  // Double clicks count within 500 ms and a cell of distance (in the
  // position's unit, 1/64 point: about eight points).
  const double repeat_distance = 8 * 64;
  const std::uint64_t repeat_interval = 500'000'000;
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_REF, &ref);
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_POSITION, position.data());
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_TIME, &time_ns);
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_REPEAT_DISTANCE, &repeat_distance);
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_REPEAT_INTERVAL, &repeat_interval);
  virarez_selection_gesture_event_set(event, VIRAREZ_GESTURE_VIEWPORT, viewport.data());
  VirarezSelection selection{};
  selection.size = sizeof selection;
  if (virarez_selection_gesture_event(gesture_, terminal_, event, &selection) != VIRAREZ_SUCCESS)
    return false;
  // Set on the finished result: the engine works out the two ends, and the flag decides whether
  // they span a block or running text.
  selection.rectangle = rectangle;
  virarez_terminal_set(terminal_, VIRAREZ_OPT_SELECTION, &selection);
  force_redraw_ = true;
  return true;
}

// Starts, changes or, with an empty needle, ends a search. The engine's search is made at the
// first use and kept; the error is the engine's code when it cannot be made.
std::expected<void, int> Vt::set_search_needle(std::string_view needle) {
  if (!search_) {
    if (const int code = virarez_search_new(nullptr, terminal_, &search_);
        code != VIRAREZ_SUCCESS) {
      search_ = nullptr;
      return std::unexpected(code);
    }
  }
  // Set before feed_search() below, which does nothing while the search is inactive.
  search_status_.active = !needle.empty();
  VirarezString value{reinterpret_cast<const std::uint8_t*>(needle.data()), needle.size()};
  if (virarez_search_set(search_, VIRAREZ_SEARCH_NEEDLE, needle.empty() ? nullptr : &value) !=
      VIRAREZ_SUCCESS)
    return {};
  if (needle.empty()) {
    search_status_ = {};
    highlights_.clear();
    force_redraw_ = true;
    return {};
  }
  // Shows it the present text and takes a first step at once, so near matches can appear before
  // the caller's next progress_search().
  feed_search();
  progress_search();
  return {};
}

// Tells a running search that the terminal changed and reads its results again. It returns at once
// without a search, which lets the write and scroll paths call it every time.
void Vt::feed_search() {
  if (!search_ || !search_status_.active) return;
  if (virarez_search_feed(search_) != VIRAREZ_SUCCESS) return;
  // A state that cannot be read counts as complete, so a caller that loops until the search is
  // done does not loop forever on a failure.
  std::uint8_t state = VIRAREZ_SEARCH_COMPLETE;
  if (virarez_search_get(search_, VIRAREZ_SEARCH_STATE, &state) != VIRAREZ_SUCCESS)
    state = VIRAREZ_SEARCH_COMPLETE;
  read_search_data(state);
}

// Takes one bounded step of the search and returns whether it is finished, so a caller can repeat
// it between other work. Without an active search the answer is true, as nothing is left to do.
bool Vt::progress_search() {
  if (!search_ || !search_status_.active) return true;
  std::uint8_t state = VIRAREZ_SEARCH_COMPLETE;
  if (virarez_search_get(search_, VIRAREZ_SEARCH_STATE, &state) != VIRAREZ_SUCCESS)
    state = VIRAREZ_SEARCH_COMPLETE;
  // The engine has used up the text it was given, so it is fed before the tick.
  if (state == VIRAREZ_SEARCH_WANTS_FEED) feed_search();
  if (virarez_search_tick(search_, &state) == VIRAREZ_SUCCESS) read_search_data(state);
  return search_status_.complete;
}

// Copies the counts and turns the matches into highlight spans in viewport cells. Spans hold
// viewport rows, so they are wrong after a scroll until this runs again.
void Vt::read_search_data(std::uint8_t state) {
  std::uint64_t total = 0, selected = 0;
  virarez_search_get(search_, VIRAREZ_SEARCH_TOTAL, &total);
  search_status_.total = total;
  // Cleared first, since a failed read means that no match is selected and the old number must not
  // remain.
  search_status_.selected.reset();
  if (virarez_search_get(search_, VIRAREZ_SEARCH_SELECTED, &selected) == VIRAREZ_SUCCESS)
    search_status_.selected = selected;
  search_status_.complete = state == VIRAREZ_SEARCH_COMPLETE;
  force_redraw_ = true;

  // At most 4096 matches touch a viewport; more than that is not drawn.
  constexpr std::size_t max_matches = 4096;
  std::vector<VirarezSelection> matches(64);
  for (auto& m : matches) m.size = sizeof m;
  VirarezSearchMatches list{matches.data(), matches.size(), 0};
  int rc = virarez_search_get(search_, VIRAREZ_SEARCH_MATCHES, &list);
  // The first try has room for 64. With 200 matches the engine reports 200, and the second try
  // gets exactly that; with 5000 the result stays a failure and no highlight is drawn.
  if (rc == VIRAREZ_OUT_OF_SPACE && list.count >= 1 && list.count <= max_matches) {
    matches.assign(list.count, VirarezSelection{});
    // Assigning made fresh structs, so each needs its size again before the engine fills it.
    for (auto& m : matches) m.size = sizeof m;
    list = {matches.data(), matches.size(), 0};
    rc = virarez_search_get(search_, VIRAREZ_SEARCH_MATCHES, &list);
  }
  highlights_.clear();
  if (rc != VIRAREZ_SUCCESS) return;
  VirarezSelection current{};
  current.size = sizeof current;
  const bool has_current =
      virarez_search_get(search_, VIRAREZ_SEARCH_SELECTED_MATCH, &current) == VIRAREZ_SUCCESS;
  for (std::size_t i = 0; i < std::min(list.count, matches.size()); ++i) {
    const VirarezSelection& m = matches[i];
    const bool is_current =
        has_current && virarez_terminal_selection_equal(terminal_, &m, &current);
    VirarezPoint a{}, b{};
    // A match with an end that has no place in the viewport is left out.
    if (virarez_terminal_point_from_grid_ref(terminal_, &m.start, VIRAREZ_POINT_VIEWPORT, &a) !=
            VIRAREZ_SUCCESS ||
        virarez_terminal_point_from_grid_ref(terminal_, &m.end, VIRAREZ_POINT_VIEWPORT, &b) !=
            VIRAREZ_SUCCESS)
      continue;
    // A range may run backwards. Comparing row first and column second puts the earlier cell in a.
    if (std::make_pair(b.y, b.x) < std::make_pair(a.y, a.x)) std::swap(a, b);
    if (a.y >= rows_) continue;
    // A match over a line break becomes one span per row: with 80 columns, row 3 column 75 to row
    // 4 column 2 gives 75 to 79 on row 3 and 0 to 2 on row 4. The last row is held to the
    // viewport.
    for (std::uint32_t y = a.y; y <= std::min<std::uint32_t>(b.y, rows_ - 1u); ++y) {
      const std::uint16_t first = y == a.y ? a.x : 0;
      std::uint16_t last = y == b.y ? b.x : static_cast<std::uint16_t>(cols_ - 1);
      last = std::min<std::uint16_t>(last, static_cast<std::uint16_t>(cols_ - 1));
      if (first <= last && first < cols_)
        highlights_.push_back({static_cast<std::uint16_t>(y), first, last, is_current});
    }
  }
}

// Older matches are the engine's "next" ones, so the two directions look swapped here. False means
// no active search or no move.
bool Vt::search_next(bool older) {
  if (!search_ || !search_status_.active) return false;
  if (virarez_search_set(search_, older ? VIRAREZ_SEARCH_NEXT : VIRAREZ_SEARCH_PREVIOUS, nullptr) !=
      VIRAREZ_SUCCESS)
    return false;
  scroll_to_selected_match();
  force_redraw_ = true;
  // After the scroll, so the spans are worked out for the rows now on display.
  feed_search();
  return true;
}

void Vt::scroll_to_selected_match() {
  VirarezSelection current{};
  current.size = sizeof current;
  if (virarez_search_get(search_, VIRAREZ_SEARCH_SELECTED_MATCH, &current) != VIRAREZ_SUCCESS)
    return;
  VirarezPoint in_view{};
  if (virarez_terminal_point_from_grid_ref(terminal_, &current.start, VIRAREZ_POINT_VIEWPORT,
                                           &in_view) == VIRAREZ_SUCCESS)
    return;  // already on display
  VirarezPoint at{};
  if (virarez_terminal_point_from_grid_ref(terminal_, &current.start, VIRAREZ_POINT_SCREEN, &at) !=
      VIRAREZ_SUCCESS)
    return;
  // The match lands in the middle of the viewport.
  const std::int64_t row = std::max<std::int64_t>(std::int64_t(at.y) - rows_ / 2, 0);
  // With 24 rows, a match at screen row 500 scrolls to row 488; one at row 5 would give -7 and is
  // held to 0.
  virarez_terminal_scroll_viewport(terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_ROW, row});
}

// Ends the search but keeps the engine's object, so the next set_search_needle() need not make
// one. Marking it inactive first stops feed_search() and progress_search().
void Vt::close_search() {
  if (!search_) return;
  search_status_.active = false;
  if (virarez_search_set(search_, VIRAREZ_SEARCH_NEEDLE, nullptr) == VIRAREZ_SUCCESS) {
    search_status_ = {};
    highlights_.clear();
    force_redraw_ = true;
  }
}

namespace {
// The image's stamp, size and pixels as the engine holds them.
void read_image(const VirarezKittyGraphicsImage* image, ImagePlacement& p) {
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_STAMP, &p.stamp);
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_FORMAT, &p.format);
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_WIDTH, &p.image_width);
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_HEIGHT, &p.image_height);
  // The pointer and length of the engine's own pixels; nothing is copied here.
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_DATA, &p.data);
  virarez_kitty_graphics_image_get(image, VIRAREZ_KITTY_IMAGE_DATA_LEN, &p.data_len);
}
}  // namespace

// Lists the pictures to draw over the grid, lowest z first: placements with a position of their
// own, then those shown through placeholder cells.
std::vector<ImagePlacement> Vt::image_placements() {
  std::vector<ImagePlacement> out;
  VirarezKittyGraphics* graphics = nullptr;
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_IMAGE_STORAGE, &graphics) != VIRAREZ_SUCCESS ||
      !graphics)
    return out;
  // The iterator is made at the first use and kept for later frames; release() frees it.
  if (!placements_ &&
      virarez_kitty_graphics_placement_iterator_new(nullptr, &placements_) != VIRAREZ_SUCCESS) {
    placements_ = nullptr;
    return out;
  }
  if (virarez_kitty_graphics_get(graphics, VIRAREZ_KITTY_GRAPHICS_PLACEMENTS, placements_) !=
      VIRAREZ_SUCCESS)
    return out;
  // A program may place any number of images: a frame reads a bounded
  // number of them.
  for (std::size_t n = 0; n < max_placements && virarez_kitty_graphics_placement_vezu(placements_);
       ++n) {
    // Placements that are not visible still count towards the limit, as it bounds the work and not
    // only the result.
    VirarezKittyPlacementRenderInfo info{};
    info.size = sizeof info;
    if (virarez_kitty_graphics_placement_render_info(placements_, terminal_, &info) !=
            VIRAREZ_SUCCESS ||
        !info.visible)
      continue;
    ImagePlacement p;
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_IMAGE_ID,
                                         &p.image_id);
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_Z, &p.z);
    const VirarezKittyGraphicsImage* image = virarez_kitty_graphics_image(graphics, p.image_id);
    if (!image) continue;
    read_image(image, p);
    p.col = info.viewport_col;
    p.row = info.viewport_row;
    p.width = info.width;
    p.height = info.height;
    p.src_x = info.src_x;
    p.src_y = info.src_y;
    p.src_w = info.src_w;
    p.src_h = info.src_h;
    p.offset_x = info.offset_x;
    p.offset_y = info.offset_y;
    out.push_back(p);
  }
  // Only after the loop above, because it loads the same iterator again.
  add_virtual_placements(graphics, out);
  // Stable, so pictures with the same z keep the order in which they were collected.
  std::stable_sort(out.begin(), out.end(),
                   [](const ImagePlacement& a, const ImagePlacement& b) { return a.z < b.z; });
  return out;
}

namespace {
// Reads a number a program stored as a colour: red 1, green 2, blue 3 gives 0x010203, palette
// entry 42 gives 42, and no colour gives 0.
std::uint32_t color_id(const VirarezStyleColor& c) {
  if (c.tag == VIRAREZ_COLOR_RGB)
    return std::uint32_t(c.value.rgb.r) << 16 | std::uint32_t(c.value.rgb.g) << 8 | c.value.rgb.b;
  if (c.tag == VIRAREZ_COLOR_PALETTE) return c.value.palette;
  return 0;
}
}  // namespace

// Reads a viewport cell as a piece of an image, or gives nothing when its first code point is not
// the placeholder. The code points after it and two colours of the cell say which piece it is.
std::optional<tarv::app::terminal::placeholders::VirtualCell> Vt::placeholder_at(std::uint16_t x,
                                                                                 std::uint16_t y) {
  VirarezGridRef ref{};
  ref.size = sizeof ref;
  if (virarez_terminal_grid_ref(terminal_, VirarezPoint{VIRAREZ_POINT_VIEWPORT, x, y}, &ref) !=
      VIRAREZ_SUCCESS)
    return std::nullopt;
  // Four code points are tried first; a longer cell reports its length and is read again with that
  // much room.
  std::vector<std::uint32_t> buf(4);
  std::size_t len = 0;
  int rc = virarez_grid_ref_graphemes(&ref, buf.data(), buf.size(), &len);
  if (rc == VIRAREZ_OUT_OF_SPACE && len > buf.size()) {
    buf.resize(len);
    rc = virarez_grid_ref_graphemes(&ref, buf.data(), buf.size(), &len);
  }
  if (rc != VIRAREZ_SUCCESS || len == 0 || buf[0] != tarv::app::terminal::placeholders::placeholder)
    return std::nullopt;
  VirarezStyle style{};
  style.size = sizeof style;
  if (virarez_grid_ref_style(&ref, &style) != VIRAREZ_SUCCESS) return std::nullopt;
  const std::vector<char32_t> cps(buf.begin(),
                                  buf.begin() + std::ptrdiff_t(std::min(len, buf.size())));
  return tarv::app::terminal::placeholders::virtual_cell(cps, color_id(style.fg),
                                                         color_id(style.underline_color), x, y);
}

// Images a program shows through placeholder cells: the cells of each
// marked row form runs, and each run shows its part of the image.
void Vt::add_virtual_placements(VirarezKittyGraphics* graphics, std::vector<ImagePlacement>& out) {
  namespace ph = tarv::app::terminal::placeholders;
  std::vector<ph::VirtualPlacement> virtuals;
  if (virarez_kitty_graphics_get(graphics, VIRAREZ_KITTY_GRAPHICS_PLACEMENTS, placements_) !=
      VIRAREZ_SUCCESS)
    return;
  for (std::size_t n = 0; n < max_placements && virarez_kitty_graphics_placement_vezu(placements_);
       ++n) {
    bool is_virtual = false;
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_VIRTUAL, &is_virtual);
    if (!is_virtual) continue;
    ph::VirtualPlacement v;
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_IMAGE_ID,
                                         &v.image_id);
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_ID, &v.placement_id);
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_COLUMNS, &v.cols);
    virarez_kitty_graphics_placement_get(placements_, VIRAREZ_KITTY_PLACEMENT_ROWS, &v.rows);
    virtuals.push_back(v);
  }
  // Without a virtual placement no cell can show one, which spares the usual frame the scan of the
  // grid.
  if (virtuals.empty()) return;
  std::uint32_t width_px = 0, height_px = 0;
  virarez_terminal_get(terminal_, VIRAREZ_KEY_WIDTH_PX, &width_px);
  virarez_terminal_get(terminal_, VIRAREZ_KEY_HEIGHT_PX, &height_px);
  // Pixels per cell from the terminal's own size: 800 pixels over 80 columns give 10. It is at
  // least 1 even when the pixel size is unknown.
  const std::uint32_t cw = std::max<std::uint32_t>(width_px / std::max<std::uint16_t>(cols_, 1), 1);
  const std::uint32_t ch =
      std::max<std::uint32_t>(height_px / std::max<std::uint16_t>(rows_, 1), 1);
  std::vector<ImagePlacement> found;
  std::vector<std::optional<ph::VirtualCell>> cells(cols_);
  for (std::uint16_t y = 0; y < rows_; ++y) {
    VirarezGridRef ref{};
    ref.size = sizeof ref;
    VirarezRow row = 0;
    bool marked = false;
    // The mark on the row is asked for first, so rows without placeholders are skipped without
    // reading their cells.
    if (virarez_terminal_grid_ref(terminal_, VirarezPoint{VIRAREZ_POINT_VIEWPORT, 0, y}, &ref) !=
            VIRAREZ_SUCCESS ||
        virarez_grid_ref_row(&ref, &row) != VIRAREZ_SUCCESS ||
        virarez_row_get(row, VIRAREZ_ROW_PLACEHOLDER, &marked) != VIRAREZ_SUCCESS || !marked)
      continue;
    // Each column is overwritten, so nothing of an earlier row is left in the shared vector.
    for (std::uint16_t x = 0; x < cols_; ++x) cells[x] = placeholder_at(x, y);
    for (const auto& run : ph::runs(cells)) {
      const std::uint32_t id = run.image_id();
      // A run that names no placement takes the first one of its image; otherwise both numbers
      // must match.
      const auto v = std::find_if(virtuals.begin(), virtuals.end(), [&](const auto& p) {
        return p.image_id == id && (run.placement == 0 || p.placement_id == run.placement);
      });
      if (v == virtuals.end()) continue;
      const VirarezKittyGraphicsImage* image = virarez_kitty_graphics_image(graphics, id);
      if (!image) continue;
      // The image's size and stamp are needed to work out the geometry; the resulting placement
      // then gets the image's fields in its own right.
      ImagePlacement pixels;
      read_image(image, pixels);
      auto p = ph::geometry(run, *v, pixels.image_width, pixels.image_height, cw, ch, pixels.stamp);
      if (!p) continue;
      read_image(image, *p);
      // Joins this part to those already found in the rows above where they fit together, so a
      // tall picture need not be one placement per row.
      ph::merge_vertically(found, *p, ch);
    }
  }
  out.insert(out.end(), found.begin(), found.end());
}

bool Vt::has_selection() {
  VirarezSelection selection{};
  selection.size = sizeof selection;
  return virarez_terminal_get(terminal_, VIRAREZ_KEY_SELECTION, &selection) == VIRAREZ_SUCCESS;
}

std::optional<std::string> Vt::selection_text() {
  // No value means no selection or a failed copy; a selection that holds only trimmed blanks can
  // still give an empty string.
  if (!has_selection()) return std::nullopt;
  VirarezSelectionFormatOptions options{};
  options.size = sizeof options;
  options.format = VIRAREZ_FORMAT_PLAIN;
  // Lines the terminal wrapped are joined again, so a long command is copied without breaks at the
  // screen's edge.
  options.unwrap = true;
  options.trim = true;
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  if (virarez_terminal_selection_format_alloc(terminal_, nullptr, &options, &out, &len) !=
          VIRAREZ_SUCCESS ||
      !out)
    return std::nullopt;
  std::string text(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return text;
}

bool Vt::select_all() {
  VirarezSelection selection{};
  selection.size = sizeof selection;
  if (virarez_terminal_select_all(terminal_, &selection) != VIRAREZ_SUCCESS) return false;
  virarez_terminal_set(terminal_, VIRAREZ_OPT_SELECTION, &selection);
  force_redraw_ = true;
  return true;
}

bool Vt::mouse_tracking() {
  bool on = false;
  if (virarez_terminal_get(terminal_, VIRAREZ_KEY_MOUSE_TRACKING, &on) != VIRAREZ_SUCCESS)
    return false;
  return on;
}

std::string Vt::encode_mouse(MouseAction action, int button, std::uint16_t mods, float x, float y) {
  virarez_mouse_event_set_action(mouse_event_, static_cast<int>(action));
  // A button of 0 or less means none. It has to be cleared, as the event is reused and would keep
  // the button of the last call.
  if (button > 0)
    virarez_mouse_event_set_button(mouse_event_, button);
  else
    virarez_mouse_event_clear_button(mouse_event_);
  virarez_mouse_event_set_mods(mouse_event_, mods);
  virarez_mouse_event_set_position(mouse_event_, x, y);
  std::array<std::uint8_t, 64> buf{};
  std::size_t len = 0;
  if (virarez_mouse_encoder_encode(mouse_encoder_, mouse_event_, buf.data(), buf.size(), &len) !=
          VIRAREZ_SUCCESS ||
      len == 0)
    return {};
  return std::string(reinterpret_cast<const char*>(buf.data()), len);
}

// Bytes that tell the program of a mouse action, or an empty string when there is nothing to send.
// The encoder gets the program's current mouse modes and the grid's size before each report, as
// both can change at any time.
std::string Vt::mouse_report(MouseAction action, int button, std::uint16_t mods, float x, float y,
                             std::uint32_t cell_w, std::uint32_t cell_h, bool any_button_held) {
  virarez_mouse_encoder_setopt_from_terminal(mouse_encoder_, terminal_);
  VirarezMouseEncoderSize size{};
  size.size = sizeof size;
  // At least 1, so the encoder is never given a cell without a size. Cells of 10 by 20 on an 80 by
  // 24 grid give a screen of 800 by 480.
  size.cell_width = std::max<std::uint32_t>(cell_w, 1);
  size.cell_height = std::max<std::uint32_t>(cell_h, 1);
  size.screen_width = size.cell_width * cols_;
  size.screen_height = size.cell_height * rows_;
  virarez_mouse_encoder_setopt(mouse_encoder_, VIRAREZ_MOUSE_ENCODER_SIZE, &size);
  virarez_mouse_encoder_setopt(mouse_encoder_, VIRAREZ_MOUSE_ENCODER_ANY_BUTTON_HELD,
                               &any_button_held);
  std::string bytes = encode_mouse(action, button, mods, x, y);
  if (action == MouseAction::Motion) {
    // A program tracking every motion would otherwise get the same report
    // for every pixel the pointer moves inside a cell.
    if (bytes.empty() || bytes == last_motion_report_) return {};
    last_motion_report_ = bytes;
    return bytes;
  }
  // What a motion right here would send: the next motion that says only
  // that is not news.
  last_motion_report_ = bytes.empty()
                            ? std::string()
                            : encode_mouse(MouseAction::Motion,
                                           action == MouseAction::Release ? 0 : button, mods, x, y);
  return bytes;
}

void Vt::scroll_to_row(std::uint64_t row) {
  scroll_restore_.reset();
  virarez_terminal_scroll_viewport(
      terminal_, VirarezScrollViewport{VIRAREZ_SCROLL_ROW, static_cast<std::int64_t>(row)});
  force_redraw_ = true;
  feed_search();
}

void Vt::set_clipboard_allowed(bool allowed) {
  callbacks_->clipboard_allowed = allowed;
  // Withdrawing the permission also discards a text not yet collected, so it cannot be taken
  // later.
  if (!allowed) callbacks_->clipboard_text.reset();
}

std::optional<std::string> Vt::take_clipboard_text() {
  // Empties the slot as it reads it, so each accepted write is handed out once at most.
  return std::exchange(callbacks_->clipboard_text, std::nullopt);
}

}  // namespace tarv::app::vt
