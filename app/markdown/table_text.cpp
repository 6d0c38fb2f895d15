/*
 * Turns a table's cells into copy text and column widths, without drawing anything. Rows may
 * differ in length: Markdown output and measuring use the widest row or the alignment list,
 * whichever is longer. Widths take two steps: measure_columns gets run widths from a callback and
 * gives each column a preferred and a minimum width, then layout_columns fits these to the room by
 * growing, sharing or scrolling. The first row counts as the header in Markdown and in measuring,
 * while CSV treats all rows alike.
 */
#include "markdown/table_text.hpp"

#include <algorithm>
#include <cmath>

#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

namespace {

// Removes trailing white space a whole code point at a time. It steps back over UTF-8 continuation
// bytes to the lead byte, so a multi-byte space is never cut in half, and it stops at bytes that
// don't decode.
std::string rtrim(std::string s) {
  while (!s.empty()) {
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    auto st = text::decode_utf8(s, i);
    if (!st.valid() || !text::is_white_space(st.scalar)) break;
    s.erase(i);
  }
  return s;
}

// The search resumes after the inserted text, so turning "|" into "\|" doesn't find the same bar
// again. `from` must not be empty, since an empty string matches everywhere and the loop would
// never end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

std::size_t table_columns(const Table& t) {
  std::size_t n = t.aligns.size();
  for (const auto& row : t.rows) n = std::max(n, row.size());
  return n;
}

// A base of 14 gives about 13.03, 12 is raised to 12 from 11.17, and 20 is cut from 18.62 to 18.
float table_font_size(float base) { return std::clamp(base * 0.9310345f, 12.f, 18.f); }

std::string table_markdown(const Table& t) {
  std::size_t ncols = table_columns(t);
  std::string out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    out += "|";
    for (std::size_t j = 0; j < ncols; ++j) {
      std::string cell = j < t.rows[r].size() ? t.rows[r][j].text : "";
      // A Markdown row has to stay on one line, and a bare bar would start a new cell. The text
      // "a|b" followed by a newline comes out as "a\|b".
      std::replace(cell.begin(), cell.end(), '\n', ' ');
      cell = replace_all(std::move(cell), "|", "\\|");
      out += " ";
      out += text::trim_white_space(cell);
      out += " |";
    }
    out += "\n";
    // The delimiter row follows the first row directly; that is what makes the text a table with a
    // header.
    if (r == 0) {
      out += "|";
      for (std::size_t j = 0; j < ncols; ++j) {
        Align a = j < t.aligns.size() ? t.aligns[j] : Align::Left;
        out += a == Align::Center ? " :---: |" : a == Align::Right ? " ---: |" : " --- |";
      }
      out += "\n";
    }
  }
  return rtrim(std::move(out));
}

std::string table_csv(const Table& t) {
  // Only rows are counted here, so columns known from the alignment list alone add no trailing
  // commas.
  std::size_t m = 0;
  for (const auto& row : t.rows) m = std::max(m, row.size());
  if (m == 0) return "";
  std::string out;
  for (const auto& row : t.rows) {
    for (std::size_t j = 0; j < m; ++j) {
      if (j > 0) out += ",";
      std::string f(j < row.size() ? text::trim_white_space(row[j].text) : "");
      // A field holding a quote, comma or line break is wrapped in quotes and its own quotes are
      // doubled: say "hi" becomes "say ""hi""".
      if (f.find_first_of("\",\n\r") != std::string::npos) {
        out += "\"" + replace_all(f, "\"", "\"\"") + "\"";
      } else {
        out += f;
      }
    }
    out += "\n";
  }
  return rtrim(std::move(out));
}

namespace {

// One span has to cover the whole piece. That is enough because the caller cuts at each bold and
// code edge, so no piece straddles one.
bool inside(const std::vector<Span>& spans, std::size_t a, std::size_t b, bool Style::*flag) {
  for (const auto& s : spans)
    if (s.style.*flag && s.start <= a && b <= s.end) return true;
  return false;
}

}  // namespace

