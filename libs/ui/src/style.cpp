/*
 * Text styles are sets of optional fields, combined field by field and then turned into concrete
 * values. Inheriting fills only the gaps from a parent, while refining lets the other style's set
 * fields win. Resolving comes last, since an unset field is replaced there by a default and could
 * no longer be told from a chosen one. A few preset shadow lists stand beside this.
 */
#include "tarv/ui/style.hpp"

namespace tarv::ui {

std::vector<BoxShadow> shadow_small() { return {{hsla(0, 0, 0, 0.08f), {0, 1}, 2, 0, false}}; }
std::vector<BoxShadow> shadow_popover() {
  return {{hsla(0, 0, 0, 0.12f), {0, 2}, 8, 0, false}, {hsla(0, 0, 0, 0.08f), {0, 1}, 2, 0, false}};
}
std::vector<BoxShadow> shadow_large() {
  return {{hsla(0, 0, 0, 0.18f), {0, 8}, 24, -4, false},
          {hsla(0, 0, 0, 0.10f), {0, 2}, 6, 0, false}};
}

namespace {
template <class T>
void fill(std::optional<T>& mine, const std::optional<T>& theirs) {
  if (!mine && theirs) mine = theirs;
}
template <class T>
void over(std::optional<T>& mine, const std::optional<T>& theirs) {
  if (theirs) mine = theirs;
}
}  // namespace

// With several ancestors, apply the nearest first: a field once filled is kept against later
// calls.
void TextStyle::inherit(const TextStyle& p) {
  fill(color, p.color);
  fill(size, p.size);
  fill(weight, p.weight);
  fill(italic, p.italic);
  fill(family, p.family);
  fill(line_height, p.line_height);
  fill(white_space, p.white_space);
  fill(overflow, p.overflow);
  fill(line_clamp, p.line_clamp);
  fill(underline, p.underline);
  fill(strikethrough, p.strikethrough);
  fill(strike_color, p.strike_color);
  // A background is not inherited: a child run over a highlighted parent
  // paints on the parent's quad anyway.
}

// Later calls win, but a field unset in `o` leaves the current value, so refining cannot clear a
// field.
void TextStyle::refine(const TextStyle& o) {
  over(color, o.color);
  over(size, o.size);
  over(weight, o.weight);
  over(italic, o.italic);
  over(family, o.family);
  over(line_height, o.line_height);
  over(white_space, o.white_space);
  over(overflow, o.overflow);
  over(line_clamp, o.line_clamp);
  over(underline, o.underline);
  over(strikethrough, o.strikethrough);
  over(strike_color, o.strike_color);
  over(background, o.background);
}

ResolvedText resolve_text(const TextStyle& s, float rem) {
  ResolvedText r;
  if (s.color) r.color = *s.color;
  if (s.size)
    r.size = s.size->unit == Length::Unit::Rem ? s.size->value * rem : s.size->value;
  else
    r.size = rem;
  if (s.weight) r.weight = *s.weight;
  if (s.italic) r.italic = *s.italic;
  if (s.family) r.family = *s.family;
  // Needs the final size: 1.5 rem at a rem of 16 gives 24, so a line height of 32.4 unless one is
  // set below.
  r.line_height = r.size * 1.35f;
  if (s.line_height) {
    switch (s.line_height->unit) {
      case Length::Unit::Px: r.line_height = s.line_height->value; break;
      case Length::Unit::Rem: r.line_height = s.line_height->value * rem; break;
      // The value is a plain factor of the text size: 1.5, not 150, gives one and a half times.
      case Length::Unit::Percent: r.line_height = s.line_height->value * r.size; break;
      default: break;
    }
  }
  if (s.white_space) r.white_space = *s.white_space;
  if (s.overflow) r.overflow = *s.overflow;
  if (s.line_clamp) r.line_clamp = *s.line_clamp;
  // Underline, strike colour and background stay optional, so whoever reads the result must handle
  // them unset.
  r.underline = s.underline;
  if (s.strikethrough) r.strikethrough = *s.strikethrough;
  r.strike_color = s.strike_color;
  r.background = s.background;
  return r;
}

}  // namespace tarv::ui
