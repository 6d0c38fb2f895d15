#include "tarv/ui/color.hpp"

#include <algorithm>
#include <cmath>

namespace tarv::ui {

namespace {
std::uint32_t channel(float v) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}
float hue_to_rgb(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.f / 6) return p + (q - p) * 6 * t;
  if (t < 1.f / 2) return q;
  if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
  return p;
}
}  // namespace

std::uint32_t Rgba::to_u32() const {
  return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | channel(a);
}

Rgba rgb(std::uint32_t hex) { return rgba(hex << 8 | 0xff); }

Rgba rgba(std::uint32_t hex) {
  return {float(hex >> 24 & 0xff) / 255.f, float(hex >> 16 & 0xff) / 255.f,
          float(hex >> 8 & 0xff) / 255.f, float(hex & 0xff) / 255.f};
}

Rgba hsla(float h, float s, float l, float a) {
  if (s <= 0) return {l, l, l, a};
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  return {hue_to_rgb(p, q, h + 1.f / 3), hue_to_rgb(p, q, h), hue_to_rgb(p, q, h - 1.f / 3), a};
}

}  // namespace tarv::ui
