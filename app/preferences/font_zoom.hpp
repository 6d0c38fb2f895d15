#pragma once
// The terminal font size the zoom keys step through: one point at a time
// between a smallest and a largest size, or back to the size a fresh
// preferences record has.

#include <optional>

namespace tarv::app::preferences {

inline constexpr float smallest_font_size = 8;
inline constexpr float largest_font_size = 36;
inline constexpr float default_font_size = 13;

enum class FontZoom : unsigned char { Reset = 0, Step = 1 };

// The size after the zoom, or none when it would stay as it is (a step
// at a bound, a reset at the default).
std::optional<float> zoomed_font_size(float current, FontZoom mode, float step);

}  // namespace tarv::app::preferences
