/*
 * Turns a row of cells into background runs, glyph runs, sprites and decorations, and keeps
 * prepared rows by content. split_row walks the cells from left to right and extends a matching
 * run or opens a new one, so its lists depend on that order. fit_fallbacks then cuts fitted cells
 * out of the glyph runs; it has to come before shaping, because the pieces it cuts start with an
 * empty shaped field. ShapedRows stores rows under a hash of their cells, and its use_key has to
 * run before find, which doesn't check the key.
 */
#include "terminal/row_paint.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"
#include "terminal/legible.hpp"
#include "terminal/sprite.hpp"

namespace tarv::app::terminal {

namespace {
void add_background(RowPaint& out, std::uint16_t col, std::optional<vt::Rgb> color, bool selected) {
  if (!out.backgrounds.empty()) {
    auto& last = out.backgrounds.back();
    if (last.first + last.count == col && last.color == color && last.selected == selected) {
      ++last.count;
      return;
    }
  }
  out.backgrounds.push_back({col, 1, color, selected});
}

void add_decoration(RowPaint& out, Decoration::Kind kind, std::uint16_t col, std::uint16_t width,
                    vt::Rgb color, UnderlineStyle style = UnderlineStyle::Single) {
  // Kinds interleave in the list, so the search goes back to the newest entry of this kind and
  // tries only that one. With columns 0 and 1 both underlined and struck through, the underline of
  // 1 passes over the strikethrough of 0 and extends the first entry to a count of 2.
  for (auto it = out.decorations.rbegin(); it != out.decorations.rend(); ++it) {
    if (it->kind != kind) continue;
    if (it->first + it->count == col && it->color == color && it->style == style) {
      it->count = static_cast<std::uint16_t>(it->count + width);
      return;
    }
    break;
  }
  out.decorations.push_back({kind, col, width, color, style});
}
}  // namespace

RowPaint split_row(const std::vector<vt::Cell>& cells, vt::Rgb default_bg) {
  RowPaint out;
  // Neighbouring cells mostly share their colours: the last correction is
  // kept.
  struct Legible {
    vt::Rgb fg, bg, out;
  };
  std::optional<Legible> last;
  auto legible = [&](vt::Rgb fg, vt::Rgb bg) {
    if (!last || last->fg != fg || last->bg != bg)
      last = Legible{fg, bg, legible_for_cell(fg, bg, default_bg)};
    return last->out;
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const vt::Cell& c = cells[i];
    const auto col = static_cast<std::uint16_t>(i);
    const bool plain_bg = c.bg == default_bg;
    if (!plain_bg || c.selected)
      add_background(out, col, plain_bg ? std::nullopt : std::optional<vt::Rgb>(c.bg), c.selected);
    const std::uint16_t width = c.wide ? 2 : 1;
    // Faint text on the frame's own background keeps its colour: it is
    // meant to recede.
    const vt::Rgb fg = c.faint && plain_bg ? c.fg : legible(c.fg, c.bg);
    // 0 to 4 are the values of UnderlineStyle, which keeps the cast valid; anything higher draws
    // no underline.
    if (c.underline < 5)
      add_decoration(out, Decoration::Kind::Underline, col, width,
                     c.underline_color ? legible(*c.underline_color, c.bg) : fg,
                     static_cast<UnderlineStyle>(c.underline));
    if (c.strikethrough) add_decoration(out, Decoration::Kind::Strikethrough, col, width, fg);
    if (c.overline) add_decoration(out, Decoration::Kind::Overline, col, width, fg);
    // Blank cells leave only here, after their background and decorations are recorded.
    if (c.text.empty() || c.text == " ") continue;
    if (sprite::covers(c.text)) {
      out.sprites.push_back({col, text::decode_utf8(c.text, 0).scalar, c.fg, c.faint});
      continue;
    }
    GlyphRun* run = nullptr;
    // Blank and sprite cells don't end a run, since each code point carries its column: a, a space
    // and b in one style give the text ab with columns 0 and 2.
    if (!out.glyphs.empty()) {
      auto& last = out.glyphs.back();
      if (last.color == fg && last.bold == c.bold && last.italic == c.italic &&
          last.faint == c.faint && last.wide == c.wide)
        run = &last;
    }
    if (!run) {
      out.glyphs.push_back(GlyphRun{col, {}, {}, fg, c.bold, c.italic, c.faint, c.wide, {}, {}});
      run = &out.glyphs.back();
    }
    // Every code point of the cluster sits on the cell: combining marks
    // land on their base.
    for (std::size_t at = 0; at < c.text.size();) {
      // An e with a combining acute accent at column 3 adds three bytes of text and the column 3
      // twice.
      const auto step = text::decode_utf8(c.text, at);
      run->text.append(c.text, at, step.length);
      run->columns.push_back(col);
      at += step.length;
    }
  }
  return out;
}

void ShapedRows::use_key(const RowPaintCache::Key& k) {
  if (key == k) return;
  key = k;
  by_cells.clear();
  order.clear();
}

const RowPaint* ShapedRows::find(const std::vector<vt::Cell>& cells, std::uint64_t hash) const {
  auto found = by_cells.find(hash);
  if (found == by_cells.end() || !found->second.first || *found->second.first != cells)
    return nullptr;
  return &found->second.second;
}

void ShapedRows::keep(const vt::Row& row, std::uint64_t hash, const RowPaint& paint,
                      std::size_t rows) {
  auto [at, added] = by_cells.insert_or_assign(hash, std::make_pair(row, paint));
  (void)at;
  // A hash already in the map is in the queue too; queuing it twice would let the older entry
  // evict the row early.
  if (!added) return;
  order.push_back(hash);
  const std::size_t limit = std::max<std::size_t>(rows, 1) * screens;
  while (order.size() > limit) {
    by_cells.erase(order.front());
    order.pop_front();
  }
}

std::uint64_t cells_hash(const std::vector<vt::Cell>& cells) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  for (const vt::Cell& c : cells) {
    for (unsigned char ch : c.text) mix(ch);
    // 0x100 is no byte value, so it marks where a cell's text ends and its attributes begin.
    mix(0x100);
    mix(std::uint64_t(c.fg.r) << 16 | std::uint64_t(c.fg.g) << 8 | c.fg.b);
    mix(std::uint64_t(c.bg.r) << 16 | std::uint64_t(c.bg.g) << 8 | c.bg.b);
    mix(std::uint64_t(c.bold) | std::uint64_t(c.italic) << 1 | std::uint64_t(c.faint) << 2 |
        std::uint64_t(c.wide) << 3 | std::uint64_t(c.selected) << 4 |
        std::uint64_t(c.overline) << 5 | std::uint64_t(c.strikethrough) << 6 |
        std::uint64_t(c.underline) << 8);
    // Bit 32 keeps a present underline colour, black too, apart from text bytes and 24-bit
    // colours.
    if (c.underline_color)
      mix(std::uint64_t(1) << 32 | std::uint64_t(c.underline_color->r) << 16 |
          std::uint64_t(c.underline_color->g) << 8 | c.underline_color->b);
  }
  return h;
}

