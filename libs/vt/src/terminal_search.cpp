// Searching rows line by line (soft-wrapped rows joined).
#include "terminal_search.hpp"

#include <algorithm>

#include "grapheme_store.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::vt {

namespace {

std::optional<std::u32string> decode(std::string_view utf8) {
  if (!text::is_valid_utf8(utf8)) return std::nullopt;
  return text::decode_utf8(utf8);
}

}  // namespace

void TerminalSearch::reset() {
  history_.clear();
  active_.clear();
  cursor_.reset();
  history_done_ = false;
  selected_.reset();
}

void TerminalSearch::set_needle(std::string_view utf8) {
  auto n = decode(utf8);
  needle_ = n ? std::move(*n) : std::u32string{};
  fed_ = false;
  reset();
}

SearchState TerminalSearch::state() const {
  if (needle_.empty()) return SearchState::Idle;
  if (!fed_ || !history_done_) return SearchState::InProgress;
  return SearchState::Complete;
}

std::uint64_t TerminalSearch::boundary(const Terminal& t, const PinResolver& pins) const {
  // The start of the line that holds the active area's first row.
  std::uint64_t b = t.screen().history_rows();
  while (b > 0) {
    const RowRef above = pins.row(b - 1);
    if (!above || !above.row().wrap()) break;
    --b;
  }
  return b;
}

std::uint64_t TerminalSearch::scan(const PinResolver& pins, std::uint64_t from, std::uint64_t to,
                                   bool whole_lines_only, std::vector<SearchMatch>& out) {
  std::uint64_t i = from;
  while (i < to) {
    line_.clear();
    where_.clear();
    std::uint64_t j = i;
    bool wraps = true;
    for (; j < to && wraps; ++j) {
      const RowRef r = pins.row(j);
      if (!r) return j;
      // Searching the whole scrollback must not unpack it all.
      const auto cells = r.page->read_cells(r.y, row_cells_);
      std::uint16_t end = static_cast<std::uint16_t>(cells.size());
      wraps = r.row().wrap();
      if (!wraps)
        while (end > 0 && !cells[end - 1].has_text()) --end;
      for (std::uint16_t x = 0; x < end; ++x) {
        const Cell c = cells[x];
        if (c.wide() == Wide::SpacerTail || c.wide() == Wide::SpacerHead) continue;
        if (!c.has_text()) {
          line_.push_back(U' ');
          where_.push_back({j, x});
          continue;
        }
        line_.push_back(c.codepoint());
        where_.push_back({j, x});
        if (c.has_grapheme()) {
          for (char32_t cp : r.page->graphemes().get(r.page->cell_index(r.y, x))) {
            line_.push_back(cp);
            where_.push_back({j, x});
          }
        }
      }
    }
    // A line cut by `to` is left for a later scan that can see all of it.
    if (wraps && whole_lines_only) return i;
    std::size_t at = 0;
    while ((at = line_.find(needle_, at)) != std::u32string::npos) {
      ScreenPoint a = where_[at], b = where_[at + needle_.size() - 1];
      const RowRef rb = pins.row(b.row);
      if (rb && b.x + 1 < rb.page->cols() &&
          rb.page->read_cells(rb.y, row_cells_)[b.x].wide() == Wide::Wide)
        ++b.x;
      out.push_back({pins.pin(a), pins.pin(b)});
      at += needle_.size();
    }
    i = j;
  }
  return i;
}

void TerminalSearch::feed(const Terminal& t) {
  if (needle_.empty()) return;
  const Screen& s = t.screen();
  if (fed_ && (t.active_screen() != screen_ || s.cols() != cols_)) {
    const auto keep = selected_;
    reset();
    selected_ = keep;
  }
  fed_ = true;
  screen_ = t.active_screen();
  cols_ = s.cols();
  const PinResolver pins(s.pages());
  // Matches whose rows were trimmed off the top are gone.
  const auto gone = std::find_if(history_.begin(), history_.end(), [&](const SearchMatch& m) {
    return pins.point(m.start).has_value();
  });
  history_.erase(history_.begin(), gone);
  active_.clear();
  scan(pins, boundary(t, pins), s.total_rows(), false, active_);
  // Rows that scrolled into the scrollback since the last feed join the
  // finished search at once; an unfinished one reaches them by ticks.
  if (history_done_) {
    history_done_ = false;
    scan_history(t, UINT64_MAX);
  }
}

void TerminalSearch::scan_history(const Terminal& t, std::uint64_t budget) {
  if (needle_.empty() || !fed_) return;
  const PinResolver pins(t.screen().pages());
  std::uint64_t from = 0;
  if (cursor_) {
    // A cursor trimmed off the top: everything left is unsearched.
    if (const auto p = pins.point(*cursor_)) from = p->row;
  }
  const std::uint64_t end = boundary(t, pins);
  const std::uint64_t to = end - from > budget ? from + budget : end;
  std::uint64_t reached = from < to ? scan(pins, from, to, true, history_) : from;
  // A single line longer than the slice is searched whole, up to the
  // active area (where lines always end).
  if (reached == from && from < end) reached = scan(pins, from, end, true, history_);
  history_done_ = reached >= end;
  cursor_ = pins.pin({reached, 0});
}

const SearchMatch* TerminalSearch::nth(std::uint64_t i) const {
  if (i < active_.size()) return &active_[active_.size() - 1 - i];
  i -= active_.size();
  if (i < history_.size()) return &history_[history_.size() - 1 - i];
  return nullptr;
}

std::vector<MatchSpan> TerminalSearch::matches(const PinResolver& pins) const {
  std::vector<MatchSpan> out;
  out.reserve(total());
  for (std::uint64_t i = 0; i < total(); ++i) {
    const SearchMatch* m = nth(i);
    const auto a = pins.point(m->start), b = pins.point(m->end);
    if (a && b) out.push_back({*a, *b});
  }
  return out;
}

std::optional<std::uint64_t> TerminalSearch::selected_index() const {
  if (!selected_) return std::nullopt;
  for (std::uint64_t i = 0; i < total(); ++i)
    if (*nth(i) == *selected_) return i;
  return std::nullopt;
}

bool TerminalSearch::select(const Terminal& t, Viewport& viewport, bool older) {
  const std::uint64_t n = total();
  if (n == 0) return false;
  const auto now = selected_index();
  std::uint64_t next = 0;
  if (now) next = older ? (*now + 1) % n : (*now + n - 1) % n;
  selected_ = *nth(next);
  const PinResolver pins(t.screen().pages());
  const auto p = pins.point(selected_->start);
  if (!p) return true;
  const std::uint64_t top = viewport.top(t);
  const std::uint16_t rows = t.screen().rows();
  if (p->row < top || p->row >= top + rows)
    viewport.scroll_to_row(t, p->row > rows / 2 ? p->row - rows / 2 : 0);
  return true;
}

}  // namespace tarv::vt
