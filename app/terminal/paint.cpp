#include "terminal/paint.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "tarv/text/utf8.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/text.hpp"
#include "terminal/fallback_fit.hpp"
#include "terminal/fonts.hpp"
#include "terminal/image_pixels.hpp"
#include "terminal/sprite.hpp"
#include "terminal/turn_marks.hpp"
#include "terminal/underline_shape.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::terminal {

namespace {

ui::Rgba color(vt::Rgb c, float alpha = 1) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha};
}

float snap(float v, float scale) {
  const float s = scale > 0 ? scale : 1;
  return std::round(v * s) / s;
}

// The accent of the UI scheme; selections are drawn with it.
ui::Rgba accent(vt::Scheme s, float alpha) {
  return (s == vt::Scheme::Light ? ui::rgb(0x0A64D6) : ui::rgb(0x4C8DFF)).with_alpha(alpha);
}

ui::ResolvedText font_for(const Grid& grid, bool bold, bool italic) {
  vt::Cell style;
  style.bold = bold;
  style.italic = italic;
  const fonts::TerminalFont f = fonts::styled_font(
      fonts::terminal_font(grid.font_family, grid.font_weight, "monospace"), style);
  ui::ResolvedText t;
  t.family = f.family;
  t.size = grid.font_size;
  t.weight = f.weight;
  t.italic = f.italic;
  t.line_height = grid.cell.height;
  return t;
}

void update_metrics(Grid& grid, ui::TextSystem& text) {
  CellTextMetrics::Key key{grid.family(),    grid.font_size, grid.cell.width,
                           grid.cell.height, grid.scale,     grid.font_weight};
  if (grid.metrics.key == key) return;
  const auto m = text.metrics(key.family, key.font_size, key.weight, false);
  const float scale = grid.scale > 0 ? grid.scale : 1;
  const float ch = grid.cell.height;
  const float baseline = m.ascent + (ch - m.ascent - m.descent) / 2;
  const float t = m.underline_thickness > 0 ? m.underline_thickness : 0.15f * m.x_height;
  const float thickness = std::max(std::ceil(scale * t), 1.0f) / scale;
  grid.metrics.key = key;
  grid.metrics.baseline = snap(baseline, scale);
  grid.metrics.line_thickness = thickness;
  grid.metrics.underline_top =
      std::min(snap(baseline + std::max(m.underline_position, thickness), scale), ch - thickness);
  grid.metrics.strikethrough_top = snap(baseline - m.x_height / 2 - thickness / 2, scale);

  // A wide character fills its two cells: scaled towards 1.5 cap heights
  // (never past two cells, within 0.7..1.4 of the font size) and centred.
  ui::ResolvedText probe = font_for(grid, false, false);
  const float w = text.shape_line("水", probe).width();
  const float two = 2 * grid.cell.width;
  grid.metrics.wide_font_size = grid.font_size;
  grid.metrics.wide_x_offset = 0;
  if (w > 0 && std::abs(w - two) >= 0.5f) {
    const float ratio = std::clamp(std::min(1.5f * m.cap_height, two) / w, 0.7f, 1.4f);
    grid.metrics.wide_font_size = ratio * grid.font_size;
    grid.metrics.wide_x_offset = std::max((two - w * ratio) / 2, 0.0f);
  }
  ui::ResolvedText wide = probe;
  wide.size = grid.metrics.wide_font_size;
  const float at[] = {0};
  grid.metrics.wide_centre = centred_baseline(text.shape_cells("水", at, wide), wide, text, ch);
  grid.metrics.wide_y_shift = grid.metrics.baseline - grid.metrics.wide_centre;
}

}  // namespace

bool ideographic(std::string_view text) {
  if (text.empty()) return false;
  const char32_t c = text::decode_utf8(text, 0).scalar;
  const auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
  return in(0x1100, 0x115F) || in(0x2E80, 0x9FFF) || in(0xA960, 0xA97F) || in(0xAC00, 0xD7AF) ||
         in(0xF900, 0xFAFF) || in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) ||
         in(0x20000, 0x3FFFF);
}

