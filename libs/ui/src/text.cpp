// Text shaping and wrapping with QTextLayout. Offsets are UTF-8 bytes
// outside; QTextLayout works on UTF-16, so each layout keeps maps both ways
// that never split a sequence or a surrogate pair.

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tarv/ui/layout.hpp"
#include "text_impl.hpp"

namespace tarv::ui {

// ---- ShapedText ----

Size ShapedText::size() const { return impl_ ? impl_->size : Size{}; }
// With no layout behind it, a ShapedText answers zero here and to the other questions of size, so
// an empty one can be measured without a check.
float ShapedText::line_height() const { return impl_ ? impl_->line_height : 0; }
float ShapedText::first_baseline() const { return impl_ ? impl_->first_baseline : 0; }
std::size_t ShapedText::line_count() const {
  return impl_ ? std::size_t(impl_->layout->lineCount()) : 0;
}
std::size_t ShapedText::len() const { return impl_ ? impl_->len : 0; }

// Gives the byte at which each line begins, whether it was wrapped or broken by a newline:
// "ab\ncd" gives 0 and 3, as the break belongs to the line it ends.
std::vector<std::size_t> ShapedText::line_starts() const {
  std::vector<std::size_t> out;
  if (!impl_) return out;
  for (int i = 0; i < impl_->layout->lineCount(); ++i)
    out.push_back(impl_->u16_to_u8[std::size_t(impl_->layout->lineAt(i).textStart())]);
  return out;
}

// Gives the caret's x before the byte and the top of its line, not the baseline. A byte inside a
// multi-byte character gives the character's start, since all its bytes map to the same unit.
Point ShapedText::position_for_index(std::size_t index) const {
  if (!impl_) return {};
  index = std::min(index, impl_->len);
  int u16 = impl_->u8_to_u16[index];
  QTextLayout& l = *impl_->layout;
  for (int i = 0; i < l.lineCount(); ++i) {
    QTextLine line = l.lineAt(i);
    bool last = i + 1 == l.lineCount();
    // Strictly less, so an index at a wrap point belongs to the line that follows: with lines
    // covering 0 to 5 and 5 to 9, index 5 stands at the start of the second. The last line also
    // takes the end of the text, which no line contains.
    if (u16 < line.textStart() + line.textLength() || last) {
      return {float(line.cursorToX(u16)), float(i) * impl_->line_height};
    }
  }
  return {};
}

// Suits the placing of a caret, as points outside the text get an index too: those above or below
// are moved to the first or last line, and x picks the nearest gap between characters.
std::size_t ShapedText::index_for_point(Point p) const {
  if (!impl_ || impl_->layout->lineCount() == 0) return 0;
  QTextLayout& l = *impl_->layout;
  int li = std::clamp(int(std::floor(p.y / impl_->line_height)), 0, l.lineCount() - 1);
  int u16 = l.lineAt(li).xToCursor(p.x, QTextLine::CursorBetweenCharacters);
  // The map has one entry more than there are units, so the position after the last character is
  // valid and leads to the byte length.
  u16 = std::clamp(u16, 0, int(impl_->u16_to_u8.size()) - 1);
  return impl_->u16_to_u8[std::size_t(u16)];
}

std::optional<std::size_t> ShapedText::index_at(Point p) const {
  if (!impl_ || impl_->layout->lineCount() == 0 || p.y < 0 || p.x < 0) return std::nullopt;
  QTextLayout& l = *impl_->layout;
  int li = int(std::floor(p.y / impl_->line_height));
  if (li >= l.lineCount()) return std::nullopt;
  QTextLine line = l.lineAt(li);
  if (p.x >= float(line.naturalTextWidth())) return std::nullopt;
  // Gives the character the point is on; the mode between characters would move on to the next one
  // past its middle.
  int u16 = line.xToCursor(p.x, QTextLine::CursorOnCharacter);
  u16 = std::clamp(u16, 0, int(impl_->u16_to_u8.size()) - 1);
  return impl_->u16_to_u8[std::size_t(u16)];
}

// Gives one rectangle for each line the range touches, a full line height tall. With lines
// covering 0 to 5 and 5 to 9, the range 3 to 7 splits into 3 to 5 and 5 to 7. An empty or reversed
// range gives none.
std::vector<Bounds> ShapedText::rects_for_range(std::size_t start, std::size_t end) const {
  std::vector<Bounds> out;
  if (!impl_ || start >= end) return out;
  start = std::min(start, impl_->len);
  end = std::min(end, impl_->len);
  int a16 = impl_->u8_to_u16[start], b16 = impl_->u8_to_u16[end];
  QTextLayout& l = *impl_->layout;
  for (int i = 0; i < l.lineCount(); ++i) {
    QTextLine line = l.lineAt(i);
    int ls = line.textStart(), le = ls + line.textLength();
    int a = std::max(a16, ls), b = std::min(b16, le);
    if (a >= b) continue;
    float x0 = float(line.cursorToX(a));
    // A range that reaches the line's end stops at the end of the line's text, because that index
    // may already belong to the next line.
    float x1 = b >= le ? float(line.naturalTextWidth()) : float(line.cursorToX(b));
    // In right-to-left text x falls as the index grows, so the edges can come out the wrong way
    // round.
    if (x1 < x0) std::swap(x0, x1);
    out.push_back({x0, float(i) * impl_->line_height, x1 - x0, impl_->line_height});
  }
  return out;
}

// Cuts the layout's glyphs into pieces, each with the colour of its run, or none where the run
// sets none. It appends without clearing, so it must run once per layout; pieces_built records
// that it has.
void ShapedTextImpl::build_pieces() const {
  pieces_built = true;
  if (colored_ranges.empty()) {
    for (auto& r : layout->glyphRuns()) pieces.push_back({r, std::nullopt});
    return;
  }
  // Range i takes range_colors[i], so shape() has to fill both lists in step. Glyphs outside the
  // ranges are not collected.
  for (std::size_t i = 0; i < colored_ranges.size(); ++i) {
    auto [start, length] = colored_ranges[i];
    if (length <= 0) continue;
    for (auto& r : layout->glyphRuns(start, length)) pieces.push_back({r, range_colors[i]});
  }
}

// ---- TextSystem ----

namespace {

// Decodes the text and fills both offset maps, each one entry longer than its text so that the end
// can be looked up. For "é😀", 6 bytes and 3 units, u8_to_u16 becomes 0 0 1 1 1 1 3 and u16_to_u8
// becomes 0 2 2 6: both halves of the surrogate pair lead to the emoji's first byte.
QString to_utf16(std::string_view s, std::vector<int>& u8_to_u16,
                 std::vector<std::uint32_t>& u16_to_u8) {
  QString out = QString::fromUtf8(s.data(), qsizetype(s.size()));
  u8_to_u16.assign(s.size() + 1, 0);
  u16_to_u8.assign(std::size_t(out.size()) + 1, std::uint32_t(s.size()));
  std::size_t i = 0;
  int u = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 110xxxxx begins 2 bytes, 1110xxxx 3 and 11110xxx 4. A stray
    // byte counts as 1, so the walk still moves on.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is shortened, or the writes below would pass the
    // end of the map.
    if (i + n > s.size()) n = s.size() - i;
    int units = n == 4 ? 2 : 1;
    for (std::size_t k = 0; k < n; ++k) u8_to_u16[i + k] = u;
    // For malformed bytes the decoded string can be shorter than this walk expects, so the index
    // is checked as well.
    for (int k = 0; k < units && std::size_t(u + k) < u16_to_u8.size(); ++k)
      u16_to_u8[std::size_t(u + k)] = std::uint32_t(i);
    i += n;
    u += units;
  }
  u8_to_u16[s.size()] = int(out.size());
  // QTextLayout breaks lines at U+2028, not at "\n".
  for (auto& ch : out)
    if (ch == QChar('\n')) ch = QChar(QChar::LineSeparator);
  // The line separator replaced one unit with one unit, so the maps still fit.
  return out;
}

}  // namespace

