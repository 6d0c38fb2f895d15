#pragma once
// The rows of one screen, top of the scrollback to the bottom of the
// active area, as a list of pages. New rows are appended at the bottom; the
// scrollback above the active area is trimmed to its limits from the top.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tarv/vt/page.hpp"

namespace tarv::vt {

// A row's place: its page and its index there. Cheap to copy; valid until
// the page list drops the page (scrollback trim, resize).
struct RowRef {
  Page* page = nullptr;
  std::uint16_t y = 0;

  Row& row() const { return page->row(y); }
  std::span<Cell> cells() const { return page->cells(y); }
  // Stable identity of the row storage: (page serial, first cell index).
  std::pair<std::uint64_t, std::uint64_t> identity() const {
    return {page->serial(), page->row(y).cell_offset};
  }
  explicit operator bool() const { return page != nullptr; }
  friend bool operator==(const RowRef&, const RowRef&) = default;
};

struct ScrollbackLimits {
  std::optional<std::uint64_t> max_lines = std::nullopt;  // nullopt = no limit
  std::optional<std::uint64_t> max_bytes = std::nullopt;  // page memory of the whole screen
};

class PageList {
 public:
  // `first_serial` numbers the pages; a list that replaces another (resize)
  // continues its numbering so row identities never repeat within a screen.
  PageList(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits = {},
           std::uint64_t first_serial = 1);
  PageList(PageList&&) noexcept = default;
  PageList& operator=(PageList&&) noexcept = default;

  // A list made of saved pages, top to bottom, whose last `rows` rows are
  // the active area (the pages must hold at least that many). The limits
  // are kept but not applied: the pages were within them when saved.
  static PageList restore(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits,
                          std::vector<std::unique_ptr<Page>> pages, std::uint64_t next_serial);

  std::uint16_t cols() const { return cols_; }
  std::uint16_t rows() const { return rows_; }  // active rows
  std::uint64_t total_rows() const { return total_rows_; }
  std::uint64_t history_rows() const { return total_rows_ - rows_; }
  std::size_t memory_bytes() const { return bytes_; }
  // Memory the pages really hold (packed scrollback counts what it keeps).
  std::size_t resident_bytes() const;
  // Gives the memory of the cell blocks kept for the next pages back to
  // the system, keeping the blocks: for when output has stopped. While a
  // program prints, a block kept written is far cheaper to take again
  // than one given back, whose every memory page then faults anew.
  void give_back_spares();

  const ScrollbackLimits& limits() const { return limits_; }
  void set_limits(const ScrollbackLimits& limits);

  // Row `index` counted from the top of the kept scrollback (0 .. total-1).
  RowRef row(std::uint64_t index) const;
  // Row `y` of the active area (0 .. rows-1).
  RowRef active(std::uint16_t y) const { return active_[active_start_ + y]; }
  std::span<const RowRef> active_rows() const { return {active_.data() + active_start_, rows_}; }

  // Appends a blank row at the bottom; the active area moves down by one
  // and its old top row becomes scrollback (trimmed to the limits).
  RowRef grow();
  // Changes the number of active rows without moving content: shrinking
  // turns top rows into scrollback, growing pulls scrollback rows back into
  // view (then appends blank rows when there is none). Returns how far the
  // active area's old top row moved down in active coordinates (may be < 0).
  int set_active_rows(std::uint16_t rows);
  // Removes the last `n` rows (blank rows below the content, before a shrink).
  void pop_rows(std::uint64_t n);
  // Drops all scrollback rows.
  void clear_history();

  // Pages, top to bottom. The first `first_page_skip()` rows of the first
  // page are trimmed scrollback and no longer part of the list.
  std::size_t page_count() const { return pages_.size(); }
  const Page& page(std::size_t i) const { return *pages_[i]; }
  Page& page(std::size_t i) { return *pages_[i]; }
  std::uint16_t first_page_skip() const { return skip_; }
  std::uint64_t next_serial() const { return next_serial_; }

  // Builds a page of this list's width with the given capacity (for
  // restoring saved pages); link it with push_front_page.
  std::unique_ptr<Page> make_page(const PageCapacity& capacity);
  // Links a filled page (this list's width) above the first page, as
  // scrollback. Fails when the first page has trimmed rows at its top or the
  // page does not match, or when the limits would be exceeded (the page is
  // then not linked).
  bool push_front_page(std::unique_ptr<Page> page);

  // For rebuilding a screen into another list: removes the first page when
  // none of its rows is in the active area (null otherwise).
  std::unique_ptr<Page> release_front_page();
  // Keeps the page's memory for the next page this list needs.
  void recycle(std::unique_ptr<Page> page);

  // Packs every page wholly above the active area, and repacks those a
  // reader unpacked since; their cell blocks go to the free list. Done
  // whenever output fills a page; callers that walked the scrollback call
  // it once they hold no span into it.
  void pack_history();

 private:
  std::unique_ptr<Page> new_page();
  void trim();
  void rebuild_active();

  std::uint16_t cols_;
  std::uint16_t rows_;
  ScrollbackLimits limits_;
  std::uint64_t next_serial_ = 1;
  std::deque<std::unique_ptr<Page>> pages_;
  std::uint16_t skip_ = 0;
  std::uint64_t total_rows_ = 0;
  std::size_t bytes_ = 0;
  // The active rows are active_[active_start_ ...]: growing by a row moves
  // the window instead of shifting every entry; the buffer has room for
  // `rows_` more entries and is compacted when they are used up.
  std::vector<RowRef> active_;
  std::size_t active_start_ = 0;
  // Cell blocks of dropped pages, reused for new ones: once the scrollback
  // is full, output then runs without allocating.
  std::vector<Page::CellBlock> free_blocks_;
  // Rows of the page the active area is leaving, packed as they leave it
  // (while in the cache), and working memory for packing a page at once.
  PackScratch pending_;
  PackScratch pack_scratch_;
};

}  // namespace tarv::vt
