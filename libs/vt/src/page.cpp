#include "tarv/vt/page.hpp"

#include "grapheme_store.hpp"
#include "packed_rows.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace tarv::vt {

std::uint16_t Page::standard_rows(std::uint16_t cols) {
  // The row table counts against the budget too.
  const std::size_t per_row =
      std::size_t(std::max<std::uint16_t>(cols, 1)) * sizeof(Cell) + sizeof(Row);
  return static_cast<std::uint16_t>(std::clamp<std::size_t>(kStandardBytes / per_row, 1, 65535));
}

static_assert(std::is_trivially_copyable_v<Cell> && std::is_trivially_destructible_v<Cell>,
              "cells live in calloc'd memory");

Page::Cells Page::zeroed_cells(std::size_t count) {
  const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(Cell);
  if (bytes < kMappedBytes) {
    void* memory = std::calloc(std::max<std::size_t>(count, 1), sizeof(Cell));
    if (!memory) throw std::bad_alloc();
    return Cells(static_cast<Cell*>(memory));
  }
  // Not from malloc: a block of the heap reused after another page had it
  // would be cleared in full (and so made resident) by calloc, and a block
  // freed into the heap may stay resident there.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return Cells(static_cast<Cell*>(memory), FreeCells{bytes});
}

void Page::give_back(CellBlock& block) {
  const std::size_t bytes = block.cells.get_deleter().mapped_bytes;
  if (!block.cells || bytes == 0) return;
  // Private anonymous memory reads as zeros after this, page by page as
  // it is touched again.
  if (::madvise(block.cells.get(), bytes, MADV_DONTNEED) == 0) block.blank = true;
}

void Page::FreeCells::operator()(Cell* cells) const {
  if (mapped_bytes == 0)
    std::free(cells);
  else
    ::munmap(cells, mapped_bytes);
}

namespace {
bool reusable(const Page::CellBlock& block, std::size_t cells) {
  return block.cells && block.size >= cells;
}
Page::CellBlock cell_block(std::size_t cells, Page::CellBlock reuse) {
  // A reused block is not wiped here: append_row clears each row as it is
  // taken, while the row is about to be written anyway (cache-hot).
  if (reusable(reuse, cells)) return reuse;
  // Blocks of standard size are interchangeable; smaller requests get one too.
  const std::size_t size = std::max(cells, Page::kStandardCells);
  return {Page::zeroed_cells(size), size, std::move(reuse.styles)};
}
StyleSet style_set(Page::CellBlock& block, std::uint16_t capacity) {
  if (!block.styles) return StyleSet(capacity);
  StyleSet set = std::move(*block.styles);
  block.styles.reset();
  set.clear(capacity);
  return set;
}
}  // namespace

Page::Page(const PageCapacity& capacity, std::uint64_t serial)
    : Page(capacity, serial, CellBlock{}) {}

Page::Page(const PageCapacity& capacity, std::uint64_t serial, CellBlock block)
    : capacity_(capacity),
      serial_(serial),
      nominal_cells_(std::max(std::size_t(capacity.rows) * capacity.cols, kStandardCells)),
      untouched_from_(reusable(block, std::size_t(capacity.rows) * capacity.cols) && !block.blank
                          ? capacity.rows
                          : 0),
      block_(cell_block(std::size_t(capacity.rows) * capacity.cols, std::move(block))),
      rows_(new Row[capacity.rows]()),
      styles_(style_set(block_, capacity.styles)),
      hyperlinks_(capacity.hyperlinks, capacity.string_bytes),
      graphemes_(std::make_unique<GraphemeStore>(capacity.grapheme_bytes)) {
  for (std::uint32_t y = 0; y < capacity.rows; ++y) rows_[y].cell_offset = y * capacity.cols;
  // From here on the page writes it.
  block_.blank = false;
}

Page::~Page() = default;

void Page::reset(std::uint64_t serial) {
  serial_ = serial;
  size_ = 0;
  packed_.reset();
  packed_ahead_ = 0;
  ahead_stale_ = false;
  for (std::uint32_t y = 0; y < capacity_.rows; ++y) rows_[y] = Row{y * capacity_.cols, 0};
  styles_.clear(capacity_.styles);
  hyperlinks_ = HyperlinkSet(capacity_.hyperlinks, capacity_.string_bytes);
  *graphemes_ = GraphemeStore(capacity_.grapheme_bytes);
}