// Holds what survives between calls: shaped layouts in two generations, and the glyphs of single
// cells with the fonts they come from. Layouts drop out when they go unused; cell glyphs and fonts
// stay as long as this object.
struct TextSystem::Impl {
  std::unordered_map<std::uint64_t, std::shared_ptr<ShapedTextImpl>> current, previous;
  // Per code point and font: the font that has it and the glyph, found
  // once by laying out that code point alone.
  // Fonts are numbered (0: none has the code point) so that a glyph's
  // entry is two integers and runs split where the number changes.
  struct CellGlyph {
    std::uint32_t font = 0;
    quint32 glyph = 0;
  };
  std::unordered_map<std::uint64_t, CellGlyph> cell_glyphs;
  // Entry 0 is a placeholder for no font, so real fonts count from 1. The list of families must
  // grow in step with this one.
  std::vector<QRawFont> cell_fonts{QRawFont()};
  // Each cell font's family, asked once when it is numbered.
  std::vector<QString> cell_families{QString()};
  // The numbers are positions in cell_fonts and are kept in cell_glyphs, so entries must not be
  // removed or moved.
  std::uint32_t cell_font_id(const QRawFont& f) {
    if (!f.isValid()) return 0;
    for (std::size_t i = 1; i < cell_fonts.size(); ++i)
      if (cell_fonts[i] == f) return std::uint32_t(i);
    if (!drawable(f)) return 0;
    cell_fonts.push_back(f);
    cell_families.push_back(f.familyName());
    return std::uint32_t(cell_fonts.size() - 1);
  }
  // A font with outlines of its own. When no installed font covers a
  // character's script, the layout hands back a stand-in engine that has
  // no font file, no tables and no family at all (asking its family name
  // reads past an empty list); it draws nothing useful, so such a
  // character is drawn as the face's own missing-glyph box instead.
  static bool drawable(const QRawFont& f) { return !f.fontTable("cmap").isEmpty(); }
  QString sans, mono;
  // Colour emoji for pictographs a terminal face lacks, ahead of
  // fontconfig's own fallback (which picks a monochrome face that happens
  // to have them); empty when not installed.
  QString emoji;

