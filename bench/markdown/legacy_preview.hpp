#pragma once
// The Markdown preview before the long-document element, for side-by-side
// measurement only.

#include <vector>

#include "markdown/preview.hpp"

namespace tarv::markdown::legacy {

// Heights of the top-level rows as last laid out.
struct RowHeights {
  float width = 0, font_size = 0;
  std::vector<float> height;  // negative: never laid out
  std::vector<bool> drawn;    // drawn in full by the latest render
};

ui::Element view(const PreviewInput& in, RowHeights& heights, ui::Window& w);

}  // namespace tarv::markdown::legacy
