/*
 * Turns pointer positions into selection points, and a pair of such points into highlighted ranges
 * and copied text. A point is a unit index plus a byte offset, so it has meaning only against a
 * unit list registered in the same order. Both part_of and selected start from ordered(), which
 * lets the rest of the code ignore the direction of the drag.
 */
#include "markdown/preview_state.hpp"

#include <algorithm>

#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

// Points compare by unit first, then offset: anchor (3, 2) and focus (1, 7) give (1, 7) as the
// start. minmax returns references, which the return type copies into values.
std::optional<std::pair<SelectionPoint, SelectionPoint>> Selection::ordered() const {
  if (empty()) return std::nullopt;
  return std::minmax(*anchor, *focus);
}

// With ends (1, 4) and (3, 2) and texts of 10 bytes, unit 1 yields 4 to 10, unit 2 yields 0 to 10
// and unit 3 yields 0 to 2.
std::optional<std::pair<std::size_t, std::size_t>> Selection::part_of(std::size_t r,
                                                                      std::size_t len) const {
  auto ends = ordered();
  if (!ends || r < ends->first.unit || r > ends->second.unit) return std::nullopt;
  std::size_t from = r == ends->first.unit ? ends->first.offset : 0;
  std::size_t to = r == ends->second.unit ? std::min(len, ends->second.offset) : len;
  if (from >= to) return std::nullopt;
  return std::pair{from, to};
}

std::optional<SelectionPoint> Selection::hit(const std::vector<Unit>& units, ui::Point p) {
  auto h = ui::hit_text(
      units.size(),
      [&](std::size_t i) -> std::optional<ui::TextBox> {
        const RunGeometry& g = *units[i].geometry;
        // Runs that were not drawn have no layout, so the pointer can't land on them.
        if (!g.laid_out) return std::nullopt;
        return ui::TextBox{g.bounds, &g.layout, units[i].text->size()};
      },
      p);
  if (!h) return std::nullopt;
  return SelectionPoint{h->run, h->index};
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, and a cut before one would split a character.
// The end of the text counts as a boundary.
bool char_boundary(const std::string& s, std::size_t i) {
  return i == s.size() || (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80);
}

}  // namespace

std::optional<SelectedText> Selection::selected() const {
  auto ends = ordered();
  if (!ends || units.empty()) return std::nullopt;
  auto [start, end] = *ends;
  // The unit list may have become shorter since the points were set, so the end is clamped to the
  // last unit.
  std::size_t last = std::min(end.unit, units.size() - 1);
  SelectedText out;
  bool any = false;
  for (std::size_t i = start.unit; i <= last; ++i) {
    const std::string& t = *units[i].text;
    std::size_t from = i == start.unit ? start.offset : 0;
    std::size_t to = i == end.unit ? std::min(t.size(), end.offset) : t.size();
    if (to <= from || !char_boundary(t, from) || !char_boundary(t, to)) continue;
    std::string_view piece = std::string_view(t).substr(from, to - from);
    std::uint32_t first = units[i].line_start, last_line = units[i].line_end;
    if (units[i].multi_line) {
      first = units[i].line_start +
              std::uint32_t(std::count(t.begin(), t.begin() + std::ptrdiff_t(from), '\n'));
      std::string_view body = piece;
      while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
      last_line = first + std::uint32_t(std::count(body.begin(), body.end(), '\n'));
    }
    if (any) out.text.push_back('\n');
    if (!any) out.first_line = first;
    out.text.append(piece);
    out.last_line = last_line;
    any = true;
  }
  if (!any || text::trim_white_space(out.text).empty()) return std::nullopt;
  return out;
}

}  // namespace tarv::markdown
