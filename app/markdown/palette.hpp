#pragma once
// The desktop palette colours the preview draws with, per colour scheme.

#include <cstdint>

#include "tarv/ui/app.hpp"
#include "tarv/ui/color.hpp"

namespace tarv::markdown {

enum class Scheme : std::uint8_t { Light, Dark, Black };

struct Palette {
  ui::Rgba accent, attention, background, border_strong, control_fill, danger, divider, fill_subtle,
      hairline, hover_fill, success, surface, text, text_faint, text_muted, text_secondary;
};

const Palette& palette(Scheme s);
Scheme scheme_of(ui::Appearance a);
inline bool is_light(Scheme s) { return s == Scheme::Light; }
// Light value, or the dark one for the dark and black schemes.
inline ui::Rgba pick(Scheme s, std::uint32_t light_rgba, std::uint32_t dark_rgba) {
  return ui::rgba(is_light(s) ? light_rgba : dark_rgba);
}

}  // namespace tarv::markdown
