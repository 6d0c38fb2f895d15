#pragma once
// The terminal's cell size for a font: how wide a column is, how far apart
// the rows are, and where an ordinary glyph sits inside its cell. Both
// lengths land on whole device pixels and never cut into the glyphs: the
// width is rounded up from the font's "M", the row pitch up from the larger
// of the line height and the font's own ascent plus descent.

#include <cstdint>
#include <optional>
#include <string>

namespace tarv::app::terminal {

// What the font says of its "M" at the terminal's size.
struct GlyphBox {
  float advance = 0, ascent = 0, descent = 0;
};

struct CellMetrics {
  float cell_width = 0, line_pitch = 0, glyph_offset = 0;
  friend bool operator==(const CellMetrics&, const CellMetrics&) = default;
};

// The user's settings and the display the metrics were worked out for;
// compared exactly, so any change measures again.
struct CellMetricsKey {
  std::optional<std::string> family;
  float font_size = 0, line_height = 0, cell_width_factor = 0, scale = 0;
  std::uint16_t weight = 0;
  friend bool operator==(const CellMetricsKey&, const CellMetricsKey&) = default;
};

// The width factor the user may set is kept within these.
inline constexpr float min_cell_width_factor = 0.85f, max_cell_width_factor = 1.25f;

// Pure: the metrics for a measured "M" at a font size, a line height (a
// multiple of the font size), the user's width factor and the display's
// scale (device pixels per logical pixel).
CellMetrics cell_metrics(GlyphBox m, float font_size, float line_height, float width_factor,
                         float scale);

// Where a glyph starts inside its cell: at the left edge when the cells
// have the font's own width, centred (on device pixels) in cells the
// user's width factor made wider or narrower. Pure.
float glyph_offset(float cell_width, float advance, float width_factor, float scale);

}  // namespace tarv::app::terminal
