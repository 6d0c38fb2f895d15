#include "terminal/row_paint.hpp"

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
    if (c.underline < 5)
      add_decoration(out, Decoration::Kind::Underline, col, width,
                     c.underline_color ? legible(*c.underline_color, c.bg) : fg,
                     static_cast<UnderlineStyle>(c.underline));
    if (c.strikethrough) add_decoration(out, Decoration::Kind::Strikethrough, col, width, fg);
    if (c.overline) add_decoration(out, Decoration::Kind::Overline, col, width, fg);
    if (c.text.empty() || c.text == " ") continue;
    if (sprite::covers(c.text)) {
      out.sprites.push_back({col, text::decode_utf8(c.text, 0).scalar, c.fg, c.faint});
      continue;
    }
    GlyphRun* run = nullptr;
    if (!out.glyphs.empty()) {
      auto& last = out.glyphs.back();
      if (last.color == fg && last.bold == c.bold && last.italic == c.italic &&
          last.faint == c.faint && last.wide == c.wide)
        run = &last;
    }
    if (!run) {
      out.glyphs.push_back(GlyphRun{col, {}, {}, fg, c.bold, c.italic, c.faint, c.wide, {}});
      run = &out.glyphs.back();
    }
    // Every code point of the cluster sits on the cell: combining marks
    // land on their base.
    for (std::size_t at = 0; at < c.text.size();) {
      const auto step = text::decode_utf8(c.text, at);
      run->text.append(c.text, at, step.length);
      run->columns.push_back(col);
      at += step.length;
    }
  }
  return out;
}

}  // namespace tarv::app::terminal