  // Emoji and pictograph blocks: symbols, dingbats, arrows and the
  // supplementary planes' pictographs.
  static bool pictograph(char32_t cp) {
    return (cp >= 0x2300 && cp <= 0x23FF) || (cp >= 0x2600 && cp <= 0x27BF) ||
           (cp >= 0x2B00 && cp <= 0x2BFF) || (cp >= 0x1F000 && cp <= 0x1FAFF);
  }

  Impl() {
    // The UI face: Noto Sans where installed, else the desktop's own UI
    // font as fontconfig names it. Chinese falls back through fontconfig,
    // which the packaged configuration points at Noto Sans CJK SC.
    const QStringList installed = QFontDatabase::families();
    QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    general.setStyleHint(QFont::SansSerif);
    sans = installed.contains("Noto Sans") ? QString("Noto Sans") : QFontInfo(general).family();
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    mono = QFontInfo(fixed).family();
    if (installed.contains("Noto Color Emoji")) emoji = "Noto Color Emoji";
  }

  // An empty name and ".SystemUIFont" give the UI face, "Menlo" the fixed-width one. Other names
  // pass through unchecked, and Qt picks a substitute for one that is not installed.
  QString family(std::string_view f) const {
    if (f.empty() || f == ".SystemUIFont") return sans;
    if (f == "Menlo") return mono;
    return QString::fromUtf8(f.data(), qsizetype(f.size()));
  }

  QFont font(std::string_view fam, float size, int weight, bool italic) const {
    QFont f(family(fam));
    // This call takes whole pixels only, so a fractional size is set again in points, and the
    // later call wins. 13 stays 13 pixels, while 13.5 becomes 10.125 points, which is 13.5 pixels
    // at 96 dots per inch.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    if (std::abs(size - std::round(size)) > 0.01f) f.setPointSizeF(size * 72.0 / 96.0);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    // Hinting and antialiasing as fontconfig says (the user's settings);
    // nothing forced here.
    return f;
  }
  QFont font(const ResolvedText& t) const { return font(t.family, t.size, t.weight, t.italic); }