void fit_fallbacks(RowPaint& row,
                   const std::function<std::optional<FallbackFit>(std::string_view)>& fit_of) {
  std::vector<GlyphRun> out;
  out.reserve(row.glyphs.size());
  for (auto& run : row.glyphs) {
    // Wide and already fitted runs pass through whole, so a second call leaves earlier fits alone.
    if (run.wide || run.fit) {
      out.push_back(std::move(run));
      continue;
    }
    // The run is cut around every fitted cell; the pieces between keep
    // the run's style.
    GlyphRun rest{run.first, {}, {}, run.color, run.bold, run.italic, run.faint, false, {}, {}};
    // Pushes a copy, because rest keeps its style for the next piece. With a, é, ★ and b at
    // columns 0 to 3 and a fit for ★ alone, the result is aé from 0, ★ from 2 and b from 3.
    auto flush_rest = [&] {
      if (rest.columns.empty()) return;
      rest.first = rest.columns.front();
      out.push_back(rest);
      rest.text.clear();
      rest.columns.clear();
    };
    // at counts bytes and i counts code points; both have to reach the end of a cell together, or
    // later text would get the wrong columns.
    std::size_t at = 0, i = 0;
    while (i < run.columns.size()) {
      // One cell: its code points share a column.
      const std::size_t start = at;
      std::size_t j = i;
      while (j < run.columns.size() && run.columns[j] == run.columns[i]) {
        at += text::decode_utf8(run.text, at).length;
        ++j;
      }
      const std::string_view cell = std::string_view(run.text).substr(start, at - start);
      // Without the cast, bytes from 0x80 up are negative where char is signed and would pass for
      // ASCII.
      const bool ascii = std::all_of(cell.begin(), cell.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      std::optional<FallbackFit> fit = ascii ? std::nullopt : fit_of(cell);
      if (fit) {
        flush_rest();
        GlyphRun own{run.columns[i], std::string(cell), {},    run.color, run.bold,
                     run.italic,     run.faint,         false, fit,       {}};
        own.columns.assign(run.columns.begin() + std::ptrdiff_t(i),
                           run.columns.begin() + std::ptrdiff_t(j));
        out.push_back(std::move(own));
      } else {
        rest.text.append(cell);
        rest.columns.insert(rest.columns.end(), run.columns.begin() + std::ptrdiff_t(i),
                            run.columns.begin() + std::ptrdiff_t(j));
      }
      i = j;
    }
    flush_rest();
  }
  row.glyphs = std::move(out);
}

}  // namespace tarv::app::terminal
