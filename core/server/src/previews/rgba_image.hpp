#pragma once
// A decoded picture as 8-bit RGBA rows, top row first, and the size limits
// beyond which a picture is not decoded at all (a hostile header must not
// make the service allocate gigabytes).

#include <cstdint>
#include <vector>

namespace tarv::server {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel
  unsigned orientation = 1;          // how to turn it for viewing (Exif, 1 to 8)
};

inline constexpr std::uint32_t image_side_limit = 16384;
inline constexpr std::uint64_t image_pixel_limit = 64'000'000;

inline bool decodable_size(std::uint64_t width, std::uint64_t height) {
  return width >= 1 && height >= 1 && width <= image_side_limit && height <= image_side_limit &&
         width * height <= image_pixel_limit;
}

}  // namespace tarv::server
