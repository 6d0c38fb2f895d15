#pragma once
// A reader for the Windows bitmap files people actually have: the
// 40-byte header and its later versions (52, 56, 108, 124 bytes),
// uncompressed 1, 4 and 8 bits with a palette, 16, 24 and 32 bits, and
// bit-field masks for 16 and 32 bits (with an alpha mask when the header
// carries one). Rows may run bottom-up or top-down. Run-length and
// embedded JPEG/PNG bitmaps are not read.

#include <cstdint>
#include <optional>
#include <span>

#include "previews/rgba_image.hpp"

namespace tarv::server {

// Nothing for anything it cannot read, including sizes over the limits.
std::optional<RgbaImage> decode_bmp(std::span<const std::uint8_t> file);

}  // namespace tarv::server
