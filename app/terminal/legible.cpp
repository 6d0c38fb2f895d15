#include "terminal/legible.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarv::app::terminal {
namespace {

float linear_of(std::uint8_t channel) {
  const float v = float(channel) / 255.0f;
  return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The painter asks for every cell of every changed row: the 256 values
// are computed once (the same single-precision results as above).
float linear(std::uint8_t channel) {
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = linear_of(std::uint8_t(i));
    return t;
  }();
  return table[channel];
}

float ratio(float la, float lb) { return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f); }

// Dark cells in a dark terminal may settle for 3.0; a dark cell inside a
// light terminal, or text darker than its dark cell, must reach 4.5.
float required_ratio(float lf, float lb, float ld, bool own_background) {
  if (own_background && lb < 0.4f) return (ld >= 0.4f || lf <= lb) ? 4.5f : 3.0f;
  return lb >= 0.4f ? 4.5f : 3.0f;
}

std::uint8_t step_channel(std::uint8_t from, std::uint8_t to, int k) {
  const float v = float(from) + (float(to) - float(from)) * float(k) / 16.0f;
  return std::uint8_t(std::min(std::round(v), 255.0f));  // round: halves away from zero
}

}  // namespace

float luminance(vt::Rgb c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float contrast(vt::Rgb a, vt::Rgb b) { return ratio(luminance(a), luminance(b)); }

vt::Rgb legible_for_cell(vt::Rgb fg, vt::Rgb bg, vt::Rgb default_bg) {
  const float lf = luminance(fg), lb = luminance(bg), ld = luminance(default_bg);
  const float need = required_ratio(lf, lb, ld, bg != default_bg);
  if (ratio(lf, lb) >= need) return fg;
  const bool white = 1.05f / (lb + 0.05f) >= (lb + 0.05f) / 0.05f;
  const vt::Rgb target = white ? vt::Rgb{255, 255, 255} : vt::Rgb{0, 0, 0};
  for (int k = 1; k < 16; ++k) {
    const vt::Rgb c{step_channel(fg.r, target.r, k), step_channel(fg.g, target.g, k),
                    step_channel(fg.b, target.b, k)};
    if (contrast(c, bg) >= need) return c;
  }
  return target;
}

}  // namespace tarv::app::terminal