namespace {

// The four faces of the terminal font (plain, bold, italic, both) and
// the wide size, resolved once per paint rather than once per run.
struct RowFonts {
  ui::ResolvedText faces[4];
  ui::ResolvedText wide[4];
  explicit RowFonts(const Grid& grid) {
    for (int i = 0; i < 4; ++i) {
      faces[i] = font_for(grid, (i & 1) != 0, (i & 2) != 0);
      wide[i] = faces[i];
      wide[i].size = grid.metrics.wide_font_size;
    }
  }
  const ui::ResolvedText& of(const GlyphRun& run) const {
    const int i = (run.bold ? 1 : 0) | (run.italic ? 2 : 0);
    return run.wide ? wide[i] : faces[i];
  }
};

// Shapes every glyph run of a prepared row once; x positions are absolute,
// so the cache key holds the grid's origin.
void shape_row(RowPaint& row, const Grid& grid, const RowFonts& fonts, ui::TextSystem& text,
               std::vector<float>& xs) {
  for (auto& run : row.glyphs) {
    const float offset =
        run.wide ? grid.metrics.wide_x_offset : (run.fit ? 0.0f : grid.glyph_offset);
    xs.clear();
    for (auto col : run.columns) xs.push_back(grid.origin.x + col * grid.cell.width + offset);
    if (!run.fit) {
      run.shaped = text.shape_cells(run.text, xs, fonts.of(run));
      run.baseline =
          run.wide ? grid.metrics.wide_centre + grid.metrics.wide_y_shift : grid.metrics.baseline;
      continue;
    }
    ui::ResolvedText font = fonts.of(run);
    font.size = run.fit->font_size;
    run.shaped = text.shape_cells(run.text, xs, font);
    run.baseline = centred_baseline(run.shaped, font, text, grid.cell.height) + run.fit->y_shift;
  }
}

// Narrow cells the terminal font has no glyph for, whose fallback glyph
// is wider than the cell, are drawn at the size that fits.
void fit_row(RowPaint& row, Grid& grid, const RowFonts& fonts, ui::TextSystem& text) {
  fit_fallbacks(row, [&](std::string_view cell) {
    return fallback_fit(grid.row_paint, cell, fonts.faces[0], text, grid.cell.width);
  });
}

// Whether v lies on a device pixel's edge.
bool whole_pixel(float v, float scale) {
  const float d = v * (scale > 0 ? scale : 1);
  return std::abs(d - std::round(d)) < 1e-3f;
}

// The view's rounded background. A band that keeps clear of the rounded
// corners is a plain strip (the same pixels: the outline's straight sides
// lie on whole device pixels), which spares a path fill per changed row.
void paint_background(ui::Bounds bounds, vt::Rgb bg, float scale, ui::PaintContext& p) {
  constexpr float radius = corner_radius;
  const ui::Bounds band = bounds.intersect(p.visible_clip());
  const bool clear_of_corners = !band.empty() && band.y >= bounds.y + radius &&
                                band.bottom() <= bounds.bottom() - radius &&
                                whole_pixel(bounds.x, scale) && whole_pixel(bounds.right(), scale);
  if (!clear_of_corners) {
    p.quad(bounds, color(bg), ui::Corners{radius, radius, radius, radius});
    return;
  }
  const float s = scale > 0 ? scale : 1;
  const float top = std::floor(band.y * s) / s, bottom = std::ceil(band.bottom() * s) / s;
  p.quad({bounds.x, top, bounds.width, bottom - top}, color(bg));
}

// The rounded background around `rows` (a box the rows cover opaquely),
// so the pixels under them are not filled twice. False when the box is not
// on whole device pixels or comes closer to the top or bottom than the
// corner radius: the caller fills the whole background then.
bool paint_background_around(ui::Bounds bounds, ui::Bounds rows, vt::Rgb bg, float scale,
                             ui::PaintContext& p) {
  constexpr float r = corner_radius;
  const bool fits = rows.x >= bounds.x && rows.right() <= bounds.right() &&
                    rows.y - bounds.y >= r && bounds.bottom() - rows.bottom() >= r &&
                    whole_pixel(rows.x, scale) && whole_pixel(rows.right(), scale) &&
                    whole_pixel(rows.y, scale) && whole_pixel(rows.bottom(), scale);
  if (!fits) return false;
  const ui::Rgba c = color(bg);
  const ui::Bounds band = bounds.intersect(p.visible_clip());
  auto strip = [&](ui::Bounds b, ui::Corners corners) {
    if (!b.intersect(band).empty()) p.quad(b, c, corners);
  };
  strip({bounds.x, bounds.y, bounds.width, rows.y - bounds.y}, {r, r, 0, 0});
  strip({bounds.x, rows.bottom(), bounds.width, bounds.bottom() - rows.bottom()}, {0, 0, r, r});
  strip({bounds.x, rows.y, rows.x - bounds.x, rows.height}, {});
  strip({rows.right(), rows.y, bounds.right() - rows.right(), rows.height}, {});
  return true;
}

// One underline in its style over `cells` cells from (x, top of the row).
void paint_underline(UnderlineStyle style, float x, float top, int cells, const Grid& grid,
                     ui::Rgba ink, ui::PaintContext& p) {
  const UnderlineGeometry g{grid.cell.width, grid.cell.height, grid.metrics.underline_top,
                            grid.metrics.line_thickness, grid.scale};
  const UnderlineShape shape = underline_shape(style, cells, g);
  for (const auto& q : shape.quads) {
    const float r = q.rounded ? q.height / 2 : 0;
    p.quad({x + q.x, top + q.y, q.width, q.height}, ink, ui::Corners{r, r, r, r});
  }
  if (shape.wavy_top)
    p.wavy_underline({x, top + *shape.wavy_top}, float(cells) * grid.cell.width, ink,
                     grid.metrics.line_thickness);
}

// A search match as painted: its last column is inclusive and a double
// width character it ends on is covered whole.
struct MatchBox {
  std::uint16_t first = 0, last = 0;
  bool current = false;
};

std::vector<MatchBox> matches_in_row(const vt::Frame& frame, std::size_t r) {
  std::vector<MatchBox> out;
  for (const auto& h : frame.highlights) {
    if (h.row != r || r >= frame.rows.size() || h.last < h.first) continue;
    std::uint16_t last = h.last;
    if (const auto& row = frame.rows[r]; row && last < row->size() && (*row)[last].wide) ++last;
    out.push_back({h.first, last, h.current});
  }
  return out;
}

// Faint text keeps a little more than half its ink.
constexpr float faint_alpha = 0.55f;

// One row with its first column at x0 and its top at `top`; search
// matches are tinted under its glyphs.
void paint_row(const RowPaint& row, float x0, float top, const Grid& grid, ui::PaintContext& p,
               ui::Rgba selection, const std::vector<MatchBox>& matches = {}) {
  const float cw = grid.cell.width, ch = grid.cell.height;
  for (const auto& bg : row.backgrounds) {
    const ui::Bounds box{x0 + bg.first * cw, top, bg.count * cw, ch};
    if (bg.color) p.quad(box, color(*bg.color));
    if (bg.selected) p.quad(box, selection);
  }
  for (const auto& m : matches)
    p.quad({x0 + m.first * cw, top, (m.last - m.first + 1) * cw, ch},
           accent(grid.scheme, m.current ? 0.5f : 0.2f));
  for (const auto& run : row.glyphs)
    p.cells(run.shaped, top + run.baseline, color(run.color, run.faint ? faint_alpha : 1.0f));
  for (const auto& sp : row.sprites)
    sprite::paint(sp.code_point, color(sp.color, sp.faint ? faint_alpha : 1.0f), p,
                  x0 + sp.col * cw, top, cw, ch, grid.scale, grid.font_size);
  const float t = grid.metrics.line_thickness;
  for (const auto& d : row.decorations) {
    const float x = x0 + d.first * cw, w = d.count * cw;
    switch (d.kind) {
      case Decoration::Kind::Underline:
        paint_underline(d.style, x, top, d.count, grid, color(d.color), p);
        break;
      case Decoration::Kind::Strikethrough:
        p.quad({x, top + grid.metrics.strikethrough_top, w, t}, color(d.color));
        break;
      case Decoration::Kind::Overline: p.quad({x, top, w, t}, color(d.color)); break;
    }
  }
}

// Image placements below (z < 0) or above the text, from the pictures
// the cache holds for this frame.
void paint_images(const std::vector<vt::ImagePlacement>& placements, bool below, Grid& grid,
                  float shift, ui::PaintContext& p) {
  const float kx = grid.cell.width / float(std::max<std::uint32_t>(grid.vt->cell_width(), 1));
  const float ky = grid.cell.height / float(std::max<std::uint32_t>(grid.vt->cell_height(), 1));
  for (const auto& i : placements) {
    if ((i.z < 0 && !i.is_virtual) != below) continue;
    const ImagePixels* px = grid.image_cache.find(i);
    if (!px) continue;
    const ui::Bounds box{
        grid.origin.x + float(i.col) * grid.cell.width + float(i.offset_x) * kx,
        grid.origin.y + shift + float(i.row) * grid.cell.height + float(i.offset_y) * ky,
        float(i.width) * kx, float(i.height) * ky};
    p.image(box, px->bgra, int(px->width), int(px->height));
  }
}

}  // namespace

