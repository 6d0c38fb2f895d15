// Screen state, cursor movement and printing. Editing operations are in
// screen_edit.cpp, size changes in screen_resize.cpp.
#include "tarv/vt/screen.hpp"

#include "ascii_cells.hpp"

#include <algorithm>

namespace tarv::vt {

Screen::Screen(std::uint16_t cols, std::uint16_t rows, ScrollbackLimits limits)
    : pages_(cols, rows, limits) {}

void Screen::restore_pages(PageList pages) {
  pages_ = std::move(pages);
  pen_cache_ = link_cache_ = Cached{};
  mark_all_dirty();
}

void Screen::set_pen(const Style& style) { cursor_.pen = style; }

void Screen::set_hyperlink(std::optional<Hyperlink> link) {
  if (link && !link->explicit_id && link->implicit_id == 0)
    link->implicit_id = next_implicit_link_++;
  cursor_.hyperlink = std::move(link);
}

StyleId Screen::cursor_style_id() const {
  return active_row(cursor_.y).page->styles().find(cursor_.pen).value_or(0);
}

HyperlinkId Screen::cursor_hyperlink_id() const {
  if (!cursor_.hyperlink) return 0;
  return active_row(cursor_.y).page->hyperlinks().find(*cursor_.hyperlink).value_or(0);
}

StyleId Screen::acquire_pen(Page& page, std::uint32_t n) {
  if (n == 0 || cursor_.pen.is_default()) return 0;
  auto& set = page.styles();
  if (pen_cache_.page_serial == page.serial() && set.ref_count(pen_cache_.id) != 0 &&
      set.get(pen_cache_.id) == cursor_.pen) {
    set.add_ref(pen_cache_.id, n);
    return pen_cache_.id;
  }
  auto id = set.add(cursor_.pen, n);
  if (!id) return 0;  // the page's style ids are exhausted: print unstyled
  pen_cache_ = {page.serial(), *id};
  return *id;
}

HyperlinkId Screen::acquire_link(Page& page, std::uint32_t n) {
  if (n == 0 || !cursor_.hyperlink) return 0;
  auto& set = page.hyperlinks();
  if (link_cache_.page_serial == page.serial() && set.ref_count(link_cache_.id) != 0) {
    const Hyperlink* cached = set.get(link_cache_.id);
    if (cached && *cached == *cursor_.hyperlink) {
      set.add_ref(link_cache_.id, n);
      return link_cache_.id;
    }
  }
  auto id = set.add(*cursor_.hyperlink);
  if (!id) return 0;
  if (n > 1) set.add_ref(*id, n - 1);
  link_cache_ = {page.serial(), *id};
  return *id;
}

Cell Screen::printed_cell(Page& page, std::uint32_t n) {
  Cell c;
  if (!cursor_.pen.is_default()) c.set_style(acquire_pen(page, n));
  if (cursor_.hyperlink) c.set_hyperlink(acquire_link(page, n));
  c.set_protected(cursor_.protect);
  c.set_semantic(cursor_.semantic);
  return c;
}

Cell Screen::erase_blank() const {
  Cell c;
  const Color& bg = cursor_.pen.bg;
  if (bg.kind == ColorKind::Palette) c.set_bg_palette(bg.r);
  if (bg.kind == ColorKind::Rgb) c.set_bg_rgb(bg.r, bg.g, bg.b);
  return c;
}

void Screen::move_to(std::uint16_t x, std::uint16_t y) {
  cursor_.x = std::min<std::uint16_t>(x, cols() - 1);
  cursor_.y = std::min<std::uint16_t>(y, rows() - 1);
  cursor_.pending_wrap = false;
}

std::uint16_t Screen::right_edge(const Region& region) const {
  // Outside the right margin the screen edge is the limit.
  return cursor_.x > region.right ? static_cast<std::uint16_t>(cols() - 1) : region.right;
}

void Screen::wrap_line(const Region& region) {
  RowRef r = active_row(cursor_.y);
  const bool soft = right_edge(region) == cols() - 1;
  if (soft) r.row().set(row_flag::Wrap, true);
  cursor_.pending_wrap = false;
  cursor_.x = cursor_.x >= region.left ? region.left : 0;
  index(region);
  RowRef next = active_row(cursor_.y);
  if (soft) next.row().set(row_flag::WrapContinuation, true);
  if (cursor_.prompt_input_on_wrap) next.row().set_prompt(PromptMark::Continuation);
  next.row().set(row_flag::Dirty, true);
}

void Screen::fix_wide_edges_slow(RowRef r, std::uint16_t x0, std::uint16_t x1) {
  // Overwriting one half of a wide character leaves the other half blank.
  auto cells = r.cells();
  if (x0 < x1 && x0 > 0 && cells[x0].wide() == Wide::SpacerTail)
    r.page->clear_cells(r.y, x0 - 1, x0);
  if (x1 > x0 && x1 < cols() && cells[x1 - 1].wide() == Wide::Wide &&
      cells[x1].wide() == Wide::SpacerTail)
    r.page->clear_cells(r.y, x1, x1 + 1);
}

void Screen::print(char32_t cp, int width, const Region& region, PrintModes modes) {
  width = std::clamp(width, 1, 2);
  if (cursor_.pending_wrap && modes.autowrap) wrap_line(region);
  std::uint16_t right = right_edge(region);
  const std::uint16_t left = cursor_.x >= region.left ? region.left : 0;
  if (width == 2 && right <= left) width = 1;  // a one-column area cannot hold it
  if (width == 2 && cursor_.x >= right) {
    if (!modes.autowrap) return;  // no room and no wrapping: nothing sensible to show
    RowRef r = active_row(cursor_.y);
    fix_wide_edges(r, cursor_.x, cursor_.x + 1);
    if (cursor_.x == cols() - 1) {
      Cell head;
      head.set_wide(Wide::SpacerHead);
      r.page->set_cell(r.y, cursor_.x, head);
    } else {
      r.page->clear_cells(r.y, cursor_.x, cursor_.x + 1);
    }
    wrap_line(region);
    right = right_edge(region);
  }
  if (modes.insert) insert_chars(static_cast<std::uint16_t>(width), region);
  RowRef r = active_row(cursor_.y);
  const std::uint16_t x = cursor_.x;
  fix_wide_edges(r, x, static_cast<std::uint16_t>(std::min<int>(x + width, cols())));
  // Written in place rather than through Page::set_cell: this is the path
  // of every non-ASCII character.
  Row& row = r.row();
  Cell* cells = r.cells().data();
  if (row.flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme)) {
    for (int i = 0; i < width; ++i)
      if (cells[x + i].raw != 0) r.page->release_cell(r.y, static_cast<std::uint16_t>(x + i));
  }
  const Cell base = printed_cell(*r.page, static_cast<std::uint32_t>(width));
  Cell c = base;
  c.set_codepoint(cp);
  c.set_wide(width == 2 ? Wide::Wide : Wide::Narrow);
  cells[x] = c;
  if (width == 2) {
    Cell tail = base;
    tail.set_wide(Wide::SpacerTail);
    cells[x + 1] = tail;
  }
  row.flags |= row_flag::Dirty;
  if (base.style() != 0) row.flags |= row_flag::Styled;
  if (base.hyperlink() != 0) row.flags |= row_flag::Hyperlinked;
  if (cp == 0x10EEEE) row.flags |= row_flag::Placeholder;
  if (x + width - 1 >= right) {
    cursor_.x = right;
    cursor_.pending_wrap = modes.autowrap;
  } else {
    cursor_.x = static_cast<std::uint16_t>(x + width);
    cursor_.pending_wrap = false;
  }
}

