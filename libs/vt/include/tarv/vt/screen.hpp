#pragma once
// One screen (primary or alternate): its rows (a PageList), its cursor and
// the per-screen state a snapshot records, and the editing operations the
// terminal maps control functions onto. The scrolling region belongs to
// the terminal and is passed to every operation that depends on it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarv/vt/cell.hpp"
#include "tarv/vt/hyperlink.hpp"
#include "tarv/vt/modes.hpp"
#include "tarv/vt/page_list.hpp"
#include "tarv/vt/style.hpp"

namespace tarv::vt {

// Inclusive scrolling region in active-area coordinates.
struct Region {
  std::uint16_t top = 0, bottom = 0, left = 0, right = 0;
  static Region full(std::uint16_t cols, std::uint16_t rows) {
    return {0, static_cast<std::uint16_t>(rows - 1), 0, static_cast<std::uint16_t>(cols - 1)};
  }
  friend bool operator==(const Region&, const Region&) = default;
};

struct CharsetState {
  std::array<Charset, 4> g{Charset::Ascii, Charset::Ascii, Charset::Ascii, Charset::Ascii};
  CharsetSlot gl = CharsetSlot::G0;
  CharsetSlot gr = CharsetSlot::G2;
  std::optional<CharsetSlot> single_shift;  // SS2/SS3 pending for the next character
  friend bool operator==(const CharsetState&, const CharsetState&) = default;
};

struct Cursor {
  std::uint16_t x = 0, y = 0;
  bool pending_wrap = false;  // the next printed character first wraps
  CursorShape shape = CursorShape::Block;
  Style pen;             // style of printed characters
  bool protect = false;  // printed cells get the protected bit (DECSCA / SPA)
  SemanticContent semantic = SemanticContent::Output;
  bool prompt_input_on_wrap = false;   // OSC 133: a wrap continues shell input
  std::optional<Hyperlink> hyperlink;  // OSC 8 link being printed
};

// DECSC state.
struct SavedCursor {
  std::uint16_t x = 0, y = 0;
  Style pen;
  bool pending_wrap = false;
  bool protect = false;
  bool origin = false;  // origin mode, which DECSC saves too
  CharsetState charsets;
  friend bool operator==(const SavedCursor&, const SavedCursor&) = default;
};

enum class EraseDisplay : std::uint8_t { Below = 0, Above = 1, All = 2, Scrollback = 3 };
enum class EraseLine : std::uint8_t { Right = 0, Left = 1, All = 2 };

// Behaviour switches of printing, taken from the terminal's modes.
struct PrintModes {
  bool autowrap = true;
  bool insert = false;
};

class Screen {
 public:
  Screen(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits = {});

  std::uint16_t cols() const { return pages_.cols(); }
  std::uint16_t rows() const { return pages_.rows(); }
  Region full_region() const { return Region::full(cols(), rows()); }

  // --- per-screen state -------------------------------------------------
  Cursor& cursor() { return cursor_; }
  const Cursor& cursor() const { return cursor_; }
  CharsetState& charsets() { return charsets_; }
  const CharsetState& charsets() const { return charsets_; }
  ProtectionMode protection_mode() const { return protection_mode_; }
  void set_protection_mode(ProtectionMode m) { protection_mode_ = m; }
  std::array<std::uint8_t, 8>& keyboard_stack() { return keyboard_stack_; }
  const std::array<std::uint8_t, 8>& keyboard_stack() const { return keyboard_stack_; }
  std::uint8_t keyboard_index() const { return keyboard_index_; }
  void set_keyboard_index(std::uint8_t i) { keyboard_index_ = static_cast<std::uint8_t>(i & 7u); }
  std::uint8_t keyboard_flags() const { return keyboard_stack_[keyboard_index_]; }
  std::optional<SavedCursor>& saved_cursor() { return saved_; }
  const std::optional<SavedCursor>& saved_cursor() const { return saved_; }