HoverMarks hover_marks(const links::HoveredTarget& target, vt::Scheme scheme, vt::Rgb text) {
  if (std::holds_alternative<links::MissingFile>(target)) {
    const auto& muted = theme::palette(static_cast<std::uint8_t>(scheme)).text_muted;
    return {color(text, 0.07f), ui::rgb(muted).with_alpha(0.55f), 1.0f};
  }
  return {accent(scheme, 26 / 255.0f), accent(scheme, 0.85f), 1.5f};
}

namespace {

// The hovered link: its cells tinted (corners rounded) with a line at
// their bottom, in the accent colour; a path that names no file is drawn
// fainter, in the text's colour, so it does not look like it opens.
void paint_hovered(const Grid& grid, const vt::Frame& frame, float shift, ui::PaintContext& p) {
  if (!grid.hovered) return;
  const auto [tint, line, k] = hover_marks(grid.hovered->target, grid.scheme, frame.foreground);
  const float cw = grid.cell.width, ch = grid.cell.height;
  for (const auto& span : grid.hovered->spans) {
    if (span.row >= frame.rows.size() || span.end <= span.start) continue;
    const float top = grid.origin.y + shift + span.row * ch;
    const float x = grid.origin.x + span.start * cw, w = (span.end - span.start) * cw;
    p.quad({x, top, w, ch}, tint, ui::Corners{2, 2, 2, 2});
    p.quad({x, top + ch - k, w, k}, line);
  }
}

void paint_scrollbar(ui::Bounds bounds, Grid& grid, ui::PaintContext& p, vt::Rgb text_color) {
  const vt::Scrollbar s = grid.vt->scrollbar();
  if (s.total <= s.visible) return;
  const float track = std::max(bounds.height - 28, 1.0f);
  const float thumb =
      std::clamp(float(double(s.visible) / double(s.total)) * track, std::min(20.0f, track), track);
  const float top =
      grid.origin.y + float(double(s.offset) / double(s.total - s.visible)) * (track - thumb);
  p.quad({bounds.right() - 6, top, 3, thumb}, color(text_color, 0.22f),
         ui::Corners{1.5f, 1.5f, 1.5f, 1.5f});
}

// Whether the cursor shows in this frame (the blink's off phase hides
// it unless input was sent within 500 ms).
bool cursor_drawn(const Grid& grid, const vt::Frame& frame, bool focused) {
  if (!frame.cursor || !grid.ready) return false;
  const bool typed_lately =
      grid.last_input_at &&
      std::chrono::steady_clock::now() - *grid.last_input_at < std::chrono::milliseconds(500);
  return grid.blink_on || !(frame.cursor_blinking && focused) || typed_lately;
}

// The cursor: hidden until the view is ready and in the off phase of a
// blinking cursor (unless input was sent within 500 ms); a hollow box
// while the view is unfocused; else its style. A block redraws the cell's
// character (text or sprite) in the cell's background colour inside it.
void paint_cursor(const vt::Frame& frame, Grid& grid, bool focused, float shift,
                  ui::PaintContext& p, ui::TextSystem& text) {
  if (!cursor_drawn(grid, frame, focused)) return;
  const auto& c = *frame.cursor;
  const float cw = grid.cell.width, ch = grid.cell.height;
  const float x = grid.origin.x + c.col * cw, y = grid.origin.y + shift + c.row * ch;
  const vt::Cell* cell = nullptr;
  if (c.row < frame.rows.size() && frame.rows[c.row] && c.col < frame.rows[c.row]->size())
    cell = &(*frame.rows[c.row])[c.col];
  const ui::Rgba ink = color(c.color);
  auto hollow = [&] {
    p.quad({x, y, cw, 1}, ink);
    p.quad({x, y + ch - 1, cw, 1}, ink);
    p.quad({x, y, 1, ch}, ink);
    p.quad({x + cw - 1, y, 1, ch}, ink);
  };
  if (!focused) return hollow();
  switch (frame.cursor_style) {
    case vt::CursorStyle::Bar: p.quad({x, y, 2, ch}, ink); return;
    case vt::CursorStyle::Underline: p.quad({x, y + ch - 2, cw, 2}, ink); return;
    case vt::CursorStyle::HollowBlock: return hollow();
    case vt::CursorStyle::Block: break;
  }
  const bool wide = cell && cell->wide;
  p.quad({x, y, wide ? 2 * cw : cw, ch}, ink);
  if (!cell || cell->text.empty()) return;
  const ui::Rgba under = color(cell->bg);
  if (sprite::covers(cell->text)) {
    sprite::paint(text::decode_utf8(cell->text, 0).scalar, under, p, x, y, cw, ch, grid.scale,
                  grid.font_size);
    return;
  }
  // The glyph under the cursor is drawn as its row draws it: its size,
  // its x offset and its line's y shift.
  ui::ResolvedText font = font_for(grid, cell->bold, cell->italic);
  float dx = grid.glyph_offset;
  std::optional<FallbackFit> fit;
  if (wide && ideographic(cell->text)) {
    font.size = grid.metrics.wide_font_size;
    dx = grid.metrics.wide_x_offset;
  } else if (!wide && !std::all_of(cell->text.begin(), cell->text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    fit = fallback_fit(grid.row_paint, cell->text, font_for(grid, false, false), text,
                       grid.cell.width);
    if (fit) {
      font.size = fit->font_size;
      dx = 0;
    }
  }
  const float xs[] = {x + dx};
  auto shaped = text.shape_cells(cell->text, xs, font);
  float baseline = grid.metrics.baseline;
  if (wide && ideographic(cell->text))
    baseline = grid.metrics.wide_centre + grid.metrics.wide_y_shift;
  else if (fit)
    baseline = centred_baseline(shaped, font, text, ch) + fit->y_shift;
  p.cells(shaped, y + baseline, under);
}

// The input method's composition, drawn over the cells from the cursor on
// with an underline, so the user sees what they are composing where it
// will land.
void paint_marked_text(const vt::Frame& frame, const Grid& grid, float shift, ui::PaintContext& p,
                       ui::TextSystem& text) {
  if (grid.marked_text.empty() || !frame.cursor_cell) return;
  const auto& c = *frame.cursor_cell;
  const float x = grid.origin.x + c.col * grid.cell.width;
  const float y = grid.origin.y + shift + c.row * grid.cell.height;
  ui::ResolvedText font = font_for(grid, false, false);
  const ui::ShapedText line = text.shape_line(grid.marked_text, font);
  const float w = std::max(line.width(), grid.cell.width);
  p.quad({x, y, w, grid.cell.height}, color(frame.background));
  p.text(line, {x, y}, color(frame.foreground));
  p.quad({x, y + grid.cell.height - 1, w, 1}, accent(grid.scheme, 1));
}

}  // namespace

float marked_text_offset(const Grid& grid, std::size_t byte, ui::TextSystem& text) {
  if (grid.marked_text.empty() || byte == 0) return 0;
  const ui::ShapedText line = text.shape_line(grid.marked_text, font_for(grid, false, false));
  return line.x_for_index(std::min(byte, grid.marked_text.size()));
}

ui::Size measure_cell(Grid& grid, ui::TextSystem& text) {
  const CellMetricsKey key{grid.font_family,       grid.font_size, grid.line_height,
                           grid.cell_width_factor, grid.scale,     grid.font_weight};
  if (!grid.cell_metrics || grid.cell_metrics->first != key) {
    // The "M" of the terminal font, shaped as the painter shapes text.
    const ui::ResolvedText font = font_for(grid, false, false);
    const ui::ShapedText m = text.shape_line("M", font);
    const ui::FontMetrics fm = text.metrics(font.family, font.size, font.weight, false);
    // The caret after it, not the line's width: that is rounded up to
    // whole pixels for layout.
    const GlyphBox box{m ? m.x_for_index(m.len()) : 0, fm.ascent, fm.descent};
    grid.cell_metrics.emplace(key, cell_metrics(box, grid.font_size, grid.line_height,
                                                grid.cell_width_factor, grid.scale));
  }
  const CellMetrics& c = grid.cell_metrics->second;
  grid.line_pitch = c.line_pitch;
  grid.glyph_offset = c.glyph_offset;
  return {c.cell_width, c.line_pitch};
}

namespace {

// Columns a row repaints, both ends included.
struct ColumnSpan {
  std::uint16_t first = 0, last = 0;
};

bool decorated(const vt::Row& row) {
  return row && std::any_of(row->begin(), row->end(), [](const vt::Cell& c) {
           return c.underline < 5 || c.strikethrough || c.overline;
         });
}

// The columns whose cells differ between a row as last planned and now,
// widened over a wide character either end cuts. The whole row when the
// rows cannot be compared cell by cell or carry a decoration (an underline
// is drawn as a run, its pattern from the run's start). None when the
// cells are the same.
std::optional<ColumnSpan> changed_columns(const vt::Row& before, const vt::Row& now,
                                          std::uint16_t cols) {
  const ColumnSpan whole{0, static_cast<std::uint16_t>(std::max<int>(cols, 1) - 1)};
  if (!before || !now || before->size() != now->size() || before->empty()) return whole;
  if (decorated(before) || decorated(now)) return whole;
  const std::vector<vt::Cell>& a = *before;
  const std::vector<vt::Cell>& b = *now;
  std::size_t first = 0;
  while (first < a.size() && a[first] == b[first]) ++first;
  if (first == a.size()) return std::nullopt;
  std::size_t last = a.size() - 1;
  while (last > first && a[last] == b[last]) --last;
  if (first > 0 && (a[first - 1].wide || b[first - 1].wide)) --first;
  if (last + 1 < a.size() && (a[last].wide || b[last].wide)) ++last;
  return ColumnSpan{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
}

}  // namespace

CanvasDamage plan_damage(Grid& grid, bool focused) {
  if (!grid.vt) return {++grid.paint_version, {}};
  vt::Frame frame = grid.vt->frame();
  Grid::PaintSignature sig;
  if (cursor_drawn(grid, frame, focused)) {
    sig.cursor = vt::CellPos{frame.cursor->col, frame.cursor->row};
    sig.cursor_color = frame.cursor->color;
  }
  sig.cursor_style = frame.cursor_style;
  sig.scrollbar = grid.vt->scrollbar();
  // Everything else the picture depends on, in one comparable text.
  std::string& w = sig.whole;
  auto add = [&w](auto v) { w.append(reinterpret_cast<const char*>(&v), sizeof v); };
  add(focused);
  add(grid.ready);
  add(grid.scale);
  add(grid.font_size);
  add(grid.font_weight);
  add(grid.cell.width);
  add(grid.cell.height);
  add(grid.row_shift());
  add(frame.background);
  add(frame.foreground);
  add(grid.scheme);
  w += grid.family();
  w.push_back('\0');
  w += grid.marked_text;
  w.push_back('\0');
  for (const auto& h : frame.highlights) {
    add(h.row);
    add(h.first);
    add(h.last);
    add(h.current);
  }
  w.push_back('\0');
  if (grid.hovered)
    for (const auto& s : grid.hovered->spans) {
      add(s.row);
      add(s.start);
      add(s.end);
    }
  // Images change the picture as a whole.
  if (grid.graphics_seen)
    for (const auto& i : grid.vt->image_placements()) {
      w += image_key(i);
      add(i.col);
      add(i.row);
      add(i.width);
      add(i.height);
      add(i.z);
    }
  // The pinned prompt header.
  if (const auto mark = grid.sticky(); mark && mark->turn < grid.turns.size()) {
    add(mark->row);
    w += grid.turns[mark->turn].label;
  }
  w.push_back('\0');
  // The overscan row shows only while part-scrolled.
  if (grid.row_shift() > 0) add(static_cast<const void*>(frame.overscan.get()));

  CanvasDamage out;
  const bool whole = !grid.planned || grid.planned->whole != sig.whole ||
                     grid.planned_rows.size() != frame.rows.size();
  // The changed cells of each row: an echo repaints the typed character
  // and the cursor's old and new cells, not its whole row.
  std::vector<std::pair<std::size_t, ColumnSpan>> spans;
  const std::uint16_t cols = grid.vt->cols();
  auto note = [&](std::size_t r, ColumnSpan c) {
    for (auto& [row, span] : spans)
      if (row == r) {
        span.first = std::min(span.first, c.first);
        span.last = std::max(span.last, c.last);
        return;
      }
    spans.emplace_back(r, c);
  };
  if (!whole) {
    for (std::size_t r = 0; r < frame.rows.size(); ++r)
      if (frame.rows[r].get() != grid.planned_rows[r].get())
        if (auto c = changed_columns(grid.planned_rows[r], frame.rows[r], cols)) note(r, *c);
    const auto& before = *grid.planned;
    if (before.cursor != sig.cursor || before.cursor_style != sig.cursor_style ||
        before.cursor_color != sig.cursor_color) {
      // A block over a wide character covers two cells.
      for (const auto& c : {before.cursor, sig.cursor})
        if (c && c->row < frame.rows.size())
          note(c->row, ColumnSpan{c->col, static_cast<std::uint16_t>(c->col + 1)});
    }
  }
  const bool scrollbar_moved =
      grid.planned && !(grid.planned->scrollbar.total == sig.scrollbar.total &&
                        grid.planned->scrollbar.offset == sig.scrollbar.offset &&
                        grid.planned->scrollbar.visible == sig.scrollbar.visible);
  if (!whole && spans.empty() && !scrollbar_moved) {
    // Nothing new to show: the canvas keeps its picture, and a paint for
    // another reason draws this frame (it shows what the plan saw).
    grid.next_frame = std::move(frame);
    return {grid.paint_version, {}};
  }
  out.key = ++grid.paint_version;
  // Most rows changed (a page scrolled): one whole repaint is cheaper
  // than many bands.
  if (!whole && spans.size() * 2 <= frame.rows.size()) {
    std::sort(spans.begin(), spans.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const float y0 = grid.origin.y - grid.bounds.y, x0 = grid.origin.x - grid.bounds.x;
    const float cw = grid.cell.width;
    // Neighbouring rows with the same columns make one band; a band is
    // widened by a cell each side and a pixel above and below, so a
    // glyph's overhang stays inside.
    for (std::size_t i = 0; i < spans.size();) {
      std::size_t j = i;
      const ColumnSpan c = spans[i].second;
      while (j + 1 < spans.size() && spans[j + 1].first == spans[j].first + 1 &&
             spans[j + 1].second.first == c.first && spans[j + 1].second.last == c.last)
        ++j;
      const float left = std::max(x0 + (float(c.first) - 1) * cw, 0.0f);
      const float right = x0 + (float(c.last) + 2) * cw;
      out.rects.push_back({left, y0 + float(spans[i].first) * grid.cell.height - 1, right - left,
                           float(j - i + 1) * grid.cell.height + 2});
      i = j + 1;
    }
    if (scrollbar_moved) out.rects.push_back({grid.bounds.width - 10, 0, 10, grid.bounds.height});
  }
  grid.planned = std::move(sig);
  grid.planned_rows = frame.rows;
  grid.next_frame = std::move(frame);
  return out;
}

void paint(ui::Bounds bounds, Grid& grid, bool focused, ui::PaintContext& p, ui::Window& window) {
  grid.last_paint_at = std::chrono::steady_clock::now();
  ++grid.paints;
  const vt::Rgb scheme_bg = vt::scheme_background(grid.scheme);
  if (!grid.vt) {
    p.quad(bounds, color(scheme_bg),
           ui::Corners{corner_radius, corner_radius, corner_radius, corner_radius});
    return;
  }
  ui::TextSystem& text = window.app().text_system();
  // Every band of every paint draws the frame last planned, until the next
  // plan: the emulator's newer screen may hold changes no planned band
  // covers, and taking it here would mark them as shown (the next plan
  // would find nothing to repaint). Unplanned, the canvas paints whole.
  std::optional<vt::Frame> unplanned;
  const vt::Frame& frame = grid.next_frame ? *grid.next_frame : unplanned.emplace(grid.vt->frame());
  grid.painted_cursor = frame.cursor_cell;

  update_metrics(grid, text);
  std::vector<vt::ImagePlacement> placements;
  if (grid.graphics_seen) placements = grid.vt->image_placements();
  // Rows drawn from their pictures cover their own background.
  const float shift = grid.row_shift();
  const bool rows_cover =
      placements.empty() && shift == 0 &&
      std::all_of(frame.rows.begin(), frame.rows.end(), [](const vt::Row& r) { return bool(r); });
  const ui::Bounds rows_box{grid.origin.x - grid.cell.width, grid.origin.y,
                            float(grid.vt->cols() + 2) * grid.cell.width,
                            float(frame.rows.size()) * grid.cell.height};
  if (!rows_cover || !paint_background_around(bounds, rows_box, frame.background, grid.scale, p))
    paint_background(bounds, frame.background, grid.scale, p);
  // Resolved only when a row is shaped: a paint of rows already prepared
  // (an echo's cells) needs no font.
  std::optional<RowFonts> row_fonts;
  auto fonts = [&]() -> const RowFonts& {
    if (!row_fonts) row_fonts.emplace(grid);
    return *row_fonts;
  };
  std::vector<float> xs;

  const float sel_alpha = grid.scheme == vt::Scheme::Light ? 0.24f : 0.38f;
  const ui::Rgba selection = accent(grid.scheme, sel_alpha);
  const vt::Rgb selection_rgb{std::uint8_t(std::lround(selection.r * 255)),
                              std::uint8_t(std::lround(selection.g * 255)),
                              std::uint8_t(std::lround(selection.b * 255))};
  const RowPaintCache::Key key{.family = grid.family(),
                               .font_size = grid.font_size,
                               .cell_width = grid.cell.width,
                               .cell_height = grid.cell.height,
                               .glyph_offset = grid.glyph_offset,
                               .origin_x = grid.origin.x,
                               .scale = grid.scale,
                               .selection = selection_rgb,
                               .selection_alpha = selection.a,
                               .weight = grid.font_weight,
                               .background = frame.background};
  auto& cache = grid.row_paint;
  if (cache.key != key) {
    cache.rows.clear();
    cache.fits.clear();
    cache.key = key;
  }
  grid.shaped_rows.use_key(key);

  // Part-scrolled scrollback: rows sit lower by the fraction, and the
  // row above the viewport shows in the gap.
  p.push_clip(bounds.intersect(p.visible_clip()));
  if (shift > 0 && frame.overscan) {
    RowPaint prepared = split_row(*frame.overscan, frame.background);
    fit_row(prepared, grid, fonts(), text);
    shape_row(prepared, grid, fonts(), text, xs);
    paint_row(prepared, grid.origin.x, grid.origin.y + shift - grid.cell.height, grid, p,
              selection);
  }
  const ui::Bounds clip = p.visible_clip();
  grid.image_cache.prepare(placements);
  paint_images(placements, true, grid, shift, p);
  // Rows are drawn from their pictures, painted once per distinct cells.
  // A picture reaches a cell beyond each end of the row and a little above
  // and below it, so a glyph's overhang is kept.
  const float cw = grid.cell.width, ch = grid.cell.height;
  const float margin = std::ceil(2 * grid.scale) / grid.scale;
  const ui::Size layer_size{float(grid.vt->cols() + 2) * cw, ch + 2 * margin};
  grid.row_layers.use_key({key, ch, grid.metrics.baseline, grid.metrics.underline_top,
                           grid.metrics.strikethrough_top, grid.metrics.line_thickness,
                           selection_rgb});
  auto draw_row = [&](const vt::Row& row, const RowPaint& prepared, float top, std::size_t r) {
    // Pictures under the text show through the default background, and
    // search matches lie under the glyphs: such rows are painted directly.
    const std::vector<MatchBox> matches = matches_in_row(frame, r);
    if (!placements.empty() || !matches.empty()) {
      paint_row(prepared, grid.origin.x, top, grid, p, selection, matches);
      return;
    }
    const std::uint64_t hash = cells_hash(*row);
    const ui::PaintLayer* layer = grid.row_layers.find(*row, hash);
    if (!layer || !layer->holds(layer_size, grid.scale)) {
      ui::PaintLayer& fresh = grid.row_layers.slot(row, hash, frame.rows.size());
      // Painted with its top at 0: the picture serves the row anywhere.
      const ui::Bounds box{grid.origin.x - cw, -margin, layer_size.width, layer_size.height};
      p.paint_layer(fresh, box, [&](ui::PaintContext& lp) {
        // Glyphs blend onto the frame's background as they would on the
        // canvas (onto a transparent picture their edges come out
        // lighter); the margins stay clear for the neighbouring rows.
        lp.quad({box.x, 0, box.width, ch}, color(frame.background));
        paint_row(prepared, grid.origin.x, 0, grid, lp, selection);
      });
      layer = &fresh;
    }
    // The row's own band is opaque (painted over the frame's background):
    // it replaces what is under it; only the margins are blended.
    p.draw_layer(*layer, {grid.origin.x - cw, top - margin}, margin, ch);
  };
  for (std::size_t r = 0; r < frame.rows.size(); ++r) {
    const vt::Row& row = frame.rows[r];
    if (!row) continue;
    const float top = grid.origin.y + shift + float(r) * grid.cell.height;
    // Rows outside the band being repainted keep their picture.
    const bool shown = top < clip.bottom() && top + grid.cell.height > clip.y;
    // The cache is kept in place: most paints change a row or two of it.
    auto found = cache.rows.find(row.get());
    if (found == cache.rows.end()) {
      // A new row object may hold cells prepared before (a redraw, a
      // scroll): only rows never seen are shaped.
      const std::uint64_t hash = cells_hash(*row);
      RowPaint prepared;
      if (const RowPaint* same = grid.shaped_rows.find(*row, hash)) {
        prepared = *same;
      } else {
        prepared = split_row(*row, frame.background);
        fit_row(prepared, grid, fonts(), text);
        shape_row(prepared, grid, fonts(), text, xs);
        grid.shaped_rows.keep(row, hash, prepared, frame.rows.size());
      }
      found = cache.rows.emplace(row.get(), std::make_pair(row, std::move(prepared))).first;
    }
    if (shown) draw_row(row, found->second.second, top, r);
  }
  paint_images(placements, false, grid, shift, p);
  paint_hovered(grid, frame, shift, p);
  p.pop_clip();
  // Rows this frame does not show are dropped.
  std::vector<const void*> shown_rows;
  shown_rows.reserve(frame.rows.size());
  for (const vt::Row& row : frame.rows)
    if (row) shown_rows.push_back(row.get());
  std::sort(shown_rows.begin(), shown_rows.end());
  shown_rows.erase(std::unique(shown_rows.begin(), shown_rows.end()), shown_rows.end());
  if (cache.rows.size() > shown_rows.size()) {
    std::erase_if(cache.rows, [&](const auto& entry) {
      return !std::binary_search(shown_rows.begin(), shown_rows.end(), entry.first);
    });
  }

  paint_scrollbar(bounds, grid, p, frame.foreground);
  grid.cursor_blinks = frame.cursor_blinking && focused;
  paint_cursor(frame, grid, focused, shift, p, text);
  paint_marked_text(frame, grid, shift, p, text);
  // The current turn's prompt stays in sight over the text and the cursor
  // (its markers were looked for when the frame was planned).
  paint_sticky_header(bounds, grid, p, window);
  grid.painted_rows = frame.rows;
}

}  // namespace tarv::app::terminal