std::size_t Page::memory_bytes() const {
  return nominal_cells_ * sizeof(Cell) + std::size_t(capacity_.rows) * sizeof(Row);
}

std::size_t Page::resident_bytes() const {
  return block_.size * sizeof(Cell) + (packed_ ? packed_->memory_bytes() : 0) +
         std::size_t(capacity_.rows) * sizeof(Row) + graphemes_->used_bytes();
}

void Page::pack_row_ahead(std::uint16_t y, PackScratch& pending) {
  if (!block_.cells) return;
  if (y == 0) {
    pending.clear();
    pending.page = this;
    pending.serial = serial_;
    packed_ahead_ = 0;
    ahead_stale_ = false;
  }
  if (pending.page != this || pending.serial != serial_ || y != packed_ahead_ || ahead_stale_)
    return;
  PackedRows::add(pending, written_cells(y));
  ++packed_ahead_;
}

std::span<const Cell> Page::written_cells(std::uint16_t y) const {
  // The rest are empty, and packing leaves empty tails out anyway.
  return cells(y).first(std::min(rows_[y].written, capacity_.cols));
}

Page::CellBlock Page::pack(PackScratch& pending, PackScratch& scratch) {
  if (!block_.cells) return {};
  if (pending.page == this && pending.serial == serial_ && !ahead_stale_ &&
      packed_ahead_ == size_ && pending.rows() == size_) {
    packed_ = PackedRows::finish(pending);
  } else {
    scratch.clear();
    for (std::uint16_t y = 0; y < size_; ++y) PackedRows::add(scratch, written_cells(y));
    packed_ = PackedRows::finish(scratch);
  }
  if (pending.page == this) pending.clear();
  packed_ahead_ = 0;
  ahead_stale_ = false;
  CellBlock block;
  block.cells = std::move(block_.cells);
  block.size = std::exchange(block_.size, 0);
  return block;
}

void Page::unpack() const {
  // A fresh zeroed array: rows past the used ones must read blank.
  block_.cells = zeroed_cells(nominal_cells_);
  block_.size = nominal_cells_;
  // Only the rows in use are written below; the others keep the zeros.
  untouched_from_ = 0;
  for (std::uint16_t y = 0; y < size_; ++y)
    untouched_from_ = std::max(untouched_from_, row_slot(y) + 1);
  if (!packed_) return;
  Cell* base = block_.cells.get();
  for (std::uint16_t y = 0; y < size_ && y < packed_->row_count(); ++y)
    packed_->unpack(y, {base + rows_[y].cell_offset, capacity_.cols});
  packed_.reset();
}

std::span<const Cell> Page::read_cells(std::uint16_t y, std::vector<Cell>& scratch) const {
  if (block_.cells) return cells(y);
  scratch.resize(capacity_.cols);
  if (packed_ && y < packed_->row_count()) {
    packed_->unpack(y, scratch);
  } else {
    std::fill(scratch.begin(), scratch.end(), Cell{});
  }
  return scratch;
}

PageCapacity Page::current_capacity() const {
  PageCapacity c = capacity_;
  c.styles = styles_.capacity();
  c.hyperlinks = hyperlinks_.capacity();
  c.string_bytes = hyperlinks_.string_capacity();
  c.grapheme_bytes = graphemes_->capacity();
  return c;
}

std::uint16_t Page::append_row() {
  const std::uint16_t y = size_++;
  rows_[y].flags = row_flag::Dirty;
  Cell* cells = mutable_data(y) + rows_[y].cell_offset;
  // A row of the block nothing has written since it came zeroed is blank
  // already: writing zeros over it would only make its memory resident (a
  // screen's rows no output reached stay free that way).
  const std::uint32_t slot = row_slot(y);
  if (slot < untouched_from_)
    std::fill(cells, cells + capacity_.cols, Cell{});
  else
    untouched_from_ = slot + 1;
  rows_[y].written = 0;
  return y;
}