  void set_pen(const Style& style);  // SGR result
  // Starts (or with nullopt ends) the OSC 8 link of printed cells. A link
  // without explicit id and with implicit_id 0 gets the next implicit number.
  void set_hyperlink(std::optional<Hyperlink> link);
  // The number the next implicit link gets (kept across a save and restore
  // so restored links and new ones stay apart).
  std::uint32_t next_implicit_hyperlink() const { return next_implicit_link_; }
  void set_next_implicit_hyperlink(std::uint32_t n) { next_implicit_link_ = n == 0 ? 1 : n; }
  // Page-local ids of the pen and link in the page of the cursor's row
  // (0 when default / none / not present in that page).
  StyleId cursor_style_id() const;
  HyperlinkId cursor_hyperlink_id() const;

  // Moves the cursor (clamped to the screen), clearing pending wrap.
  void move_to(std::uint16_t x, std::uint16_t y);

  // --- printing ---------------------------------------------------------
  // Prints one code point of width 1 or 2 at the cursor.
  void print(char32_t cp, int width, const Region& region, PrintModes modes);
  // Prints a run of printable ASCII (0x20..0x7E) in one go.
  void print_ascii(std::string_view text, const Region& region, PrintModes modes);
  // Prints a run in one go: entries below U+0080 are printable ASCII, one
  // cell each; all others are width 2. The same cells as print() for each,
  // with one edge check and one style lookup per row.
  void print_wide_run(const char32_t* cps, std::size_t count, const Region& region,
                      PrintModes modes);
  // Adds `cp` to the grapheme cluster of the last printed cell (the one
  // left of the cursor, or under it with pending wrap). With `widen`, the
  // cluster becomes double width (emoji presentation). False when there is
  // no such cell.
  bool append_to_previous(char32_t cp, bool widen, const Region& region, PrintModes modes);

  // --- cursor movement helpers -----------------------------------------
  void carriage_return(const Region& region);
  void line_feed(const Region& region) { index(region); }
  void index(const Region& region);          // IND / LF: down, scrolling at the region bottom
  void reverse_index(const Region& region);  // RI: up, scrolling down at the region top

  // --- editing ----------------------------------------------------------
  void erase_display(EraseDisplay mode, bool selective);
  void erase_line(EraseLine mode, bool selective);
  void erase_chars(std::uint16_t n);                         // ECH
  void insert_chars(std::uint16_t n, const Region& region);  // ICH
  void delete_chars(std::uint16_t n, const Region& region);  // DCH
  void insert_lines(std::uint16_t n, const Region& region);  // IL
  void delete_lines(std::uint16_t n, const Region& region);  // DL
  // Scrolls the region. Scrolling up a region that is full width and starts
  // at the top row moves rows into the scrollback; otherwise they are lost.
  void scroll_up(std::uint16_t n, const Region& region);
  void scroll_down(std::uint16_t n, const Region& region);
  // Ends the soft wraps across every row boundary from above `top` to below
  // `bottom`, for edits that move text sideways (column insert/delete).
  void unwrap_rows(std::uint16_t top, std::uint16_t bottom);
  void fill(char32_t cp);  // DECALN: every cell, default style
  void clear();            // all active cells blank, cursor home
  void clear_history() { pages_.clear_history(); }

  // --- size and scrollback ---------------------------------------------
  // Changes the size; with `reflow`, soft-wrapped lines are rewrapped to the
  // new width and the cursor stays on its content. `tracked` holds row
  // numbers (from the top of the kept scrollback) that follow their rows
  // (UINT64_MAX afterwards for a row that is gone); images are anchored so.
  void resize(std::uint16_t cols, std::uint16_t rows, bool reflow,
              std::span<std::uint64_t> tracked = {});
  void set_scrollback_limits(const ScrollbackLimits& limits) { pages_.set_limits(limits); }
  // Replaces every row with a restored list of the same size.
  void restore_pages(PageList pages);