ColumnMeasure measure_columns(const Table& t, float f, const MeasureRun& measure) {
  std::size_t ncols = table_columns(t);
  ColumnMeasure m{std::vector<float>(ncols, 56.f), std::vector<float>(ncols, 56.f), f};
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t j = 0; j < t.rows[r].size() && j < ncols; ++j) {
      const Inline& cell = t.rows[r][j];
      std::string_view s = cell.text;
      float L = 0, W = 0;
      std::size_t pos = 0;
      // The `<=` lets empty text through once; the loop ends at the break, when no newline is
      // left.
      while (pos <= s.size()) {
        std::size_t nl = s.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? s.size() : nl;
        std::string_view raw = s.substr(pos, end - pos);
        std::string_view line = text::trim_white_space(raw);
        if (!line.empty()) {
          // Spans count bytes of the whole cell, so the trimmed line's position is turned back
          // into cell offsets.
          std::size_t ls = pos + std::size_t(line.data() - raw.data()), le = ls + line.size();
          std::vector<std::size_t> cuts{ls, le};
          for (const auto& sp : cell.spans)
            if (sp.style.bold || sp.style.code) {
              // Clamping folds a span outside this line into a duplicate edge, which `unique`
              // drops. In "a bold c" with bold at 2..6 the cuts are 0, 2, 6, 8.
              cuts.push_back(std::clamp(sp.start, ls, le));
              cuts.push_back(std::clamp(sp.end, ls, le));
            }
          std::sort(cuts.begin(), cuts.end());
          cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
          float width = 0;
          for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            std::size_t a = cuts[k], b = cuts[k + 1];
            bool code = inside(cell.spans, a, b, &Style::code);
            bool bold = !code && (r == 0 || inside(cell.spans, a, b, &Style::bold));
            width += measure(s.substr(a, b - a), bold, code) + (code ? 5.f : 0.f);
          }
          L = std::max(L, width);
          // Short ASCII words: the narrowest a body cell should get.
          std::size_t w = 0;
          while (w < line.size()) {
            while (w < line.size() && (line[w] == ' ' || line[w] == '\t')) ++w;
            std::size_t we = w;
            while (we < line.size() && line[we] != ' ' && line[we] != '\t') ++we;
            std::string_view wd = line.substr(w, we - w);
            bool ascii = std::all_of(wd.begin(), wd.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            // Words over 24 bytes or with non-ASCII text don't count, so one long address can't
            // force a column wide.
            if (!wd.empty() && wd.size() <= 24 && ascii)
              W = std::max(W, measure(wd, r == 0, false));
            w = we;
          }
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
      }
      // The 24 matches the 12 px of padding that render_table puts on each side of a cell.
      float p = std::max(L + 24, 56.f);
      float mn;
      if (r == 0) {
        mn = std::clamp(p, 58.f, 132.f);
      } else {
        float k = p > 260 ? 168.f : 116.f;
        // Text 300 wide with a longest word of 60 gives p = 324 and k = 168, so the minimum is
        // 168. The 58 in the upper bound keeps the clamp's limits in order for very short text.
        mn = std::clamp(std::max(W + 24, std::min(p, k)), 58.f, std::max(L + 24, 58.f));
      }
      m.preferred[j] = std::max(m.preferred[j], p);
      m.minimum[j] = std::max(m.minimum[j], mn);
    }
  }
  return m;
}

ColumnLayout layout_columns(const ColumnMeasure& m, float available, bool nested) {
  ColumnLayout out;
  std::size_t n = m.preferred.size();
  float A = std::min(std::max(available, 260.f), nested ? 756.f : 1080.f);
  float P = 0, M = 0;
  for (std::size_t j = 0; j < n; ++j) P += m.preferred[j], M += m.minimum[j];
  out.widths.resize(n);
  if (P <= A) {
    // Spare room is shared by preferred width: 100 and 200 in a room of 600 become 200 and 400.
    for (std::size_t j = 0; j < n; ++j)
      out.widths[j] = std::floor(m.preferred[j] + (A - P) * m.preferred[j] / std::max(P, 1.f));
  } else if (M <= A) {
    float S = 0;
    for (std::size_t j = 0; j < n; ++j) S += std::max(m.preferred[j] - m.minimum[j], 0.f);
    for (std::size_t j = 0; j < n; ++j) {
      // An empty cell prefers 56 but has a minimum of 58, so the difference can be negative and
      // must count as none.
      float slack = std::max(m.preferred[j] - m.minimum[j], 0.f);
      // Preferred 400 and 200 with minimums 168 and 100 in 500 leave 232 to share, giving 330 and
      // 169. Rounding down keeps the sum within the room.
      out.widths[j] = S > 0.01f ? std::floor(m.minimum[j] + (A - M) * slack / S)
                                : std::floor(m.minimum[j] + (A - M) / float(n));
    }
  } else {
    out.scrolls = true;
    for (std::size_t j = 0; j < n; ++j)
      out.widths[j] =
          std::ceil(std::clamp(m.preferred[j], m.minimum[j], std::max(m.minimum[j], 260.f)));
  }
  // Summed after rounding, so the total matches the widths actually used.
  for (float w : out.widths) out.total += w;
  return out;
}

}  // namespace tarv::markdown