void Screen::print_ascii(std::string_view text, const Region& region, PrintModes modes) {
  if (modes.insert) {
    for (char ch : text) print(static_cast<unsigned char>(ch), 1, region, modes);
    return;
  }
  while (!text.empty()) {
    if (cursor_.pending_wrap) {
      if (!modes.autowrap) {
        // The cursor sits on the last column: every further character
        // overwrites it, so only the last one matters.
        print(static_cast<unsigned char>(text.back()), 1, region, modes);
        return;
      }
      wrap_line(region);
    }
    const std::uint16_t right = right_edge(region);
    const std::uint16_t x = cursor_.x;
    const std::size_t room = std::size_t(right) - x + 1;
    const auto n = static_cast<std::uint16_t>(std::min(room, text.size()));
    RowRef r = active_row(cursor_.y);
    Page& page = *r.page;
    fix_wide_edges(r, x, static_cast<std::uint16_t>(x + n));
    Row& row = r.row();
    Cell* cells = page.print_cells(r.y, static_cast<std::uint16_t>(x + n));
    if (row.flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme))
      page.release_cells(r.y, x, static_cast<std::uint16_t>(x + n));
    const Cell base = printed_cell(page, n);
    write_ascii_cells(cells + x, text.data(), n, base.raw);
    row.flags |= row_flag::Dirty;
    if (base.style() != 0) row.flags |= row_flag::Styled;
    if (base.hyperlink() != 0) row.flags |= row_flag::Hyperlinked;
    text.remove_prefix(n);
    if (x + n > right) {
      cursor_.x = right;
      cursor_.pending_wrap = true;  // set even without autowrap: handled at the loop top
    } else {
      cursor_.x = static_cast<std::uint16_t>(x + n);
    }
  }
  if (!modes.autowrap) cursor_.pending_wrap = false;
}