void Page::truncate(std::uint16_t rows) {
  while (size_ > rows) {
    --size_;
    clear_cells(size_, 0, capacity_.cols);
    rows_[size_].flags = 0;
  }
}

std::span<const char32_t> Page::grapheme(std::uint16_t y, std::uint16_t x) const {
  // Only cluster cells have entries: a packed page answers from its store
  // rather than unpacking to look at the cell.
  if (!block_.cells) return graphemes_->get(cell_index(y, x));
  if (!cells(y)[x].has_grapheme()) return {};
  return graphemes_->get(cell_index(y, x));
}

bool Page::append_grapheme(std::uint16_t y, std::uint16_t x, char32_t cp) {
  Cell& c = cells(y)[x];
  if (c.codepoint() == 0) return false;
  if (!graphemes_->append(cell_index(y, x), cp)) return false;
  c.set_kind(ContentKind::Grapheme);
  rows_[y].set(row_flag::Grapheme | row_flag::Dirty, true);
  return true;
}

void Page::release_cell(std::uint16_t y, std::uint16_t x) {
  const Cell c = cells(y)[x];
  if (c.style() != 0) styles_.release(c.style());
  if (c.hyperlink() != 0) hyperlinks_.release(c.hyperlink());
  if (c.has_grapheme()) graphemes_->remove(cell_index(y, x));
}

void Page::release_cells(std::uint16_t y, std::uint16_t x0, std::uint16_t x1) {
  if (x0 >= x1) return;
  const Cell* row = data() + rows_[y].cell_offset;
  // Output mostly lands on blank cells: one cheap pass finds there is
  // nothing to release.
  std::uint64_t any = 0;
  for (std::uint16_t x = x0; x < x1; ++x) any |= row[x].raw;
  if (any == 0) return;
  // One reference per cell, blank and default-style cells included (id 0
  // is a harmless sink): styles change every few cells in busy output, and
  // a test for "same style as the last cell" mispredicts far more often
  // than the plain decrement costs. Ids reach zero in cell order, as
  // releasing cell by cell does.
  if (any & (std::uint64_t{0xFFFF} << Cell::kStyleShift))
    styles_.release_each(x1 - x0, [&](std::size_t i) { return row[x0 + i].style(); });
  // Links and grapheme data: some link id, or kind bit 0 (set for grapheme
  // cells, and for direct-colour backgrounds).
  if ((any >> Cell::kHyperlinkShift) == 0 && !(any & 1u)) return;
  for (std::uint16_t x = x0; x < x1; ++x) {
    const Cell c = row[x];
    if (c.hyperlink() != 0) hyperlinks_.release(c.hyperlink());
    if (c.has_grapheme()) graphemes_->remove(cell_index(y, x));
  }
}

void Page::set_cell(std::uint16_t y, std::uint16_t x, Cell value) {
  Cell& c = cells(y)[x];
  if (c.raw != 0) release_cell(y, x);
  c = value;
  Row& r = rows_[y];
  r.flags |= row_flag::Dirty;
  if (value.style() != 0) r.flags |= row_flag::Styled;
  if (value.hyperlink() != 0) r.flags |= row_flag::Hyperlinked;
  if (value.codepoint() == 0x10EEEE) r.flags |= row_flag::Placeholder;
}

void Page::clear_cells(std::uint16_t y, std::uint16_t x0, std::uint16_t x1, Cell blank) {
  if (x0 >= x1) return;
  Row& r = rows_[y];
  Cell* row = mutable_data(y) + r.cell_offset;
  if (r.flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme))
    release_cells(y, x0, x1);
  std::fill(row + x0, row + x1, blank);
  r.flags |= row_flag::Dirty;
  if (x0 == 0 && x1 == capacity_.cols) {
    // A whole row cleared: its bookkeeping bits start over, so later writes
    // to it take the fast paths again.
    r.flags &= static_cast<std::uint16_t>(
        ~(row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme | row_flag::Placeholder));
  }
  if (blank.style() != 0) r.flags |= row_flag::Styled;
}