  static std::uint64_t mix(std::uint64_t h, const void* p, std::size_t n) {
    auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0x100000001B3ull;
    return h;
  }
  // Folds a text, its style and its limits into one number for the cache. lookup() compares only
  // the text afterwards, so telling two styles or widths apart rests on this hash alone.
  static std::uint64_t key(std::string_view text, const ResolvedText& b,
                           std::span<const TextRun> runs, float width, int max_lines,
                           bool ellipsis) {
    std::uint64_t h = std::hash<std::string_view>{}(text);
    h = mix(h, &b.size, sizeof b.size);
    h = mix(h, &b.weight, sizeof b.weight);
    h = mix(h, &b.italic, sizeof b.italic);
    h = mix(h, &b.line_height, sizeof b.line_height);
    h = mix(h, &b.white_space, sizeof b.white_space);
    h = mix(h, &width, sizeof width);
    h = mix(h, &max_lines, sizeof max_lines);
    h = mix(h, &ellipsis, sizeof ellipsis);
    h = mix(h, b.family.data(), b.family.size());
    bool deco[2] = {bool(b.underline), b.strikethrough};
    h = mix(h, deco, sizeof deco);
    if (b.strike_color) {
      auto c = b.strike_color->to_u32();
      h = mix(h, &c, sizeof c);
    }
    for (const auto& r : runs) {
      h = mix(h, &r.len, sizeof r.len);
      if (r.style.color) {
        auto c = r.style.color->to_u32();
        h = mix(h, &c, sizeof c);
      }
      if (r.style.weight) h = mix(h, &*r.style.weight, sizeof(int));
      if (r.style.italic) h = mix(h, &*r.style.italic, 1);
      if (r.style.family) h = mix(h, r.style.family->data(), r.style.family->size());
      if (r.style.size) h = mix(h, &r.style.size->value, sizeof(float));
      if (r.style.underline) h = mix(h, "u", 1);
      if (r.style.strikethrough) h = mix(h, "s", 1);
      if (r.style.strike_color) {
        auto c = r.style.strike_color->to_u32();
        h = mix(h, &c, sizeof c);
      }
      if (r.style.background) {
        auto c = r.style.background->to_u32();
        h = mix(h, &c, sizeof c);
      }
    }
    return h;
  }

  // A hit in the older generation is copied into the current one, which keeps it through the next
  // end_frame(). The text is compared because two texts can share a hash; such a clash counts as a
  // miss.
  std::shared_ptr<ShapedTextImpl> lookup(std::uint64_t k, std::string_view text) {
    auto check = [&](const std::shared_ptr<ShapedTextImpl>& v) { return v->source == text; };
    if (auto it = current.find(k); it != current.end() && check(it->second)) return it->second;
    if (auto it = previous.find(k); it != previous.end() && check(it->second)) {
      auto v = it->second;
      current.emplace(k, v);
      return v;
    }
    return nullptr;
  }