void Screen::print_wide_run(const char32_t* cps, std::size_t count, const Region& region,
                            PrintModes modes) {
  // Entries below U+0080 are printable ASCII and take one cell, as
  // print_ascii() would print them; all others take two.
  constexpr std::uint64_t kContentMask = 0xFFFFFFull << Cell::kContentShift;
  while (count > 0) {
    const std::uint16_t x = cursor_.x;
    const std::uint16_t right = right_edge(region);
    // How many entries fit on this row from the cursor; a wide character
    // needs its second column inside the area.
    std::size_t n = 0;
    std::uint32_t end = x;
    if (!modes.insert && !cursor_.pending_wrap) {
      // Usually the whole rest of the run fits; only a run that reaches
      // the edge needs the entry by entry count below. The narrow entries
      // are counted in fixed blocks of eight so the count can run as vector
      // code; bench/vt's cjk_and_emoji_lines stream measures this path.
      std::size_t narrow = 0;
      std::size_t i = 0;
      for (; i + 8 <= count; i += 8) {
        unsigned block = 0;
        for (std::size_t j = 0; j < 8; ++j) block += cps[i + j] < 0x80;
        narrow += block;
      }
      for (; i < count; ++i) narrow += cps[i] < 0x80;
      const std::size_t width = 2 * count - narrow;
      if (x + width <= std::size_t(right) + 1) {
        n = count;
        end = static_cast<std::uint32_t>(x + width);
      }
      while (n < count) {
        const std::uint32_t next = end + (cps[n] < 0x80 ? 1u : 2u);
        if (next > std::uint32_t(right) + 1) break;
        end = next;
        ++n;
      }
    }
    if (n == 0) {
      // Wrapping, splitting at the edge, one-column areas and inserting
      // stay with print().
      print(*cps, *cps < 0x80 ? 1 : 2, region, modes);
      ++cps;
      --count;
      continue;
    }
    const auto x1 = static_cast<std::uint16_t>(end);
    RowRef r = active_row(cursor_.y);
    Page& page = *r.page;
    fix_wide_edges(r, x, x1);
    Row& row = r.row();
    // Every store below lands in [x, x1).
    Cell* cells = page.print_cells(r.y, x1);
    if (row.flags & (row_flag::Styled | row_flag::Hyperlinked | row_flag::Grapheme))
      page.release_cells(r.y, x, x1);
    const Cell base = printed_cell(page, x1 - x);
    const std::uint64_t narrow = base.raw & ~kContentMask;
    const std::uint64_t head = narrow | (std::uint64_t(Wide::Wide) << Cell::kWideShift);
    const std::uint64_t tail = narrow | (std::uint64_t(Wide::SpacerTail) << Cell::kWideShift);
    static_assert(static_cast<unsigned>(Wide::Narrow) == 0 &&
                  static_cast<unsigned>(Wide::Wide) == 1);
    bool placeholder = false;
    Cell* out = cells + x;
    // All but the last entry are written without a branch on the width:
    // a narrow entry's stray tail is overwritten by the entry after it.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const char32_t cp = cps[i];
      const std::uint64_t is_wide = cp >= 0x80;
      out[0].raw =
          narrow | (is_wide << Cell::kWideShift) | (std::uint64_t(cp) << Cell::kContentShift);
      out[1].raw = tail;
      out += 1 + is_wide;
      placeholder |= cp == 0x10EEEE;
    }
    const char32_t last = cps[n - 1];
    if (last < 0x80) {
      out[0].raw = narrow | (std::uint64_t(last) << Cell::kContentShift);
    } else {
      out[0].raw = head | (std::uint64_t(last) << Cell::kContentShift);
      out[1].raw = tail;
      placeholder |= last == 0x10EEEE;
    }
    row.flags |= row_flag::Dirty;
    if (base.style() != 0) row.flags |= row_flag::Styled;
    if (base.hyperlink() != 0) row.flags |= row_flag::Hyperlinked;
    if (placeholder) row.flags |= row_flag::Placeholder;
    if (x1 - 1 >= right) {
      cursor_.x = right;
      cursor_.pending_wrap = modes.autowrap;
    } else {
      cursor_.x = x1;
      cursor_.pending_wrap = false;
    }
    cps += n;
    count -= n;
  }
}

