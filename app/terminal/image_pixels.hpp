#pragma once
// Pixels of a terminal image (kitty graphics) as the painter draws them:
// the placement's source rectangle cut from the engine's pixels and turned
// into premultiplied 32-bit BGRA. Sizes and offsets come from programs, so
// every product and sum is checked in 64 bits against the data actually
// held; anything inconsistent gives no picture. Pure.

#include <cstdint>
#include <optional>
#include <vector>

#include "terminal/vt.hpp"

namespace tarv::app::terminal {

struct ImagePixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> bgra;  // premultiplied, row-major
};

// Largest side of a source rectangle cut for painting.
inline constexpr std::uint32_t max_image_side = 10000;

std::optional<ImagePixels> image_pixels(const vt::ImagePlacement& p);

}  // namespace tarv::app::terminal