  // Lays the text out from scratch: offset maps, formats from the runs, then the lines placed one
  // by one. Text over its limits goes to clamp_lines() or elide_single(), which call back here
  // with max_lines 0 and ellipsis off, so the recursion ends after one step. The caller must set
  // source on the result before caching it, or lookup() will not match it.
  std::shared_ptr<ShapedTextImpl> shape(std::string_view text, const ResolvedText& base,
                                        std::span<const TextRun> runs, float width, int max_lines,
                                        bool ellipsis) {
    auto st = std::make_shared<ShapedTextImpl>();
    st->len = text.size();
    QString u16 = to_utf16(text, st->u8_to_u16, st->u16_to_u8);
    QFont f = font(base);
    st->layout = std::make_unique<QTextLayout>(u16, f);
    QTextOption opt;
    // Without wrapping, lines still break at newlines.
    bool wraps = std::isfinite(width) && base.white_space != WhiteSpace::NoWrap;
    opt.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    opt.setUseDesignMetrics(true);
    st->layout->setTextOption(opt);
    st->layout->setCacheEnabled(true);

    // Runs become formats; later runs win where styles overlap.
    QList<QTextLayout::FormatRange> formats;
    // Runs carry lengths, not offsets: each begins where the one before ended. With 5 bytes of
    // text and runs of 3 and 10, the second is cut to bytes 3 to 5 and further ones are ignored.
    std::size_t at = 0;
    for (const auto& r : runs) {
      if (at >= text.size()) break;
      std::size_t end = std::min(text.size(), at + r.len);
      int s16 = st->u8_to_u16[at], e16 = st->u8_to_u16[end];
      QTextCharFormat fmt;
      const TextStyle& rs = r.style;
      if (rs.weight) fmt.setFontWeight(*rs.weight);
      if (rs.italic) fmt.setFontItalic(*rs.italic);
      if (rs.family) fmt.setFontFamilies({family(*rs.family)});
      const auto strike_color = rs.strike_color ? rs.strike_color : base.strike_color;
      // Qt draws a strike in the text's colour. A strike with a colour of its own, from the run or
      // else from the base, is therefore noted in strikes with its place, and Qt's is turned off.
      const bool own_strike =
          rs.strikethrough.value_or(false) && strike_color.has_value() && e16 > s16;
      if (own_strike) {
        // The strike's height comes from this run's font, since larger text is struck higher up.
        const QFont rf =
            rs.size ? font(rs.family.value_or(base.family), rs.size->value,
                           rs.weight.value_or(base.weight), rs.italic.value_or(base.italic))
                    : f;
        st->strikes.push_back(
            {s16, e16 - s16, *strike_color, float(QFontMetricsF(rf).strikeOutPos())});
        fmt.setFontStrikeOut(false);
      } else if (rs.strikethrough) {
        fmt.setFontStrikeOut(*rs.strikethrough);
      }
      if (rs.underline) fmt.setFontUnderline(true);
      // Copies only what font() set (family, size, weight and slant), so the strike and underline
      // set above stay as they are.
      if (rs.size)
        fmt.setFont(font(rs.family.value_or(base.family), rs.size->value,
                         rs.weight.value_or(base.weight), rs.italic.value_or(base.italic)),
                    QTextCharFormat::FontPropertiesSpecifiedOnly);
      if (rs.underline || rs.strikethrough || rs.background) st->draw_whole = true;
      if (rs.color)
        fmt.setForeground(QColor::fromRgbF(rs.color->r, rs.color->g, rs.color->b, rs.color->a));
      if (rs.background)
        fmt.setBackground(QColor::fromRgbF(rs.background->r, rs.background->g, rs.background->b,
                                           rs.background->a));
      // A fully transparent underline colour counts as none, which leaves Qt to use the text's
      // colour.
      if (rs.underline && rs.underline->color.a > 0)
        fmt.setUnderlineColor(QColor::fromRgbF(rs.underline->color.r, rs.underline->color.g,
                                               rs.underline->color.b, rs.underline->color.a));
      if (rs.underline && rs.underline->wavy) {
        fmt.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      }
      if (fmt.propertyCount() > 0 && e16 > s16) formats.append({s16, e16 - s16, fmt});
      // Noted even for a run that made no format, because build_pieces() takes glyphs only from
      // these ranges.
      st->colored_ranges.emplace_back(s16, e16 - s16);
      st->range_colors.push_back(rs.color);
      at = end;
    }
    // Text after the last run gets a range without a colour, or its glyphs would be missing from
    // the pieces: one run of 4 over 10 bytes leaves 4 to 10. Without runs the list stays empty and
    // build_pieces() takes the whole layout.
    if (!runs.empty() && at < text.size()) {
      st->colored_ranges.emplace_back(st->u8_to_u16[at],
                                      st->u8_to_u16[text.size()] - st->u8_to_u16[at]);
      st->range_colors.push_back(std::nullopt);
    }
    if (!formats.isEmpty()) st->layout->setFormats(formats);
    const bool own_base_strike = base.strikethrough && base.strike_color && !text.empty();
    if (own_base_strike) {
      // The base's strike covers the whole text and goes to the front of the list, ahead of the
      // runs' own.
      st->strikes.insert(st->strikes.begin(), {0, st->u8_to_u16[text.size()], *base.strike_color,
                                               float(QFontMetricsF(f).strikeOutPos())});
      st->draw_whole = true;
    }
    if (base.strikethrough || base.underline) {
      QFont bf = f;
      bf.setStrikeOut(base.strikethrough && !own_base_strike);
      bf.setUnderline(base.underline && !base.underline->wavy);
      st->layout->setFont(bf);
    }

    QFontMetricsF fm(f);
    st->line_height = base.line_height;
    // Splits the spare height evenly above and below the font. With a line height of 24, ascent 15
    // and descent 4, the shift is 2.5 and the first baseline lies at 17.5.
    st->baseline_shift = float((base.line_height - (fm.ascent() + fm.descent())) / 2);
    st->first_baseline = st->baseline_shift + float(fm.ascent());
    float w = 0;
    int lines = 0;
    st->layout->beginLayout();
    for (;;) {
      QTextLine line = st->layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(wraps ? std::max(0.f, width) : 1e7f);
      // Baselines sit where the primary font puts them, even when a
      // fallback font (CJK) makes the line's own ascent taller.
      double adjust = fm.ascent() - line.ascent();
      // With the same numbers and a fallback font of ascent 18, adjust is -3: the second line's
      // top goes to 23.5 and its baseline to 41.5, which is 24 below the first.
      line.setPosition(QPointF(0, double(lines) * base.line_height + st->baseline_shift + adjust));
      w = std::max(w, float(line.naturalTextWidth()));
      ++lines;
    }
    st->layout->endLayout();
    if (max_lines > 0 && lines > max_lines)
      return clamp_lines(text, base, runs, width, max_lines, *st, f);
    // The half pixel absorbs rounding in the measured width, so that text which just fits is not
    // cut; wrap() allows the same.
    if (ellipsis && std::isfinite(width) && w > width + 0.5f)
      return elide_single(text, base, width, f);
    // Even a text without content takes up one line of height.
    st->size = {std::ceil(w), float(std::max(1, lines)) * base.line_height};
    return st;
  }

