#include "terminal/cell_metrics.hpp"

#include <algorithm>
#include <cmath>

namespace tarv::app::terminal {
namespace {

// Up to the next device pixel. A length that is a whole number of device
// pixels but for float noise (20 × 1.35 is 27.0000005) stays where it is:
// it would otherwise gain a pixel it does not need.
float ceil_to_device(float v, float scale) {
  return static_cast<float>(std::ceil(double(v) * scale - 1e-3) / scale);
}

}  // namespace

float glyph_offset(float cell_width, float advance, float width_factor, float scale) {
  if (std::abs(width_factor - 1.0f) < 0.005f) return 0;
  if (scale <= 0) scale = 1;
  // Halves go away from zero; a half that float noise moved a hair
  // towards zero (11 / 1.5 - 8 is not quite -2 / 3) still counts as one.
  const double d = double(scale) * (cell_width - std::max(advance, 1.0f)) * 0.5;
  return static_cast<float>(std::round(d + std::copysign(1e-4, d)) / scale);
}

CellMetrics cell_metrics(GlyphBox m, float font_size, float line_height, float width_factor,
                         float scale) {
  if (!(scale > 0)) scale = 1;
  const float w = m.advance > 1.0f ? m.advance : 1.0f;
  const float k = std::clamp(width_factor, min_cell_width_factor, max_cell_width_factor);
  CellMetrics out;
  out.cell_width = ceil_to_device(std::max(k * w, 1.0f), scale);
  out.glyph_offset = glyph_offset(out.cell_width, w, width_factor, scale);
  out.line_pitch = ceil_to_device(std::max(m.ascent + m.descent, font_size * line_height), scale);
  // Never less than one device pixel, whatever the font reports.
  out.line_pitch = std::max(out.line_pitch, 1.0f / scale);
  return out;
}

}  // namespace tarv::app::terminal