  // --- access for formatters, the view and snapshots -------------------
  const PageList& pages() const { return pages_; }
  PageList& pages() { return pages_; }
  RowRef active_row(std::uint16_t y) const { return pages_.active(y); }
  std::uint64_t history_rows() const { return pages_.history_rows(); }
  std::uint64_t total_rows() const { return pages_.total_rows(); }
  // Text of one cell as UTF-32 (base code point plus grapheme extras; empty
  // for blank and spacer cells).
  std::u32string cell_text(RowRef row, std::uint16_t x) const;
  // The cell's style; a background-only cell reports its colour as background.
  Style cell_style(RowRef row, std::uint16_t x) const;
  const Hyperlink* cell_hyperlink(RowRef row, std::uint16_t x) const;

  // Every row is marked dirty after operations that move all content.
  bool all_dirty() const { return all_dirty_; }
  void mark_all_dirty() { all_dirty_ = true; }
  void clear_dirty();

  // Last id the pen / link got in a page. Not a reference: checked against
  // the page's set before use, since the id may have been freed and reused.
  struct Cached {
    std::uint64_t page_serial = 0;
    std::uint16_t id = 0;
  };
  // The id the pen last got, for a caller that keeps it with that pen and
  // offers it back when it sets the pen again. An offered id is checked
  // like the screen's own (a live id of an equal style in the page being
  // printed to, which is the only id that style can have there), so a stale
  // one costs only the check.
  Cached pen_hint() const { return pen_cache_; }
  void offer_pen_hint(const Cached& hint) { pen_cache_ = hint; }

 private:
  StyleId acquire_pen(Page& page, std::uint32_t n);
  HyperlinkId acquire_link(Page& page, std::uint32_t n);
  Cell printed_cell(Page& page, std::uint32_t n);  // style/link/flags, refs for n cells
  void wrap_line(const Region& region);
  std::uint16_t right_edge(const Region& region) const;
  Cell erase_blank() const;  // blank cell with the pen's background (no references)
  void erase_cells(RowRef r, std::uint16_t x0, std::uint16_t x1, bool selective);
  // Every print passes here, and almost never is there a wide character to
  // cut: the check stays inline, the repair does not.
  void fix_wide_edges(RowRef r, std::uint16_t x0, std::uint16_t x1) {
    if (x0 >= x1) return;
    if (x1 <= cols()) {
      // Read as const: a read is not a write to the row.
      const Cell* cells = std::as_const(*r.page).cells(r.y).data();
      if (cells[x0].wide() != Wide::SpacerTail && cells[x1 - 1].wide() != Wide::Wide) return;
    }
    fix_wide_edges_slow(r, x0, x1);
  }
  void fix_wide_edges_slow(RowRef r, std::uint16_t x0, std::uint16_t x1);
  void copy_row(RowRef dst, RowRef src, std::uint16_t left, std::uint16_t right);
  void blank_row(RowRef r, std::uint16_t left, std::uint16_t right);
  // Ends the soft wrap between rows y-1 and y (the last scrollback row when y is 0).
  void split_rows(std::uint16_t y);
  void rotate_rows(std::uint16_t top, std::uint16_t bottom, std::uint16_t left, std::uint16_t right,
                   int n);
  bool full_width(const Region& region) const {
    return region.left == 0 && region.right == cols() - 1;
  }
  void reflow(std::uint16_t cols, std::uint16_t rows, std::span<std::uint64_t> tracked);
  void resize_cols_plain(std::uint16_t cols);
  void resize_rows(std::uint16_t rows);

  PageList pages_;
  Cursor cursor_;
  CharsetState charsets_;
  ProtectionMode protection_mode_ = ProtectionMode::Off;
  std::array<std::uint8_t, 8> keyboard_stack_{};
  std::uint8_t keyboard_index_ = 0;
  std::optional<SavedCursor> saved_;
  bool all_dirty_ = true;
  Cached pen_cache_, link_cache_;
  std::uint32_t next_implicit_link_ = 1;
};

}  // namespace tarv::vt
