#include "terminal/underline_shape.hpp"

#include <algorithm>
#include <cmath>

namespace tarv::app::terminal {

UnderlineShape underline_shape(UnderlineStyle style, int cells, const UnderlineGeometry& g) {
  const float scale = g.scale > 0 ? g.scale : 1;
  const auto snap = [scale](float v) { return std::round(v * scale) / scale; };
  const float cw = g.cell_width, ch = g.cell_height, u = g.underline_top, t = g.thickness;
  const float width = float(cells) * cw;
  UnderlineShape out;
  switch (style) {
    case UnderlineStyle::Single: out.quads.push_back({0, u, width, t}); break;
    case UnderlineStyle::Double: {
      // Two lines one line apart, raised as far as needed to stay inside
      // the cell, never above its top.
      const float d = std::max(std::min(u - t, ch - 3 * t), 0.0f);
      out.quads.push_back({0, d, width, t});
      out.quads.push_back({0, d + 2 * t, width, t});
      break;
    }
    case UnderlineStyle::Curly: out.wavy_top = std::min(u - t, ch - 3 * t); break;
    case UnderlineStyle::Dotted: {
      // Round dots a little wider than the line, spread evenly over each
      // cell: at least one per cell however narrow the cell is.
      const float w = std::max(snap(1.4142135f * t), 1 / scale);
      const int per_cell = std::max(int(std::floor(cw / (2 * w))), 1);
      const float period = cw / float(per_cell);
      const float top = snap(std::min(u + (t - w) / 2, ch - w));
      for (int i = 0; i < cells * per_cell; ++i)
        out.quads.push_back({snap(period * (float(i) + 0.5f) - w / 2), top, w, w, true});
      break;
    }
    case UnderlineStyle::Dashed: {
      // One dash of half a cell centred in every cell.
      const float a = std::max(snap(cw / 2), 1 / scale);
      for (int i = 0; i < cells; ++i)
        out.quads.push_back({snap((cw - a) / 2 + float(i) * cw), u, a, t});
      break;
    }
  }
  return out;
}

}  // namespace tarv::app::terminal
