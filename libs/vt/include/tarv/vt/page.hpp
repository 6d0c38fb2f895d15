#pragma once
// A page: a fixed block of rows of one width, whose cells live in one
// contiguous array, with the page-local style, hyperlink and grapheme
// stores those cells refer to. Pages are the unit of scrollback memory.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "tarv/vt/cell.hpp"
#include "tarv/vt/hyperlink.hpp"
#include "tarv/vt/style.hpp"

namespace tarv::vt {

// Extra code points of grapheme clusters (private to the engine).
class GraphemeStore;

// Row flag bits. Bits 0-3 are stored as-is in snapshots; the rest are
// bookkeeping recomputed from the cells.
namespace row_flag {
inline constexpr std::uint16_t Wrap = 1u << 0;              // soft-wraps into the next row
inline constexpr std::uint16_t WrapContinuation = 1u << 1;  // continues the previous row
inline constexpr unsigned PromptShift = 2;
inline constexpr std::uint16_t PromptMask = 3u << PromptShift;
inline constexpr std::uint16_t Grapheme = 1u << 4;     // some cell has grapheme data
inline constexpr std::uint16_t Styled = 1u << 5;       // some cell has a non-default style
inline constexpr std::uint16_t Hyperlinked = 1u << 6;  // some cell has a hyperlink
inline constexpr std::uint16_t Placeholder = 1u << 7;  // some cell holds U+10EEEE
inline constexpr std::uint16_t Dirty = 1u << 8;        // changed since the view last looked
}  // namespace row_flag

// A row's prompt mark (OSC 133).
enum class PromptMark : std::uint8_t { None = 0, Prompt = 1, Continuation = 2 };

struct Row {
  std::uint32_t cell_offset = 0;  // index of the row's first cell in the page's array
  std::uint16_t flags = 0;

  bool has(std::uint16_t f) const { return (flags & f) != 0; }
  void set(std::uint16_t f, bool on) { flags = on ? (flags | f) : (flags & ~f); }
  bool wrap() const { return has(row_flag::Wrap); }
  bool wrap_continuation() const { return has(row_flag::WrapContinuation); }
  bool dirty() const { return has(row_flag::Dirty); }
  PromptMark prompt() const {
    return static_cast<PromptMark>((flags & row_flag::PromptMask) >> row_flag::PromptShift);
  }
  void set_prompt(PromptMark m) {
    flags = static_cast<std::uint16_t>((flags & ~row_flag::PromptMask) |
                                       (static_cast<unsigned>(m) << row_flag::PromptShift));
  }
};

struct PageCapacity {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::uint16_t styles = 128;
  std::uint16_t hyperlinks = 16;
  std::uint32_t grapheme_bytes = 1024;
  std::uint32_t string_bytes = 4096;
  friend bool operator==(const PageCapacity&, const PageCapacity&) = default;
};

class Page {
 public:
  // Cell memory of an ordinary page. Every standard page has a cell block of
  // this size whatever its width (the row count follows from the width), so
  // blocks can be reused between pages of different widths.
  static constexpr std::size_t kStandardBytes = 409600;
  static constexpr std::size_t kStandardCells = kStandardBytes / 8;
  static std::uint16_t standard_rows(std::uint16_t cols);

  // A cell block, owned by a page or waiting for reuse. A block given up by
  // a page carries that page's style set along, so the next page reuses its
  // memory too.
  // Cell memory comes zeroed from the kernel (calloc above malloc's mmap
  // threshold) rather than being written with zeros: a fresh standard block
  // of 400 KB costs resident memory only for the rows a screen really uses,
  // which is most of an idle session's footprint. An all-zero Cell is a
  // blank cell.
  struct FreeCells {
    void operator()(Cell* cells) const { std::free(cells); }
  };
  using Cells = std::unique_ptr<Cell[], FreeCells>;
  static Cells zeroed_cells(std::size_t count);

  struct CellBlock {
    Cells cells;
    std::size_t size = 0;
    std::optional<StyleSet> styles;
  };

  // With `block` large enough, the page takes it over (clearing it) instead
  // of allocating.
  Page(const PageCapacity& capacity, std::uint64_t serial);
  Page(const PageCapacity& capacity, std::uint64_t serial, CellBlock block);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  std::uint16_t cols() const { return capacity_.cols; }
  std::uint16_t size() const { return size_; }  // rows in use
  std::uint16_t row_capacity() const { return capacity_.rows; }
  bool full() const { return size_ == capacity_.rows; }
  // Takes the next unused row (cleared here: unused rows hold stale cells);
  // the page must not be full.
  std::uint16_t append_row();
  // Gives up rows from the end, clearing them.
  void truncate(std::uint16_t rows);

