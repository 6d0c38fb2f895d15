#pragma once
// Highlight pills behind a run's text (inline code, marks, find hits) and
// the quads they paint: one per line the range covers.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "markdown/merge.hpp"
#include "tarv/ui/geometry.hpp"

namespace tarv::markdown {

struct Pill {
  ByteRange range;
  ui::Rgba fill;
  float pad_x = 0;
  float radius = 0;
  std::optional<ui::Rgba> border;
};

struct PillQuad {
  ui::Bounds bounds;
  friend bool operator==(const PillQuad&, const PillQuad&) = default;
};

// Position of the caret before a byte of the text (top of its line), or
// nothing when that index is not laid out.
using CaretAt = std::function<std::optional<ui::Point>(std::size_t)>;

// Quads of one pill over the run's text; `left`/`right` bound the run.
std::vector<PillQuad> pill_quads(const Pill& pill, std::string_view text, const CaretAt& caret,
                                 float left, float right, float font_size, float line_height);

}  // namespace tarv::markdown
