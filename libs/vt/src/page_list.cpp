#include "tarv/vt/page_list.hpp"

#include <algorithm>
#include <cassert>

namespace tarv::vt {

PageList::PageList(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits,
                   std::uint64_t first_serial)
    : cols_(std::max<std::uint16_t>(cols, 1)),
      rows_(std::max<std::uint16_t>(rows, 1)),
      limits_(limits),
      next_serial_(first_serial) {
  for (std::uint16_t i = 0; i < rows_; ++i) {
    if (pages_.empty() || pages_.back()->full()) {
      pages_.push_back(new_page());
      bytes_ += pages_.back()->memory_bytes();
    }
    pages_.back()->append_row();
    ++total_rows_;
  }
  rebuild_active();
}

PageList PageList::restore(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits,
                           std::vector<std::unique_ptr<Page>> pages, std::uint64_t next_serial) {
  PageList list(cols, 1, limits, next_serial);
  list.pages_.clear();
  list.bytes_ = 0;
  list.total_rows_ = 0;
  list.rows_ = std::max<std::uint16_t>(rows, 1);
  for (auto& page : pages) {
    next_serial = std::max(next_serial, page->serial() + 1);
    list.total_rows_ += page->size();
    list.bytes_ += page->memory_bytes();
    list.pages_.push_back(std::move(page));
  }
  list.next_serial_ = std::max(list.next_serial_, next_serial);
  list.rebuild_active();
  list.pack_history();
  return list;
}

std::unique_ptr<Page> PageList::new_page() {
  PageCapacity cap;
  cap.cols = cols_;
  cap.rows = Page::standard_rows(cols_);
  Page::CellBlock block;
  if (!free_blocks_.empty()) {
    block = std::move(free_blocks_.back());
    free_blocks_.pop_back();
  }
  return std::make_unique<Page>(cap, next_serial_++, std::move(block));
}

std::unique_ptr<Page> PageList::make_page(const PageCapacity& capacity) {
  PageCapacity cap = capacity;
  cap.cols = cols_;
  return std::make_unique<Page>(cap, next_serial_++);
}

bool PageList::push_front_page(std::unique_ptr<Page> page) {
  if (!page || skip_ != 0 || page->cols() != cols_ || page->size() == 0) return false;
  if (limits_.max_lines && history_rows() + page->size() > *limits_.max_lines) return false;
  if (limits_.max_bytes && bytes_ + page->memory_bytes() > *limits_.max_bytes) return false;
  total_rows_ += page->size();
  bytes_ += page->memory_bytes();
  // A saved page keeps the serial it was decoded with, which may be past
  // the numbering this list had: pages made from now on must not repeat
  // it, or a row's identity (pins, cached pens, grid references) would
  // name two rows.
  next_serial_ = std::max(next_serial_, page->serial() + 1);
  // Saved scrollback goes straight into its compact form.
  page->pack(pending_, pack_scratch_);
  pages_.push_front(std::move(page));
  return true;
}

std::unique_ptr<Page> PageList::release_front_page() {
  if (pages_.size() < 2 || pages_.front().get() == active(0).page) return nullptr;
  auto page = std::move(pages_.front());
  pages_.pop_front();
  total_rows_ -= page->size() - skip_;
  bytes_ -= page->memory_bytes();
  skip_ = 0;
  return page;
}

void PageList::recycle(std::unique_ptr<Page> page) {
  constexpr std::size_t kMaxFreeBlocks = 4;
  if (!page || free_blocks_.size() >= kMaxFreeBlocks) return;
  auto block = page->take_cells();
  if (block.size == Page::kStandardCells) {
    free_blocks_.push_back(std::move(block));
    return;
  }
  // A packed page has no cells to give, but its style set's memory (sized
  // for what its output needed) saves the next page growing its own.
  if (!block.styles) return;
  for (auto& spare : free_blocks_) {
    if (!spare.styles) {
      spare.styles = std::move(block.styles);
      return;
    }
  }
}

std::size_t PageList::resident_bytes() const {
  std::size_t n = 0;
  for (const auto& p : pages_) n += p->resident_bytes();
  for (const auto& b : free_blocks_) n += b.blank ? 0 : b.size * sizeof(Cell);
  return n + pending_.memory_bytes() + pack_scratch_.memory_bytes();
}

void PageList::give_back_spares() {
  for (auto& block : free_blocks_) Page::give_back(block);
}

void PageList::pack_history() {
  const Page* active_top = active(0).page;
  for (auto& p : pages_) {
    if (p.get() == active_top) break;
    if (p->packed()) continue;
    Page::CellBlock block = p->pack(pending_, pack_scratch_);
    // One spare block is all steady output needs: the page just packed
    // gives its block to the next page the screen fills.
    if (free_blocks_.empty() && block.size == Page::kStandardCells)
      free_blocks_.push_back(std::move(block));
  }
}

void PageList::set_limits(const ScrollbackLimits& limits) {
  limits_ = limits;
  trim();
}

RowRef PageList::row(std::uint64_t index) const {
  index += skip_;
  for (const auto& p : pages_) {
    if (index < p->size()) return {p.get(), static_cast<std::uint16_t>(index)};
    index -= p->size();
  }
  return {};
}

RowRef PageList::grow() {
  if (pages_.back()->full()) {
    pages_.push_back(new_page());
    bytes_ += pages_.back()->memory_bytes();
  }
  Page* p = pages_.back().get();
  const RowRef r{p, p->append_row()};
  ++total_rows_;
  const RowRef leaving = active(0);
  // Shift the active window down by one row.
  if (active_start_ + rows_ == active_.size()) {
    std::move(active_.begin() + static_cast<std::ptrdiff_t>(active_start_), active_.end(),
              active_.begin());
    active_start_ = 0;
  }
  ++active_start_;
  active_[active_start_ + rows_ - 1] = r;
  // The row leaving the active area was just written: it is packed now,
  // while in the cache, rather than read back cold with its whole page
  // (before the trim, which may drop its page).
  if (!limits_.max_lines || *limits_.max_lines > 0)
    leaving.page->pack_row_ahead(leaving.y, pending_);
  trim();
  // The page the active area has just left is packed at once, while its
  // rows are still in the cache (and any page a reader unpacked with it).
  if (active(0).y == 0 && pages_.size() > 1) pack_history();
  return r;
}

void PageList::trim() {
  const Page* active_top = active(0).page;
  // Whole pages first, for the byte limit: a page is dropped only when none
  // of its rows is in the active area.
  if (limits_.max_bytes) {
    while (bytes_ > *limits_.max_bytes && pages_.size() > 1 && pages_.front().get() != active_top) {
      total_rows_ -= pages_.front()->size() - skip_;
      bytes_ -= pages_.front()->memory_bytes();
      recycle(std::move(pages_.front()));
      pages_.pop_front();
      skip_ = 0;
    }
  }
  if (limits_.max_lines) {
    // Trimmed rows of the first page are skipped, not cleared; the page goes
    // once all its rows are skipped. This keeps the limit exact at O(1) per row.
    while (history_rows() > *limits_.max_lines) {
      Page& first = *pages_.front();
      const std::uint64_t excess = history_rows() - *limits_.max_lines;
      const std::uint64_t left = first.size() - skip_;
      if (excess >= left && pages_.front().get() != active_top) {
        total_rows_ -= left;
        bytes_ -= first.memory_bytes();
        recycle(std::move(pages_.front()));
        pages_.pop_front();
        skip_ = 0;
      } else {
        const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(excess, left));
        skip_ = static_cast<std::uint16_t>(skip_ + n);
        total_rows_ -= n;
      }
    }
  }
}

