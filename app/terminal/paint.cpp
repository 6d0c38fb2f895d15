#include "terminal/paint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/text.hpp"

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
  ui::ResolvedText t;
  t.family = grid.family();
  t.size = grid.font_size;
  t.weight = bold ? 700 : grid.font_weight;
  t.italic = italic;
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
}

// Shapes every glyph run of a prepared row once; x positions are absolute,
// so the cache key holds the grid's origin.
void shape_row(RowPaint& row, Grid& grid, ui::TextSystem& text) {
  for (auto& run : row.glyphs) {
    const float offset = run.wide ? grid.metrics.wide_x_offset : grid.glyph_offset;
    std::vector<float> xs;
    xs.reserve(run.columns.size());
    for (auto col : run.columns) xs.push_back(grid.origin.x + col * grid.cell.width + offset);
    ui::ResolvedText font = font_for(grid, run.bold, run.italic);
    if (run.wide) font.size = grid.metrics.wide_font_size;
    run.shaped = text.shape_cells(run.text, xs, font);
  }
}

void paint_row(const RowPaint& row, float top, const Grid& grid, ui::PaintContext& p,
               ui::Rgba selection) {
  const float cw = grid.cell.width, ch = grid.cell.height, x0 = grid.origin.x;
  for (const auto& bg : row.backgrounds) {
    const ui::Bounds box{x0 + bg.first * cw, top, bg.count * cw, ch};
    if (bg.color) p.quad(box, color(*bg.color));
    if (bg.selected) p.quad(box, selection);
  }
  const float baseline = top + grid.metrics.baseline;
  for (const auto& run : row.glyphs)
    p.cells(run.shaped, baseline, color(run.color, run.faint ? 0.5f : 1.0f));
  const float t = grid.metrics.line_thickness;
  for (const auto& d : row.decorations) {
    float y = top;
    switch (d.kind) {
      case Decoration::Kind::Underline: y = top + grid.metrics.underline_top; break;
      case Decoration::Kind::Strikethrough: y = top + grid.metrics.strikethrough_top; break;
      case Decoration::Kind::Overline: y = top; break;
    }
    p.quad({x0 + d.first * cw, y, d.count * cw, t}, color(d.color));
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

// The cursor in its least form: a block (filled while focused, outlined
// otherwise), a bar or an underline, hidden in the blink's off phase.
void paint_cursor(const vt::Frame& frame, Grid& grid, bool focused, ui::PaintContext& p,
                  ui::TextSystem& text) {
  if (!frame.cursor) return;
  if (focused && frame.cursor_blinking && !grid.blink_on) return;
  const auto& c = *frame.cursor;
  const float cw = grid.cell.width, ch = grid.cell.height;
  const float x = grid.origin.x + c.col * cw, y = grid.origin.y + c.row * ch;
  const vt::Cell* cell = nullptr;
  if (c.row < frame.rows.size() && c.col < frame.rows[c.row]->size())
    cell = &(*frame.rows[c.row])[c.col];
  const float w = cell && cell->wide ? 2 * cw : cw;
  const float t = std::max(1.0f, std::round(grid.scale)) / (grid.scale > 0 ? grid.scale : 1);
  const ui::Rgba ink = color(c.color);
  switch (frame.cursor_style) {
    case vt::CursorStyle::Bar: p.quad({x, y, 2 * t, ch}, ink); return;
    case vt::CursorStyle::Underline: p.quad({x, y + ch - 2 * t, w, 2 * t}, ink); return;
    case vt::CursorStyle::HollowBlock: break;
    case vt::CursorStyle::Block:
      if (focused) {
        p.quad({x, y, w, ch}, ink);
        if (cell && !cell->text.empty()) {
          const float xs[] = {x + grid.glyph_offset};
          auto shaped = text.shape_cells(cell->text, xs, font_for(grid, cell->bold, cell->italic));
          p.cells(shaped, y + grid.metrics.baseline, color(frame.background));
        }
        return;
      }
      break;
  }
  p.quad({x, y, w, ch}, ui::Rgba{}, {}, ui::Edges<float>{t, t, t, t}, ink);
}

}  // namespace

ui::Size measure_cell(const Grid& grid, ui::TextSystem& text) {
  const float scale = grid.scale > 0 ? grid.scale : 1;
  const float advance = text.advance(grid.family(), grid.font_size, U'M');
  const float width = snap(std::max(advance, 1.0f) * grid.cell_width_factor, scale);
  const float pitch = snap(grid.font_size * grid.line_height, scale);
  return {std::max(width, 1.0f / scale), std::max(pitch, 1.0f / scale)};
}

void paint(ui::Bounds bounds, Grid& grid, bool focused, ui::PaintContext& p, ui::Window& window) {
  grid.last_paint_at = std::chrono::steady_clock::now();
  ++grid.paints;
  const vt::Rgb scheme_bg = vt::scheme_background(grid.scheme);
  if (!grid.vt) {
    p.quad(bounds, color(scheme_bg), ui::Corners{12, 12, 12, 12});
    return;
  }
  ui::TextSystem& text = window.app().text_system();
  vt::Frame frame = grid.vt->frame();
  grid.painted_cursor = frame.cursor_cell;
  grid.cursor_blinks = frame.cursor_blinking;

  p.quad(bounds, color(frame.background), ui::Corners{12, 12, 12, 12});
  update_metrics(grid, text);

  const float sel_alpha = grid.scheme == vt::Scheme::Light ? 0.24f : 0.38f;
  const ui::Rgba selection = accent(grid.scheme, sel_alpha);
  RowPaintCache::Key key{grid.family(), grid.font_size,   grid.cell.width, grid.origin.x,
                         grid.scale,    grid.font_weight, frame.background};
  auto& cache = grid.row_paint;
  if (cache.key != key) {
    cache.rows.clear();
    cache.key = key;
  }
  decltype(cache.rows) next;
  next.reserve(frame.rows.size());

  p.push_clip(bounds.intersect(p.visible_clip()));
  for (std::size_t r = 0; r < frame.rows.size(); ++r) {
    const vt::Row& row = frame.rows[r];
    if (!row) continue;
    // A row shown twice in one frame was already moved to the new cache.
    auto found = next.find(row.get());
    if (found != next.end()) {
      paint_row(found->second.second, grid.origin.y + float(r) * grid.cell.height, grid, p,
                selection);
      continue;
    }
    found = cache.rows.find(row.get());
    if (found == cache.rows.end()) {
      RowPaint prepared = split_row(*row, frame.background);
      shape_row(prepared, grid, text);
      found = cache.rows.emplace(row.get(), std::make_pair(row, std::move(prepared))).first;
    }
    paint_row(found->second.second, grid.origin.y + float(r) * grid.cell.height, grid, p,
              selection);
    next.emplace(row.get(), std::move(found->second));
  }
  p.pop_clip();
  cache.rows = std::move(next);

  paint_scrollbar(bounds, grid, p, frame.foreground);
  paint_cursor(frame, grid, focused, p, text);
}

}  // namespace tarv::app::terminal
