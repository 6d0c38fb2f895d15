/*
 * Supplies terminal colours: named themes, a light-or-dark classification of a background value,
 * and a 256-entry palette. The name lookup and the classifier both draw on the same three theme
 * constants, so a name from the classifier is one that the lookup accepts. The palette starts from
 * a light or dark base of 16 colours, and the other 240 entries are computed the same way for
 * both.
 */
#include "tarv/display/palette.hpp"

#include <algorithm>
#include <cmath>

namespace tarv::display {
namespace {

constexpr Rgb hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

constexpr CanonicalTheme paper{"paper", hex(0x1d1d1f), hex(0xffffff)};
constexpr CanonicalTheme graphite{"graphite", hex(0xe8eaed), hex(0x17191d)};
constexpr CanonicalTheme black{"black", hex(0xf5f5f5), hex(0x000000)};

constexpr std::array<Rgb, 16> dark_base{hex(0x2a2a2a), hex(0xef6f6c), hex(0x7ccf8a), hex(0xe5c06b),
                                        hex(0x6aa5f8), hex(0xc48be8), hex(0x5fc4c9), hex(0xc4c4c4),
                                        hex(0x6e6e6e), hex(0xff8e8a), hex(0x9de2a8), hex(0xf3d58c),
                                        hex(0x8ebcff), hex(0xd6a8f5), hex(0x86d8dc), hex(0xf5f5f5)};

constexpr std::array<Rgb, 16> light_base{
    hex(0x1d1d1f), hex(0xc9353b), hex(0x1f7a45), hex(0x9a6700), hex(0x1d5fc9), hex(0x8a38b8),
    hex(0x0d7680), hex(0x6e6e73), hex(0x76767b), hex(0xd9454b), hex(0x278f52), hex(0xb87a00),
    hex(0x2b73e8), hex(0xa048d0), hex(0x148c96), hex(0x111214)};

double linear_light(std::uint8_t component) {
  const double x = component / 255.0;
  return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// The first step is larger than the rest: the levels are 0, 95, 135, 175, 215 and 255.
constexpr std::uint8_t cube_level(int index) {
  return static_cast<std::uint8_t>(index == 0 ? 0 : 55 + 40 * index);
}

}  // namespace

std::optional<CanonicalTheme> canonical_theme(std::string_view name) {
  if (name == "paper" || name == "light") return paper;
  if (name == "graphite" || name == "dark") return graphite;
  if (name == "black") return black;
  return std::nullopt;
}

// Red sits in the lowest byte, the reverse of hex(). 0x0000ff is therefore pure red, with
// luminance 0.2126, and classifies as graphite.
std::string_view classify_theme_rgb(std::uint32_t rgb) {
  const auto r = static_cast<std::uint8_t>(rgb);
  const auto g = static_cast<std::uint8_t>(rgb >> 8);
  const auto b = static_cast<std::uint8_t>(rgb >> 16);
  const double luminance =
      0.2126 * linear_light(r) + 0.7152 * linear_light(g) + 0.0722 * linear_light(b);
  if (luminance >= 0.4) return paper.name;
  if (r < 7 && g < 7 && b < 7) return black.name;
  return graphite.name;
}

Palette palette_for(bool light) {
  Palette colours{};
  const auto& base = light ? light_base : dark_base;
  std::copy(base.begin(), base.end(), colours.begin());
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        // Blue varies fastest: r=2, g=3, b=4 lands at 16+72+18+4 = 110 and holds 135, 175, 215.
        colours[16 + 36 * r + 6 * g + b] = {cube_level(r), cube_level(g), cube_level(b)};
      }
    }
  }
  for (int i = 0; i < 24; ++i) {
    // The last grey is 8+230 = 238 at index 255, so the value fits in a byte.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * i);
    colours[232 + i] = {grey, grey, grey};
  }
  return colours;
}

Palette palette() { return palette_for(false); }

}  // namespace tarv::display
