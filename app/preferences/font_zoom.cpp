/*
 * Picks the default for a reset, ignoring step, and otherwise clamps the sum: 35.5 plus 1 gives
 * 36, 36 plus 1 gives none.
 */
#include "preferences/font_zoom.hpp"

#include <algorithm>

namespace tarv::app::preferences {

std::optional<float> zoomed_font_size(float current, FontZoom mode, float step) {
  const float next = mode == FontZoom::Reset
                         ? default_font_size
                         : std::clamp(current + step, smallest_font_size, largest_font_size);
  if (next == current) return std::nullopt;
  return next;
}

}  // namespace tarv::app::preferences