void Page::move_cells(std::uint16_t y, std::uint16_t dst_x, std::uint16_t src_x, std::uint16_t n) {
  if (n == 0 || dst_x == src_x) return;
  Cell* row = cells(y).data();
  // Cells the move overwrites that are not themselves moved lose their references.
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::uint16_t d = dst_x + i;
    if (d < src_x || d >= src_x + n) {
      if (row[d].raw != 0) release_cell(y, d);
      row[d].raw = 0;
    }
  }
  const bool graphemes = rows_[y].has(row_flag::Grapheme);
  auto move_grapheme = [&](std::uint16_t i) {
    if (graphemes && row[src_x + i].has_grapheme())
      graphemes_->move(cell_index(y, src_x + i), cell_index(y, dst_x + i));
  };
  if (dst_x < src_x) {
    for (std::uint16_t i = 0; i < n; ++i) move_grapheme(i);
  } else {
    for (std::uint16_t i = n; i-- > 0;) move_grapheme(i);
  }
  std::memmove(row + dst_x, row + src_x, n * sizeof(Cell));
  // The vacated part of the source range now holds stale copies: empty it
  // without releasing (the references moved with the cells).
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::uint16_t s = src_x + i;
    if (s < dst_x || s >= dst_x + n) row[s].raw = 0;
  }
  rows_[y].flags |= row_flag::Dirty;
}

bool Page::copy_cell_from(const Page& src, std::uint16_t sy, std::uint16_t sx, std::uint16_t y,
                          std::uint16_t x) {
  if (&src == this && src.cell_index(sy, sx) == cell_index(y, x)) return true;
  Cell value = src.cells(sy)[sx];
  bool complete = true;
  if (value.style() != 0) {
    if (&src == this) {
      styles_.add_ref(value.style());
    } else {
      auto id = styles_.add(src.styles().get(value.style()));
      if (!id) complete = false;
      value.set_style(id.value_or(0));
    }
  }
  if (value.hyperlink() != 0) {
    if (&src == this) {
      hyperlinks_.add_ref(value.hyperlink());
    } else {
      const Hyperlink* link = src.hyperlinks().get(value.hyperlink());
      auto id = link ? hyperlinks_.add(*link) : std::nullopt;
      if (!id) complete = false;
      value.set_hyperlink(id.value_or(0));
    }
  }
  // Copy the extras before set_cell releases anything: src may be this row.
  std::u32string extras;
  if (value.has_grapheme()) {
    auto g = src.grapheme(sy, sx);
    extras.assign(g.begin(), g.end());
    value.set_kind(ContentKind::Codepoint);
  }
  set_cell(y, x, value);
  for (char32_t cp : extras)
    if (!append_grapheme(y, x, cp)) {
      complete = false;
      break;
    }
  return complete;
}

void Page::copy_row_from(const Page& src, std::uint16_t sy, std::uint16_t sx, std::uint16_t y,
                         std::uint16_t x, std::uint16_t n) {
  const Row& sr = src.row(sy);
  if (&src != this &&
      !(sr.flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme)) &&
      !(rows_[y].flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme))) {
    // Plain cells carry no references: one block copy.
    std::memcpy(cells(y).data() + x, src.cells(sy).data() + sx, n * sizeof(Cell));
    rows_[y].flags |= row_flag::Dirty | (sr.flags & row_flag::Placeholder);
    return;
  }
  for (std::uint16_t i = 0; i < n; ++i) copy_cell_from(src, sy, sx + i, y, x + i);
}

void Page::refresh_row_flags(std::uint16_t y) {
  std::uint16_t f = 0;
  for (const Cell& c : cells(y)) {
    if (c.style() != 0) f |= row_flag::Styled;
    if (c.hyperlink() != 0) f |= row_flag::Hyperlinked;
    if (c.has_grapheme()) f |= row_flag::Grapheme;
    if (c.codepoint() == 0x10EEEE) f |= row_flag::Placeholder;
  }
  constexpr std::uint16_t kDerived =
      row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme | row_flag::Placeholder;
  rows_[y].flags = static_cast<std::uint16_t>((rows_[y].flags & ~kDerived) | f);
}

}  // namespace tarv::vt