bool Screen::append_to_previous(char32_t cp, bool widen, const Region& region, PrintModes modes) {
  std::uint16_t x;
  if (cursor_.pending_wrap) {
    x = cursor_.x;
  } else {
    if (cursor_.x == 0) return false;
    x = static_cast<std::uint16_t>(cursor_.x - 1);
  }
  RowRef r = active_row(cursor_.y);
  auto cells = r.cells();
  if (cells[x].wide() == Wide::SpacerTail && x > 0) --x;
  if (!cells[x].has_text()) return false;
  r.page->append_grapheme(r.y, x, cp);
  if (!widen || cells[x].wide() != Wide::Narrow) return true;
  // Emoji presentation turns a narrow cluster into a wide one; it can only
  // grow into the next column when that column exists in the area.
  const std::uint16_t right = right_edge(region);
  if (cursor_.pending_wrap || x + 1 > right) return true;
  cells[x].set_wide(Wide::Wide);
  fix_wide_edges(r, x + 1, x + 2);
  Cell tail = printed_cell(*r.page, 1);
  tail.set_wide(Wide::SpacerTail);
  r.page->set_cell(r.y, x + 1, tail);
  if (x + 1 == right) {
    cursor_.x = right;
    cursor_.pending_wrap = modes.autowrap;
  } else {
    cursor_.x = static_cast<std::uint16_t>(x + 2);
  }
  return true;
}

void Screen::carriage_return(const Region& region) {
  cursor_.x = cursor_.x >= region.left ? region.left : 0;
  cursor_.pending_wrap = false;
}

void Screen::index(const Region& region) {
  cursor_.pending_wrap = false;
  const bool in_margins = cursor_.x >= region.left && cursor_.x <= region.right;
  if (cursor_.y == region.bottom) {
    if (in_margins) scroll_up(1, region);
  } else if (cursor_.y < rows() - 1) {
    ++cursor_.y;
  }
}

void Screen::reverse_index(const Region& region) {
  cursor_.pending_wrap = false;
  const bool in_margins = cursor_.x >= region.left && cursor_.x <= region.right;
  if (cursor_.y == region.top) {
    if (in_margins) scroll_down(1, region);
  } else if (cursor_.y > 0) {
    --cursor_.y;
  }
}

std::u32string Screen::cell_text(RowRef row, std::uint16_t x) const {
  const Cell c = row.cells()[x];
  if (!c.has_text() || c.wide() == Wide::SpacerTail || c.wide() == Wide::SpacerHead) return {};
  std::u32string s(1, c.codepoint());
  auto extra = row.page->grapheme(row.y, x);
  s.append(extra.begin(), extra.end());
  return s;
}

Style Screen::cell_style(RowRef row, std::uint16_t x) const {
  const Cell c = row.cells()[x];
  if (c.kind() == ContentKind::BgPalette || c.kind() == ContentKind::BgRgb) {
    Style s = row.page->styles().get(c.style());
    s.bg = c.bg_color();
    return s;
  }
  return row.page->styles().get(c.style());
}

const Hyperlink* Screen::cell_hyperlink(RowRef row, std::uint16_t x) const {
  return row.page->hyperlinks().get(row.cells()[x].hyperlink());
}

void Screen::clear_dirty() {
  all_dirty_ = false;
  for (const RowRef& r : pages_.active_rows()) r.row().set(row_flag::Dirty, false);
}

}  // namespace tarv::vt
