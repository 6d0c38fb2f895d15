#pragma once
// Where an underline's pieces lie over a run of cells, in each style:
// solid lines, two lines for double, a wave for curly, round dots and
// centred dashes, all on device pixels and kept inside the cell. Pure, so
// the geometry is checked by tables; the painter only draws the pieces.

#include <optional>
#include <vector>

#include "terminal/row_paint.hpp"

namespace tarv::app::terminal {

// A rectangle relative to the top-left corner of the run's first cell; a
// rounded one has corners of half its height.
struct UnderlineQuad {
  float x = 0, y = 0, width = 0, height = 0;
  bool rounded = false;
  friend bool operator==(const UnderlineQuad&, const UnderlineQuad&) = default;
};

struct UnderlineShape {
  std::vector<UnderlineQuad> quads;
  std::optional<float> wavy_top;  // curly: the wave's top, thickness as the line's
};

struct UnderlineGeometry {
  float cell_width = 0, cell_height = 0;
  float underline_top = 0, thickness = 1;
  float scale = 1;  // device pixels per logical pixel
};

UnderlineShape underline_shape(UnderlineStyle style, int cells, const UnderlineGeometry& g);

}  // namespace tarv::app::terminal
