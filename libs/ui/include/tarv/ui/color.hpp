#pragma once
// Colours as straight (not premultiplied) RGBA. Views write them as
// 0xRRGGBB, 0xRRGGBBAA or HSLA.

#include <cstdint>

namespace tarv::ui {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;

  bool transparent() const { return a <= 0; }
  Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  Rgba fade(float factor) const { return {r, g, b, a * factor}; }
  // 0xRRGGBBAA, rounded; handy in tests and golden dumps.
  std::uint32_t to_u32() const;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 0xRRGGBB, opaque.
Rgba rgb(std::uint32_t hex);
// 0xRRGGBBAA.
Rgba rgba(std::uint32_t hex);
// Hue, saturation, lightness and alpha, each 0..1.
Rgba hsla(float h, float s, float l, float a);
inline Rgba transparent_black() { return {}; }
inline Rgba white() { return {1, 1, 1, 1}; }
inline Rgba black() { return {0, 0, 0, 1}; }

}  // namespace tarv::ui
