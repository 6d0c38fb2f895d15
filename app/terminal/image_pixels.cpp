#include "terminal/image_pixels.hpp"

#include <algorithm>

namespace tarv::app::terminal {

namespace {
// Bytes per pixel of the engine's formats: RGB, RGBA, PNG held as RGBA,
// grey with alpha, grey.
std::optional<std::uint64_t> bytes_per_pixel(std::uint8_t format) {
  switch (format) {
    case 0: return 3;
    case 1:
    case 2: return 4;
    case 3: return 2;
    case 4: return 1;
    default: return std::nullopt;
  }
}
}  // namespace

namespace {
struct Cut {
  std::uint64_t bpp = 0, iw = 0, sx = 0, sy = 0, sw = 0, sh = 0;
};

// The source rectangle clipped to the image, when the data holds the
// whole image and the cut stays within the picture bounds.
std::optional<Cut> cut_of(const vt::ImagePlacement& p) {
  const auto bpp = bytes_per_pixel(p.format);
  if (!bpp || !p.data || p.image_width == 0 || p.image_height == 0) return std::nullopt;
  const std::uint64_t iw = p.image_width, ih = p.image_height;
  // Both sides are 32-bit: the products below fit in 64 bits.
  if (iw * ih * *bpp > p.data_len) return std::nullopt;
  // A zero source width or height means "to the image's edge".
  const std::uint64_t sx = p.src_x, sy = p.src_y;
  if (sx >= iw || sy >= ih) return std::nullopt;
  const std::uint64_t sw = p.src_w == 0 ? iw - sx : std::min<std::uint64_t>(p.src_w, iw - sx);
  const std::uint64_t sh = p.src_h == 0 ? ih - sy : std::min<std::uint64_t>(p.src_h, ih - sy);
  if (sw == 0 || sh == 0 || sw > max_image_side || sh > max_image_side) return std::nullopt;
  return Cut{*bpp, iw, sx, sy, sw, sh};
}
}  // namespace

std::optional<std::uint64_t> image_bytes(const vt::ImagePlacement& p) {
  const auto cut = cut_of(p);
  if (!cut) return std::nullopt;
  return cut->sw * cut->sh * 4;
}

std::optional<ImagePixels> image_pixels(const vt::ImagePlacement& p) {
  const auto cut = cut_of(p);
  if (!cut || cut->sw * cut->sh * 4 > max_image_bytes) return std::nullopt;
  const std::uint64_t iw = cut->iw, sx = cut->sx, sy = cut->sy, sw = cut->sw, sh = cut->sh;
  const auto bpp = &cut->bpp;
  ImagePixels out;
  out.width = static_cast<std::uint32_t>(sw);
  out.height = static_cast<std::uint32_t>(sh);
  out.bgra.resize(sw * sh);
  for (std::uint64_t y = 0; y < sh; ++y) {
    const std::uint8_t* src = p.data + ((sy + y) * iw + sx) * *bpp;
    for (std::uint64_t x = 0; x < sw; ++x, src += *bpp) {
      std::uint32_t r = 0, g = 0, b = 0, a = 255;
      switch (p.format) {
        case 0: r = src[0], g = src[1], b = src[2]; break;
        case 3: r = g = b = src[0], a = src[1]; break;
        case 4: r = g = b = src[0]; break;
        default: r = src[0], g = src[1], b = src[2], a = src[3]; break;
      }
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
      out.bgra[y * sw + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return out;
}

}  // namespace tarv::app::terminal
