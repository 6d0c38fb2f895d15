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

// Largest side of a source rectangle cut for painting, and the most
// bytes (4 a pixel) one converted picture may take.
inline constexpr std::uint32_t max_image_side = 10000;
inline constexpr std::uint64_t max_image_bytes = 32ull << 20;

// The bytes the placement's picture would take once converted (its
// source rectangle clipped to the image; more than `max_image_bytes` gives
// no picture), or none when it gives no picture at all.
std::optional<std::uint64_t> image_bytes(const vt::ImagePlacement& p);

std::optional<ImagePixels> image_pixels(const vt::ImagePlacement& p);

}  // namespace tarv::app::terminal
