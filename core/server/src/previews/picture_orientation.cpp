/*
 * Reads the turn recorded in an Exif block from its first TIFF directory, and applies such a turn
 * to RGBA pixels. The two functions share no state: the number one returns is what the other
 * takes. Both treat 1 as no change, and unreadable data ends as 1.
 */
#include "previews/picture_orientation.hpp"

#include <cstring>
#include <utility>

namespace tarv::server {

unsigned exif_orientation(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t tiff = 6;  // after "Exif\0\0"
  if (size < tiff + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const std::uint8_t* t = data + tiff;
  const std::size_t n = size - tiff;
  bool big_endian = false;
  if (std::memcmp(t, "MM\0*", 4) == 0)
    big_endian = true;
  else if (std::memcmp(t, "II*\0", 4) != 0)
    return 1;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    return big_endian ? (t[at] << 8 | t[at + 1]) : (t[at + 1] << 8 | t[at]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return big_endian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
  };
  const std::uint32_t ifd = u32(4);
  // Testing ifd against n first keeps the unsigned n - ifd from wrapping.
  if (ifd > n || n - ifd < 2) return 1;
  const std::uint32_t count = u16(ifd);
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::size_t at = ifd + 2 + std::size_t{e} * 12;
    // The count comes from the data, so a directory cut short ends the search here.
    if (at + 12 > n) break;
    constexpr std::uint32_t orientation_tag = 0x0112;
    constexpr std::uint32_t short_type = 3;
    if (u16(at) != orientation_tag) continue;
    if (u16(at + 2) != short_type || u32(at + 4) != 1) return 1;
    // A short fills the first two bytes of the four-byte value field in either byte order.
    const std::uint32_t value = u16(at + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

RgbaImage oriented(RgbaImage image, unsigned orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  const bool swapped = orientation >= 5;
  // The orientation field keeps its default of 1, so the result does not ask for a second turn.
  RgbaImage out{swapped ? h : w, swapped ? w : h, std::vector<std::uint8_t>(image.pixels.size())};
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // The stored pixel shown at (x, y).
      std::uint32_t sx = x;
      std::uint32_t sy = y;
      // With orientation 6 and a stored picture 3 wide and 2 high, the output is 2 by 3; its (0,
      // 0) reads stored (0, 1), the bottom left pixel.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(&out.pixels[(std::size_t{y} * out.width + x) * 4],
                  &image.pixels[(std::size_t{sy} * w + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace tarv::server
