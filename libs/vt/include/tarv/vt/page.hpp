#pragma once
// A page: a fixed block of rows of one width, whose cells live in one
// contiguous array, with the page-local style, hyperlink and grapheme
// stores those cells refer to. Pages are the unit of scrollback memory.
// A page wholly in the scrollback is packed (its cell array given up for a
// compact copy of its rows) and unpacked again when its cells are asked
// for; the cells read the same either way.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tarv/vt/cell.hpp"
#include "tarv/vt/hyperlink.hpp"
#include "tarv/vt/style.hpp"

namespace tarv::vt {

// Extra code points of grapheme clusters (private to the engine).
class GraphemeStore;
// The compact form of a packed page's rows (private to the engine).
class PackedRows;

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
  // Cells at and past this column are empty: kept by the page (cleared
  // rows have none, printing raises it, any other write sets the width),
  // so packing reads only the written part of a row.
  std::uint16_t written = 0;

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

// Rows packed one by one before they become a packed page's rows: kept
// by the page list from page to page, so steady output packs without
// growing buffers.
static_assert(sizeof(Row) == 8, "a page's row table is counted at 8 bytes a row");

struct PackScratch {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> offsets;
  std::size_t used = 0;
  // The page whose rows these are (by serial too: a page's address can be
  // reused).
  const void* page = nullptr;
  std::uint64_t serial = 0;
  void clear() {
    offsets.clear();
    used = 0;
    page = nullptr;
  }
  std::size_t rows() const { return offsets.size(); }
  std::size_t memory_bytes() const {
    return bytes.capacity() + offsets.capacity() * sizeof(std::uint32_t);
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
  // blocks can be reused between pages of different widths. The size is
  // the one snapshots and their byte limits count a standard page at. The
  // page the screen prints into is written in full before it is packed,
  // and the list keeps a spare block for the next one: both stay resident
  // in every copy of a printing terminal (the holder's, the service's, the
  // window's), about 0.8 MB each, until the output goes quiet and the
  // spare's memory is given back (`give_back`).
  static constexpr std::size_t kStandardBytes = 409600;
  static constexpr std::size_t kStandardCells = kStandardBytes / 8;
  static std::uint16_t standard_rows(std::uint16_t cols);

  // A cell block, owned by a page or waiting for reuse. A block given up by
  // a page carries that page's style set along, so the next page reuses its
  // memory too.
  // Cell memory comes zeroed from the kernel (blocks of `kMappedBytes` and
  // more are mapped for themselves) rather than being written with zeros:
  // a fresh block costs resident memory only for the rows a screen really
  // uses, which is most of an idle session's footprint. An all-zero Cell is
  // a blank cell.
  static constexpr std::size_t kMappedBytes = 32768;
  struct FreeCells {
    // 0: from calloc (no initialiser here: a default member initialiser
    // in a nested class keeps it from being default-constructible inside
    // its enclosing class; the unique_ptr value-initialises it).
    std::size_t mapped_bytes;
    void operator()(Cell* cells) const;
  };
  using Cells = std::unique_ptr<Cell[], FreeCells>;
  static Cells zeroed_cells(std::size_t count);

  struct CellBlock {
    Cells cells;
    std::size_t size = 0;
    std::optional<StyleSet> styles;
    // Every cell blank (its memory given back): a page taking the block
    // need not clear the rows it takes.
    bool blank = false;
  };
  // Gives a mapped block's memory back to the kernel while it waits for its
  // next page: its cells then read blank and cost nothing until written. A
  // spare block would otherwise keep a whole written page resident in
  // every copy of a terminal that has printed a page, long after the
  // output stopped.
  static void give_back(CellBlock& block);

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
  // What the page counts against a byte limit: its full cell array, packed
  // or not, so limits trim the same rows whatever is packed.
  std::size_t memory_bytes() const;
  // What it really holds now (cells or packed rows, row table, stores).
  std::size_t resident_bytes() const;

  // Packs row `y` ahead into `pending`, while it is still in the cache:
  // rows are taken in order from row 0 as they leave the active area.
  // Writing to a row taken already makes pack() pack the page afresh.
  void pack_row_ahead(std::uint16_t y, PackScratch& pending);
  // Packs the rows and gives up the cell block (for reuse by another
  // page); a no-op on a packed page. Uses the rows packed ahead in
  // `pending` when they are all there and unchanged, else packs them in
  // `scratch`. Any later access to the cells unpacks them again, so spans
  // into this page's cells must not be held across.
  CellBlock pack(PackScratch& pending, PackScratch& scratch);
  bool packed() const { return packed_ != nullptr; }

  Row& row(std::uint16_t y) { return rows_[y]; }
  const Row& row(std::uint16_t y) const { return rows_[y]; }
  std::span<Cell> cells(std::uint16_t y) {
    return {mutable_data(y) + rows_[y].cell_offset, capacity_.cols};
  }
  std::span<const Cell> cells(std::uint16_t y) const {
    return {data() + rows_[y].cell_offset, capacity_.cols};
  }
  // The row's cells for printing into [x0, x1) and nothing else: the one
  // writer that does not count as writing the whole row.
  Cell* print_cells(std::uint16_t y, std::uint16_t x1) {
    Cell* cells = mutable_cells(y) + rows_[y].cell_offset;
    rows_[y].written = std::max(rows_[y].written, x1);
    return cells;
  }
  // The row's cells without unpacking a packed page: the page's own cells
  // when it has them, else a copy made in `scratch`. For readers that walk
  // the whole scrollback (snapshots, search, text export).
  std::span<const Cell> read_cells(std::uint16_t y, std::vector<Cell>& scratch) const;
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
  void swap_rows(std::uint16_t a, std::uint16_t b) {
    mutable_cells(std::min(a, b));  // packed rows are kept by position
    std::swap(rows_[a], rows_[b]);
  }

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
  // The cell array, unpacking the rows (or allocating a blank array) first
  // when the page has none. Logically const: the cells read the same.
  Cell* data() const {
    if (!block_.cells) [[unlikely]]
      unpack();
    return block_.cells.get();
  }
  void unpack() const;
  // Where row `y`'s cells lie in the block, in rows.
  std::uint32_t row_slot(std::uint16_t y) const {
    return rows_[y].cell_offset / std::max<std::uint32_t>(capacity_.cols, 1);
  }
  // Row `y` up to its written extent.
  std::span<const Cell> written_cells(std::uint16_t y) const;
  // The same, for a change to row `y`: a row packed ahead is then stale,
  // and any of its cells may now be written.
  Cell* mutable_data(std::uint16_t y) {
    rows_[y].written = capacity_.cols;
    return mutable_cells(y);
  }
  Cell* mutable_cells(std::uint16_t y) {
    if (y < packed_ahead_) [[unlikely]]
      ahead_stale_ = true;
    return data();
  }

  PageCapacity capacity_;
  std::uint64_t serial_;
  std::uint16_t size_ = 0;
  std::size_t nominal_cells_ = 0;
  // The block's rows from this one on (by position in the block) hold the
  // zeros they came with: no row in use has had one of them.
  mutable std::uint32_t untouched_from_ = 0;
  mutable CellBlock block_;
  mutable std::unique_ptr<PackedRows> packed_;
  std::uint16_t packed_ahead_ = 0;  // rows 0.. of this page packed ahead
  bool ahead_stale_ = false;        // one of them changed since
  std::unique_ptr<Row[]> rows_;
  StyleSet styles_;
  HyperlinkSet hyperlinks_;
  // Held apart: few pages have clusters, and the store's type stays inside
  // the engine.
  std::unique_ptr<GraphemeStore> graphemes_;
};

}  // namespace tarv::vt
