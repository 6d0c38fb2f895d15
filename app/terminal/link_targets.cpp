/*
 * Finds what the text or hyperlink under the pointer could refer to, without looking at the file
 * system. `targets_at` asks for the cell's hyperlink and takes one of three ways: plain text when
 * there is none, `valid_link` when the URI is valid UTF-8, and `cut_link` when it is not. `Screen`
 * gives tolerant access to the cells, and `Search` carries the pointer position and collects the
 * hits. Cells become pieces (column ranges on a row), pieces become units (one per character), and
 * the recognisers turn units into hits that still know their screen spans. The order of the hits
 * matters, as the first one that resolves is used.
 */
#include "terminal/link_targets.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "terminal/link_uri.hpp"

namespace tarv::app::terminal::links {
namespace {

// Applies to each direction separately, so a text can span nine rows: four above, the pointer's
// own and four below.
constexpr std::size_t kMaxRowsJoined = 4;
// The longest URI, in bytes, for which a second, larger buffer is allocated.
constexpr std::size_t kMaxHyperlink = 65536;
// U+FFFD in UTF-8. Its presence in a URI is taken as a sign that characters were lost.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A run of cells on one row, with `end` one past the last column.
struct Piece {
  std::size_t row;
  std::uint16_t start, end;
};

// Ignores the case of ASCII letters in `s` only, so `prefix` must be given in lower case.
bool istarts_with(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Read access to the cells that copes with absent rows and short rows. It keeps a reference, so
// the `LinkScreen` must outlive it.
class Screen {
 public:
  explicit Screen(const LinkScreen& s) : s_(s) {}

  std::size_t row_count() const { return s_.rows ? s_.rows->size() : 0; }
  const std::vector<vt::Cell>& cells(std::size_t row) const {
    // Static because a reference is returned: an absent row needs an empty vector that outlives
    // the call. The row index itself must be below `row_count()`.
    static const std::vector<vt::Cell> kNone;
    const auto& r = (*s_.rows)[row];
    return r ? *r : kNone;
  }
  std::optional<std::string> uri(std::uint16_t col, std::size_t row) const {
    if (!s_.hyperlink || row >= row_count()) return std::nullopt;
    return s_.hyperlink(col, std::uint16_t(row));
  }

  // A wide character stores its text in the left cell and leaves the right one empty. Without this
  // test the right cell would look like a gap and split words.
  bool right_half(const std::vector<vt::Cell>& c, std::size_t i) const {
    return i > 0 && i < c.size() && c[i].text.empty() && c[i - 1].wide;
  }

  // The plain-text notion of a blank cell: empty (but not the right half of
  // a wide character) or holding white space.
  bool blank(std::size_t row, std::size_t i) const {
    const auto& c = cells(row);
    // Columns past the stored cells count as blank, so scans to the right end there.
    if (i >= c.size()) return true;
    if (c[i].text.empty()) return !right_half(c, i);
    const std::string_view t = c[i].text;
    for (std::size_t k = 0; k < t.size();) {
      const auto step = text::decode_utf8(t, k);
      if (step.valid() && text::is_white_space(step.scalar)) return true;
      k += step.length;
    }
    return false;
  }

  std::optional<std::size_t> first_nonblank(std::size_t row) const {
    for (std::size_t i = 0; i < cells(row).size(); ++i) {
      if (!blank(row, i)) return i;
    }
    return std::nullopt;
  }
  std::optional<std::size_t> last_nonblank(std::size_t row) const {
    for (std::size_t i = cells(row).size(); i > 0; --i) {
      if (!blank(row, i - 1)) return i - 1;
    }
    return std::nullopt;
  }

  // Whether the cell belongs to `link`, with the right half of a wide character answering for its
  // left half. Positions outside the screen give false, which is what ends the scanning loops in
  // `extent`.
  bool osc8_at(std::size_t row, std::size_t col, const std::string& link) const {
    if (row >= row_count() || col >= cells(row).size()) return false;
    if (uri(std::uint16_t(col), row) == link) return true;
    return right_half(cells(row), col) && uri(std::uint16_t(col - 1), row) == link;
  }

  // Makes one unit per character in reading order, a wide character covering two columns. Row
  // breaks leave no trace in the list, which is how a wrapped path reads as one text.
  std::vector<Unit> units_for_pieces(const std::vector<Piece>& pieces) const {
    std::vector<Unit> units;
    for (const Piece& p : pieces) {
      const auto& c = cells(p.row);
      for (std::size_t j = p.start; j < p.end && j < c.size();) {
        if (right_half(c, j)) {
          // A first piece may begin on the right half of a wide character; the unit then starts
          // one column earlier so that the character is not lost. Later right halves are skipped.
          if (units.empty()) units.push_back(unit(p.row, j - 1, std::min(j + 1, c.size())));
          ++j;
          continue;
        }
        const std::size_t width = (c[j].wide && j + 1 < c.size() && c[j + 1].text.empty()) ? 2 : 1;
        units.push_back(unit(p.row, j, std::min(j + width, c.size())));
        j += width;
      }
    }
    return units;
  }

  std::uint16_t cols() const { return s_.cols; }

 private:
  Unit unit(std::size_t row, std::size_t start, std::size_t end) const {
    const vt::Cell& c = cells(row)[start];
    Unit u;
    u.text = c.text, u.row = row, u.start = std::uint16_t(start), u.end = std::uint16_t(end);
    u.bold = c.bold, u.italic = c.italic, u.underline = c.underline, u.fg = c.fg, u.bg = c.bg;
    return u;
  }
  const LinkScreen& s_;
};

// One query for one pointer position. Several methods move `result` out when they return, so an
// object is good for a single search.
struct Search {
  const Screen& screen;
  std::uint16_t col;
  std::size_t row;
  bool with_text;
  std::vector<Hit> result;

  void add(Hit h) { push_unique_hit(result, std::move(h)); }
  void add_all(std::vector<Hit> hits) {
    for (Hit& h : hits) add(std::move(h));
  }
  Recognise opts(bool is_explicit, bool no_url, std::optional<std::string_view> parent,
                 bool show_missing) const {
    Recognise r;
    r.row = row, r.col = col, r.is_explicit = is_explicit, r.no_url = no_url;
    r.parent = parent, r.show_missing = show_missing;
    return r;
  }

  // The run of non-blank cells around the pointer, joined with rows above
  // and below when the text reaches within 4 columns of the right edge
  // (a soft-wrapped path); every combination of joined rows is tried.
  void plain_text(bool is_explicit, bool no_url, std::optional<std::string_view> parent) {
    if (row >= screen.row_count() || col >= screen.cells(row).size() || screen.blank(row, col))
      return;
    // The run is the half-open range [s, e) and contains the pointer's cell, which was just found
    // not to be blank.
    std::size_t s = col, e = col + 1;
    while (s > 0 && !screen.blank(row, s - 1)) --s;
    while (e < screen.cells(row).size() && !screen.blank(row, e)) ++e;
    // With 80 columns the last used column must be 75 or higher: 75 + 1 + 4 = 80. The slack allows
    // for programs that wrap a little before the edge.
    const auto near_edge = [&](std::size_t last) { return last + 1 + 4 >= screen.cols(); };

    std::vector<Piece> below, above;
    for (std::size_t cur = row, end = e; below.size() < kMaxRowsJoined;) {
      const auto last = screen.last_nonblank(cur);
      // Going down requires that the current run is the last thing on its row and ends near the
      // edge; otherwise the next row is separate text. The first run of the next row is then
      // taken, whatever its indentation.
      if (!last || end != *last + 1 || !near_edge(*last) || cur + 1 >= screen.row_count()) break;
      const std::size_t r = cur + 1;
      const auto first = screen.first_nonblank(r);
      if (!first) break;
      std::size_t e2 = *first;
      while (e2 < screen.cells(r).size() && !screen.blank(r, e2)) ++e2;
      below.push_back({r, std::uint16_t(*first), std::uint16_t(e2)});
      cur = r, end = e2;
    }
    for (std::size_t cur = row, start = s; above.size() < kMaxRowsJoined && cur > 0;) {
      // Going up is the mirror image: the current run must be the first thing on its row, and the
      // row above must end near the edge.
      if (screen.first_nonblank(cur) != start) break;
      const std::size_t r = cur - 1;
      const auto last = screen.last_nonblank(r);
      if (!last || !near_edge(*last)) break;
      std::size_t s2 = *last;
      while (s2 > 0 && !screen.blank(r, s2 - 1)) --s2;
      above.push_back({r, std::uint16_t(s2), std::uint16_t(*last + 1)});
      cur = r, start = s2;
    }

    std::vector<Hit> plain;
    for (std::size_t a = 0; a <= above.size(); ++a) {
      for (std::size_t b = 0; b <= below.size(); ++b) {
        // `above` was filled from the nearest row outwards, so the reversed tail gives the `a`
        // nearest rows from top to bottom. With rows 6 and 5 collected, a = 1 yields row 6 and a =
        // 2 yields rows 5, 6.
        std::vector<Piece> pieces(above.rend() - std::ptrdiff_t(a), above.rend());
        pieces.push_back({row, std::uint16_t(s), std::uint16_t(e)});
        pieces.insert(pieces.end(), below.begin(), below.begin() + std::ptrdiff_t(b));
        const auto units = screen.units_for_pieces(pieces);
        // The text alone is a guess about where a path ends, so these hits do not ask to be shown
        // when the file is missing.
        for (Hit& h : hits_from_units(units, opts(is_explicit, no_url, parent, false))) {
          push_unique_hit(plain, std::move(h));
        }
      }
    }
    const auto cells = [](const Hit& h) {
      std::size_t n = 0;
      for (const Span& sp : h.spans) n += std::size_t(sp.end - sp.start);
      return n;
    };
    // Hits covering more cells come first, so a complete wrapped path is tried before the fragment
    // on one row. The stable sort keeps the order in which equal ones were found.
    std::stable_sort(plain.begin(), plain.end(),
                     [&](const Hit& x, const Hit& y) { return cells(x) > cells(y); });
    add_all(std::move(plain));
  }

  // The link's cells: the run on the pointer's row and, when the link's
  // text reaches the row's ends, its continuation on up to 4 rows either way.
  std::vector<Piece> extent(std::uint16_t c, const std::string& link) const {
    std::size_t start = c, end = std::size_t(c) + 1;
    while (start > 0 && screen.osc8_at(row, start - 1, link)) --start;
    while (screen.osc8_at(row, end, link)) ++end;

    std::vector<Piece> above, below;
    for (std::size_t cur = row, s = start; cur > 0 && above.size() < kMaxRowsJoined;) {
      const auto first = screen.first_nonblank(cur);
      // The link can continue from the row above only if its run covers the first non-blank cell
      // here; text before it means that the link starts on this row.
      if (!first || s > *first) break;
      const std::size_t r = cur - 1;
      const auto last = screen.last_nonblank(r);
      if (!last || !screen.osc8_at(r, *last, link)) break;
      std::size_t s2 = *last;
      while (s2 > 0 && screen.osc8_at(r, s2 - 1, link)) --s2;
      above.push_back({r, std::uint16_t(s2), std::uint16_t(*last + 1)});
      cur = r, s = s2;
    }
    for (std::size_t cur = row, e = end;
         below.size() < kMaxRowsJoined && cur + 1 < screen.row_count();) {
      const auto last = screen.last_nonblank(cur);
      // Likewise, other text after the run means that the link ends on this row.
      if (!last || *last >= e) break;
      const std::size_t r = cur + 1;
      const auto first = screen.first_nonblank(r);
      if (!first || !screen.osc8_at(r, *first, link)) break;
      std::size_t e2 = *first + 1;
      while (screen.osc8_at(r, e2, link)) ++e2;
      const auto r_last = screen.last_nonblank(r);
      // Blank cells at the end of a row may carry the link too and are cut from the piece, but at
      // least one cell stays. With the link on columns 0 to 79 and text up to 59, the piece is 0
      // to 60. The uncut `e2` is what the next round compares with.
      const std::size_t until = std::max(*first + 1, std::min(r_last ? *r_last + 1 : 0, e2));
      below.push_back({r, std::uint16_t(*first), std::uint16_t(until)});
      cur = r, e = e2;
    }

    std::size_t own_end = end;
    // A link on one row keeps its trailing blanks. Once rows are joined they would land in the
    // middle of the text, so the own row is cut after its last non-blank cell, though never before
    // the end of the pointer's character.
    if (!above.empty() || !below.empty()) {
      const auto& cells = screen.cells(row);
      const bool wide_here = c < cells.size() && cells[c].wide &&
                             std::size_t(c) + 1 < cells.size() && cells[c + 1].text.empty();
      const auto last = screen.last_nonblank(row);
      own_end = std::max<std::size_t>(std::size_t(c) + (wide_here ? 2 : 1),
                                      std::min(last ? *last + 1 : 0, end));
    }
    std::vector<Piece> pieces(above.rbegin(), above.rend());
    pieces.push_back({row, std::uint16_t(start), std::uint16_t(own_end)});
    pieces.insert(pieces.end(), below.begin(), below.end());
    return pieces;
  }

  bool holds_pointer(const std::vector<Unit>& units) const {
    return std::any_of(units.begin(), units.end(),
                       [&](const Unit& u) { return u.contains(row, col); });
  }

  // Handles a URI that is valid UTF-8 by kind: first one that `safe_link` accepts, then a local
  // file, then other `file:` URIs, then the rest. The label is also read as text for files, since
  // it can hold a line number or a fuller path than the URI.
  std::vector<Hit> valid_link(const std::string& link, const std::vector<Unit>& units) {
    const bool fffd = link.find(kReplacement) != std::string::npos;
    std::string_view base = link;
    while (base.ends_with(kReplacement)) base.remove_suffix(kReplacement.size());
    const auto layout = partition_osc8_units(units, row, col, !fffd);
    const bool split = layout && layout->split;

    if (safe_link(link)) {
      if (split) {
        const auto trimmed = trim_row_trailing_blank_units(layout->body);
        auto spans = non_empty_spans(trimmed, layout->body);
        const auto repaired =
            repair_corrupted_osc8_uri(link, base, "", layout->head_text, layout->body, trimmed);
        // The repaired address is partly built from screen text, so it has to pass `safe_link`
        // again before it is offered.
        if (repaired && safe_link(*repaired)) {
          if (!layout->cursor_in_head) {
            return {Hit{std::move(spans), UrlTarget{*repaired}, true, false}};
          }
          // On the head the repaired address is not offered. Without text there is no hit at all;
          // with text the URI is used as it was given.
          if (!with_text) return {};
        }
      }
      return {Hit{spans_for_units(units), UrlTarget{link}, true, false}};
    }

    if (const auto file = parse_file_uri(link)) {
      // `parent` owns the string that `parent_view` points into, so it must stay alive until the
      // last recogniser call below.
      const auto parent = file_uri_parent_dir(link);
      const std::optional<std::string_view> parent_view =
          parent ? std::optional<std::string_view>(*parent) : std::nullopt;
      // The URI's own path goes first. When the layout is split or characters were lost, the path
      // may be wrong, so its absence is not reported as a missing file.
      add({spans_for_units(units), PathTarget{file->path, file->line}, true, !(split || fffd)});
      if (layout && layout->cursor_in_head) {
        if (with_text) plain_text(false, true, parent_view);
        return std::move(result);
      }
      const auto trimmed = trim_row_trailing_blank_units(layout ? layout->body : units);
      if (layout && (split || fffd)) {
        const auto repaired =
            repair_corrupted_osc8_uri(link, base, "", layout->head_text, layout->body, trimmed);
        if (repaired) {
          if (const auto f = parse_file_uri(*repaired)) {
            // The repaired path is a better guess than the damaged one and may be shown as
            // missing.
            add({non_empty_spans(trimmed, layout->body), PathTarget{f->path, f->line}, true, true});
          }
        }
      }
      // The label is read without trailing blanks unless the pointer is on one of them; then the
      // untrimmed body is used, so that the scanned units still contain the pointer.
      const std::vector<Unit>& scan =
          !split ? units : (holds_pointer(trimmed) ? trimmed : layout->body);
      add_all(hits_from_units(scan, opts(true, true, parent_view, split || fffd)));
      plain_text(true, true, parent_view);
      return std::move(result);
    }

    if (istarts_with(link, "file:")) {  // a file on another machine: the text alone
      add_all(hits_from_units(units, opts(true, true, std::nullopt, true)));
      plain_text(true, true, std::nullopt);
      return std::move(result);
    }
    // For any other scheme the URI is not offered as a target; at most the visible text is
    // searched, and then without URLs.
    if (with_text) plain_text(false, true, std::nullopt);
    return std::move(result);
  }

  // A URI cut inside a character (see link_uri.hpp): rebuilt from the head
  // printed before the label.
  std::vector<Hit> cut_link(const std::string& link, const std::vector<Unit>& units) {
    std::size_t valid = 0;
    while (valid < link.size()) {
      const auto step = text::decode_utf8(link, valid);
      if (!step.valid()) break;
      valid += step.length;
    }
    const std::string_view prefix = std::string_view(link).substr(0, valid);
    const std::string_view cut = std::string_view(link).substr(valid);
    // The scheme is read from the intact part only. Other schemes get no repair, just the visible
    // text if that was asked for.
    const bool url_link = istarts_with(prefix, "https://") || istarts_with(prefix, "http://") ||
                          istarts_with(prefix, "mailto:");
    const bool file_link = !url_link && istarts_with(prefix, "file:");
    if (!url_link && !file_link) {
      if (with_text) plain_text(false, true, std::nullopt);
      return std::move(result);
    }
    const auto layout = partition_osc8_units(units, row, col, false);
    if (!layout) return {};
    if (layout->cursor_in_head) {
      if (with_text) plain_text(false, true, std::nullopt);
      return std::move(result);
    }
    const auto trimmed = trim_row_trailing_blank_units(layout->body);
    auto spans = non_empty_spans(trimmed, layout->body);
    if (const auto repaired = repair_corrupted_osc8_uri(link, prefix, cut, layout->head_text,
                                                        layout->body, trimmed)) {
      // A repair counts only if it yields an acceptable address of the same kind as the cut one: a
      // web link must pass `safe_link`, a file must parse as a file URI.
      if (url_link && safe_link(*repaired)) add({spans, UrlTarget{*repaired}, true, false});
      if (file_link) {
        if (const auto f = parse_file_uri(*repaired)) {
          add({spans, PathTarget{f->path, f->line}, true, true});
        }
      }
    }
    const auto parent = file_link ? file_uri_parent_dir(prefix) : std::nullopt;
    const std::optional<std::string_view> parent_view =
        parent ? std::optional<std::string_view>(*parent) : std::nullopt;
    const std::vector<Unit>& scan = holds_pointer(trimmed) ? trimmed : layout->body;
    // The label is searched even after a successful repair, as a fallback behind it. URLs in the
    // text are accepted only when the cut link was itself a URL.
    add_all(hits_from_units(scan, opts(true, !url_link, parent_view, true)));
    plain_text(true, !url_link, parent_view);
    return std::move(result);
  }
};

}  // namespace

// Reads the hyperlink of a viewport cell as raw bytes, which need not be valid UTF-8; `targets_at`
// checks that. No terminal, no link and a failed call all give none.
std::optional<std::string> hyperlink_bytes(VirarezTerminal* terminal, std::uint16_t col,
                                           std::uint16_t row) {
  if (!terminal) return std::nullopt;
  VirarezGridRef ref{};
  ref.size = sizeof(VirarezGridRef);
  const VirarezPoint point{VIRAREZ_POINT_VIEWPORT, col, row};
  if (virarez_terminal_grid_ref(terminal, point, &ref) != 0) return std::nullopt;
  std::string buf(512, '\0');
  std::size_t len = 0;
  int rc = virarez_grid_ref_hyperlink_uri(&ref, reinterpret_cast<std::uint8_t*>(buf.data()),
                                          buf.size(), &len);
  // Most URIs fit the first 512 bytes. When they do not, `len` holds the size needed and one retry
  // is made with exactly that. Above the cap there is no retry, `rc` stays non-zero and the link
  // is ignored.
  if (rc == VIRAREZ_OUT_OF_SPACE && len <= kMaxHyperlink) {
    buf.assign(len, '\0');
    rc = virarez_grid_ref_hyperlink_uri(&ref, reinterpret_cast<std::uint8_t*>(buf.data()),
                                        buf.size(), &len);
  }
  if (rc != 0 || len == 0 || len > buf.size()) return std::nullopt;
  buf.resize(len);
  return buf;
}

// Borrows the frame's rows and the terminal, so the result must not outlive either. Cells come
// from the frame but URIs are read from the terminal at the time of each call, so both should
// describe the same screen.
LinkScreen link_screen(vt::Vt& vt, const vt::Frame& frame) {
  VirarezTerminal* terminal = vt.terminal();
  return LinkScreen{&frame.rows, vt.cols(), [terminal](std::uint16_t col, std::uint16_t row) {
                      return hyperlink_bytes(terminal, col, row);
                    }};
}

std::vector<Hit> targets_at(const LinkScreen& s, std::uint16_t col, std::uint16_t row,
                            bool with_text) {
  const Screen screen(s);
  Search search{screen, col, row, with_text, {}};
  if (row >= screen.row_count()) return {};

  // `c` is the cell that carries the link, while `col` stays where the pointer is. They differ by
  // one on the right half of a wide character.
  std::uint16_t c = col;
  std::optional<std::string> link = screen.uri(col, row);
  if (!link && col > 0) {
    // The right half of a wide character carries no link of its own.
    const auto& cells = screen.cells(row);
    if (col < cells.size() && cells[col - 1].wide && cells[col].text.empty()) {
      link = screen.uri(std::uint16_t(col - 1), row);
      if (link) c = std::uint16_t(col - 1);
    }
  }
  if (!link) {
    // Plain text is the one case with no URI to compare against, so URLs and paths are both looked
    // for and the hits are not explicit.
    if (with_text) search.plain_text(false, false, std::nullopt);
    return std::move(search.result);
  }
  const auto units = screen.units_for_pieces(search.extent(c, *link));
  return text::is_valid_utf8(*link) ? search.valid_link(*link, units)
                                    : search.cut_link(*link, units);
}

}  // namespace tarv::app::terminal::links