void PageList::rebuild_active() {
  active_.assign(std::size_t(rows_) * 2, RowRef{});
  active_start_ = 0;
  std::size_t need = rows_;
  for (auto it = pages_.rbegin(); it != pages_.rend() && need > 0; ++it) {
    Page* p = it->get();
    const std::uint16_t first = (it + 1 == pages_.rend()) ? skip_ : 0;
    for (std::uint16_t y = p->size(); y > first && need > 0;) {
      --y;
      active_[--need] = RowRef{p, y};
    }
  }
  assert(need == 0);
}

int PageList::set_active_rows(std::uint16_t rows) {
  rows = std::max<std::uint16_t>(rows, 1);
  int moved = 0;
  if (rows > rows_) {
    const std::uint64_t want = rows - rows_;
    const std::uint64_t pulled = std::min<std::uint64_t>(want, history_rows());
    rows_ = static_cast<std::uint16_t>(rows_ + pulled);
    moved = static_cast<int>(pulled);
    for (std::uint64_t i = pulled; i < want; ++i) {
      if (pages_.back()->full()) {
        pages_.push_back(new_page());
        bytes_ += pages_.back()->memory_bytes();
      }
      pages_.back()->append_row();
      ++total_rows_;
      ++rows_;
    }
  } else if (rows < rows_) {
    moved = -static_cast<int>(rows_ - rows);
    rows_ = rows;
  }
  rebuild_active();
  trim();
  pack_history();
  return moved;
}

void PageList::pop_rows(std::uint64_t n) {
  n = std::min<std::uint64_t>(n, rows_ - 1);
  for (std::uint64_t i = 0; i < n; ++i) {
    Page& last = *pages_.back();
    last.truncate(static_cast<std::uint16_t>(last.size() - 1));
    --total_rows_;
    --rows_;
    if (last.size() == 0 && pages_.size() > 1) {
      bytes_ -= last.memory_bytes();
      pages_.pop_back();
    }
  }
  rebuild_active();
}

void PageList::clear_history() {
  const Page* top = active(0).page;
  while (pages_.front().get() != top) {
    bytes_ -= pages_.front()->memory_bytes();
    pages_.pop_front();
  }
  skip_ = active(0).y;
  total_rows_ = rows_;
}

}  // namespace tarv::vt