  // Empties the page for reuse under a new serial, keeping its memory.
  void reset(std::uint64_t serial);
  // Gives up the cell block (the page is unusable afterwards).
  CellBlock take_cells() {
    block_.styles.emplace(std::move(styles_));
    return std::move(block_);
  }

  const PageCapacity& capacity() const { return capacity_; }
  PageCapacity current_capacity() const;  // with the stores' current capacities
  std::uint64_t serial() const { return serial_; }
  std::size_t memory_bytes() const;

  Row& row(std::uint16_t y) { return rows_[y]; }
  const Row& row(std::uint16_t y) const { return rows_[y]; }
  std::span<Cell> cells(std::uint16_t y) {
    return {block_.cells.get() + rows_[y].cell_offset, capacity_.cols};
  }
  std::span<const Cell> cells(std::uint16_t y) const {
    return {block_.cells.get() + rows_[y].cell_offset, capacity_.cols};
  }
  std::uint32_t cell_index(std::uint16_t y, std::uint16_t x) const {
    return rows_[y].cell_offset + x;
  }

  StyleSet& styles() { return styles_; }
  const StyleSet& styles() const { return styles_; }
  HyperlinkSet& hyperlinks() { return hyperlinks_; }
  const HyperlinkSet& hyperlinks() const { return hyperlinks_; }
  GraphemeStore& graphemes() { return *graphemes_; }
  const GraphemeStore& graphemes() const { return *graphemes_; }

  // Extra code points of the cell's cluster (empty for a plain cell).
  std::span<const char32_t> grapheme(std::uint16_t y, std::uint16_t x) const;
  bool append_grapheme(std::uint16_t y, std::uint16_t x, char32_t cp);

  // Puts `value` into cell (y, x), releasing what the old cell held. The
  // caller has already taken the references `value` carries (style,
  // hyperlink) in this page.
  void set_cell(std::uint16_t y, std::uint16_t x, Cell value);
  // Empties cells [x0, x1) of row y, releasing their references; `blank`
  // (style and nothing else, references already taken n = x1 - x0 times)
  // is written instead.
  void clear_cells(std::uint16_t y, std::uint16_t x0, std::uint16_t x1, Cell blank = {});
  // Releases what one cell holds without changing it.
  void release_cell(std::uint16_t y, std::uint16_t x);
  // The same for cells [x0, x1) of row y.
  void release_cells(std::uint16_t y, std::uint16_t x0, std::uint16_t x1);
  // Moves cells within one row (memmove semantics, graphemes follow); the
  // source range keeps its old values so the caller must overwrite it.
  void move_cells(std::uint16_t y, std::uint16_t dst_x, std::uint16_t src_x, std::uint16_t n);
  // Swaps two rows of this page in O(1): only their cell offsets and flags move.
  void swap_rows(std::uint16_t a, std::uint16_t b) { std::swap(rows_[a], rows_[b]); }

  // Copies cell (sy, sx) of `src` into (y, x) of this page, re-adding its
  // style, hyperlink and grapheme here (src may be this page). Returns false
  // when this page's stores are full and the cell lost something.
  bool copy_cell_from(const Page& src, std::uint16_t sy, std::uint16_t sx, std::uint16_t y,
                      std::uint16_t x);
  // Copies `n` cells of a row of `src` into a row here, starting at the given columns.
  void copy_row_from(const Page& src, std::uint16_t sy, std::uint16_t sx, std::uint16_t y,
                     std::uint16_t x, std::uint16_t n);

  // Recomputes the Styled/Hyperlinked/Grapheme bits of a row from its cells.
  void refresh_row_flags(std::uint16_t y);

 private:
  PageCapacity capacity_;
  std::uint64_t serial_;
  std::uint16_t size_ = 0;
  CellBlock block_;
  std::unique_ptr<Row[]> rows_;
  StyleSet styles_;
  HyperlinkSet hyperlinks_;
  // Held apart: few pages have clusters, and the store's type stays inside
  // the engine.
  std::unique_ptr<GraphemeStore> graphemes_;
};

}  // namespace tarv::vt