  // Cuts the text so that it fits with an ellipsis and shapes the result again, in the base style
  // alone.
  std::shared_ptr<ShapedTextImpl> elide_single(std::string_view text, const ResolvedText& base,
                                               float width, const QFont& f) {
    QFontMetricsF fm(f);
    QString elided = fm.elidedText(QString::fromUtf8(text.data(), qsizetype(text.size())),
                                   Qt::ElideRight, width);
    QByteArray bytes = elided.toUtf8();
    auto st = shape({bytes.constData(), std::size_t(bytes.size())}, base, {}, kUnbounded, 0, false);
    // shape() rounds the width up, which can pass the limit: 99.4 becomes 100 and is brought back
    // to 99.5 when that is the limit.
    st->size.width = std::min(st->size.width, width);
    return st;
  }

  // Leaves the lines before the last allowed one as they are and fits the rest of the text into
  // that line with an ellipsis. With max_lines 2 and a second line that starts at byte 12, head is
  // the first 12 bytes and tail all that follows. The result carries the base style only.
  std::shared_ptr<ShapedTextImpl> clamp_lines(std::string_view text, const ResolvedText& base,
                                              std::span<const TextRun> runs, float width,
                                              int max_lines, ShapedTextImpl& full, const QFont& f) {
    (void)runs;
    QTextLine last = full.layout->lineAt(max_lines - 1);
    std::size_t cut = full.u16_to_u8[std::size_t(last.textStart())];
    std::string head(text.substr(0, cut));
    std::string tail(text.substr(cut));
    // A newline left in the tail would start yet another line.
    std::replace(tail.begin(), tail.end(), '\n', ' ');
    QFontMetricsF fm(f);
    QString elided = fm.elidedText(QString::fromUtf8(tail.data(), qsizetype(tail.size())),
                                   Qt::ElideRight, width);
    std::string joined = head + elided.toUtf8().toStdString();
    auto st = shape(joined, base, {}, width, 0, false);
    st->len = text.size();
    return st;
  }
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

ShapedText TextSystem::shape_line(std::string_view text, const ResolvedText& base,
                                  std::span<const TextRun> runs) {
  return wrap(text, base, runs, kUnbounded, 0, false);
}

ShapedText TextSystem::wrap(std::string_view text, const ResolvedText& base,
                            std::span<const TextRun> runs, float width, int max_lines,
                            bool ellipsis) {
  // A text that fits unwrapped keeps its one-line layout whatever the width.
  std::uint64_t ukey = Impl::key(text, base, runs, kUnbounded, 0, false);
  // Widths share this entry: a text 250 wide that is asked for at 300 and then at 400 is shaped
  // once.
  auto unwrapped = impl_->lookup(ukey, text);
  if (!unwrapped) {
    unwrapped = impl_->shape(text, base, runs, kUnbounded, 0, false);
    unwrapped->source = std::string(text);
    impl_->current[ukey] = unwrapped;
  }
  bool has_break = text.find('\n') != std::string_view::npos;
  // Text that fits the width can still have too many lines: "a\nb\nc" with max_lines 2 has to go
  // on to the clamped layout.
  if (!std::isfinite(width) ||
      (unwrapped->size.width <= width + 0.5f && !(max_lines > 0 && has_break)))
    return ShapedText(unwrapped);
  std::uint64_t k = Impl::key(text, base, runs, width, max_lines, ellipsis);
  if (auto hit = impl_->lookup(k, text)) return ShapedText(hit);
  auto st = impl_->shape(text, base, runs, width, max_lines, ellipsis);
  st->source = std::string(text);
  impl_->current[k] = st;
  return ShapedText(st);
}

// Places one glyph per code point at the x given for its cell, without kerning or ligatures
// between cells. Code points past the last position are dropped, and neighbours from the same font
// share a run.
CellText TextSystem::shape_cells(std::string_view text, std::span<const float> x_positions,
                                 const ResolvedText& base) {
  auto out = std::make_shared<CellTextImpl>();
  std::uint64_t font_key = Impl::key("", base, {}, 0, 0, false);
  // The font is only needed to look up a code point not seen before: a
  // terminal repaints the same few hundred characters over and over.
  std::optional<QFont> f;
  QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
  std::size_t cell = 0;
  std::uint32_t run_font = 0;
  QList<quint32> run_glyphs;
  QList<QPointF> run_points;
  // A code point takes one or two units, so this is an upper limit for the glyphs to come.
  const auto cells = std::min<std::size_t>(x_positions.size(), std::size_t(all.size()));
  run_glyphs.reserve(qsizetype(cells));
  run_points.reserve(qsizetype(cells));
  out->glyphs.reserve(cells);
  auto flush = [&] {
    if (run_glyphs.isEmpty()) return;
    QGlyphRun r;
    r.setRawFont(impl_->cell_fonts[run_font]);
    r.setGlyphIndexes(run_glyphs);
    r.setPositions(run_points);
    out->runs.push_back(std::move(r));
    out->families.push_back(impl_->cell_families[run_font].toStdString());
    run_glyphs.clear();
    run_points.clear();
  };
  for (auto it = all.cbegin(); it != all.cend() && cell < x_positions.size(); ++cell) {
    char32_t cp = it->unicode();
    // A surrogate pair is one code point and uses up one position.
    if (it->isHighSurrogate() && it + 1 != all.cend()) {
      cp = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    ++it;
    // A space draws nothing, but the loop still moves on to the next cell.
    if (cp == U' ') continue;
    std::uint64_t k = (font_key * 0x100000001B3ull) ^ cp;
    auto found = impl_->cell_glyphs.find(k);
    if (found == impl_->cell_glyphs.end()) {
      if (!f) {
        f = impl_->font(base);
        f->setStyleStrategy(QFont::PreferNoShaping);
      }
      Impl::CellGlyph g;
      // Laying out the character alone lets Qt's font fallback choose a face that has it.
      QTextLayout one(QString::fromUcs4(&cp, 1), *f);
      one.beginLayout();
      one.createLine().setLineWidth(1e6);
      one.endLayout();
      auto glyph_runs = one.glyphRuns();
      if (!glyph_runs.isEmpty() && !glyph_runs.front().glyphIndexes().isEmpty()) {
        g.font = impl_->cell_font_id(glyph_runs.front().rawFont());
        g.glyph = g.font != 0 ? glyph_runs.front().glyphIndexes().front() : 0;
        // Glyph 0 of the face is its missing-glyph box.
        if (g.font == 0) g.font = impl_->cell_font_id(QRawFont::fromFont(*f));
        // A pictograph the face lacks is drawn in colour when it can be.
        if (!impl_->emoji.isEmpty() && Impl::pictograph(cp) &&
            impl_->cell_families[g.font] != QFontInfo(*f).family()) {
          QFont coloured(*f);
          coloured.setFamily(impl_->emoji);
          const QRawFont raw = QRawFont::fromFont(coloured);
          const auto glyphs = raw.isValid() && raw.supportsCharacter(cp)
                                  ? raw.glyphIndexesForString(QString::fromUcs4(&cp, 1))
                                  : QList<quint32>{};
          if (!glyphs.isEmpty() && glyphs.front() != 0) {
            g.font = impl_->cell_font_id(raw);
            g.glyph = glyphs.front();
          }
        }
      }
      // Stored even when no font was found, so the search runs once for a style and code point.
      found = impl_->cell_glyphs.emplace(k, g).first;
    }
    const auto& g = found->second;
    if (g.font == 0) continue;
    if (g.font != run_font) {
      // A glyph run holds a single font, so the glyphs collected so far are closed off before the
      // font changes.
      flush();
      run_font = g.font;
    }
    run_glyphs.append(g.glyph);
    run_points.append(QPointF(x_positions[cell], 0));
    // The run being filled is not in the list yet, so its index will be the list's present size.
    // When only the middle one of three characters needs another font, the indexes are 0, 1 and 2.
    out->glyphs.emplace_back(std::uint32_t(out->runs.size()), x_positions[cell]);
  }
  flush();
  return CellText(out);
}

std::size_t CellText::glyph_count() const { return impl_ ? impl_->glyphs.size() : 0; }
// The index must be below glyph_count(), which is 0 for an empty CellText. Spaces have no glyph,
// so it counts drawn glyphs, not cells.
std::string CellText::family_of(std::size_t i) const {
  return impl_->families.at(impl_->glyphs.at(i).first);
}
float CellText::x_of(std::size_t i) const { return impl_->glyphs.at(i).second; }

void TextSystem::end_frame() {
  // Layouts last used a frame ago go, unless something still holds them
  // (a frame, or a cached view that was placed without asking): a view
  // that renders again finds its text shaped.
  auto& prev = impl_->previous;
  // A layout used again this frame sits in both maps through lookup(), so its count is above 1 and
  // it survives this pass too.
  for (auto it = prev.begin(); it != prev.end();)
    it = it->second.use_count() > 1 ? std::next(it) : prev.erase(it);
  // Has to follow the clean-up, or this frame's layouts, when only the cache holds them, would be
  // dropped at once.
  for (auto& [k, v] : impl_->current) prev.insert_or_assign(k, std::move(v));
  impl_->current.clear();
}

// Gives the family names found in the font data, or an empty list when Qt cannot load it. The
// bytes are copied, so the caller may free them afterwards.
std::vector<std::string> TextSystem::add_font(std::span<const std::uint8_t> bytes) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  int id = QFontDatabase::addApplicationFontFromData(data);
  std::vector<std::string> out;
  if (id < 0) return out;
  for (const auto& f : QFontDatabase::applicationFontFamilies(id)) out.push_back(f.toStdString());
  return out;
}

std::vector<std::string> TextSystem::families() const {
  std::vector<std::string> out;
  for (const auto& f : QFontDatabase::families()) out.push_back(f.toStdString());
  return out;
}

// Applies only the name rules of family(); it does not check that the font is installed.
std::string TextSystem::resolve_family(std::string_view family) const {
  return impl_->family(family).toStdString();
}

FontMetrics TextSystem::metrics(std::string_view family, float size, int weight,
                                bool italic) const {
  QFont f = impl_->font(family, size, weight, italic);
  QFontMetricsF fm(f);
  QRawFont raw = QRawFont::fromFont(f);
  FontMetrics m;
  m.ascent = float(fm.ascent());
  m.descent = float(fm.descent());
  m.cap_height = float(fm.capHeight());
  m.x_height = float(fm.xHeight());
  m.underline_position = float(fm.underlinePos());
  m.underline_thickness = float(fm.lineWidth());
  // QFontMetricsF does not offer this number, so the raw font is asked; 0 means that it could not
  // be loaded.
  m.units_per_em = raw.isValid() ? int(raw.unitsPerEm()) : 0;
  return m;
}

// Measures the character alone, upright and at weight 400, so kerning with neighbours plays no
// part.
float TextSystem::advance(std::string_view family, float size, char32_t cp) const {
  QFontMetricsF fm(impl_->font(family, size, 400, false));
  return float(fm.horizontalAdvance(QString::fromUcs4(&cp, 1)));
}

// Asks one face, without the fallback that layouts use, so false does not mean that the character
// cannot be drawn. Coverage does not depend on the size passed here.
bool TextSystem::has_glyph(std::string_view family, char32_t cp) const {
  QRawFont raw = QRawFont::fromFont(impl_->font(family, 16, 400, false));
  return raw.isValid() && raw.supportsCharacter(cp);
}

}  // namespace tarv::ui
