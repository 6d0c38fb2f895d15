#pragma once
// The terminal themes both programs agree on, the classification of a
// background colour into one of them, and the 256-colour terminal palette.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarv::display {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

struct CanonicalTheme {
  std::string_view name;  // "paper", "graphite" or "black"
  Rgb foreground;
  Rgb background;

  friend constexpr bool operator==(const CanonicalTheme&, const CanonicalTheme&) = default;
};

// "paper"/"light", "graphite"/"dark" and "black", exactly as spelled; any
// other name gives none.
std::optional<CanonicalTheme> canonical_theme(std::string_view name);

// The canonical theme name for a background colour given as red in the lowest
// byte, then green, then blue: light colours are "paper", near-black ones
// "black", the rest "graphite".
std::string_view classify_theme_rgb(std::uint32_t rgb);

using Palette = std::array<Rgb, 256>;

// Entries 0..15 from the light or the dark base set, then the xterm colour
// cube and grey ramp.
Palette palette_for(bool light);
Palette palette();

}  // namespace tarv::display
