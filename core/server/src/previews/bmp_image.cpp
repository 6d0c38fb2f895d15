#include "previews/bmp_image.hpp"

#include <array>
#include <bit>

namespace tarv::server {
namespace {

constexpr std::size_t file_header = 14;
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint32_t bi_alphabitfields = 6;

std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  [[nodiscard]] std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
    if (max == 0) return absent;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  unsigned bits = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::size_t palette_at = 0;
  std::size_t palette_size = 0;
  std::size_t pixels_at = 0;
  std::uint64_t stride = 0;
};

std::optional<Layout> read_layout(std::span<const std::uint8_t> b) {
  if (b.size() < file_header + 4 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint32_t info = u32_at(b, file_header);
  if (info != 40 && info != 52 && info != 56 && info != 108 && info != 124) return std::nullopt;
  if (b.size() < file_header + info) return std::nullopt;
  const auto width = static_cast<std::int32_t>(u32_at(b, 18));
  const auto height = static_cast<std::int32_t>(u32_at(b, 22));
  const std::uint32_t compression = u32_at(b, 30);
  Layout l;
  l.bits = u16_at(b, 28);
  if (u16_at(b, 26) != 1 || width <= 0 || height == 0) return std::nullopt;
  l.top_down = height < 0;
  const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
  if (!decodable_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows)))
    return std::nullopt;
  l.width = static_cast<std::uint32_t>(width);
  l.height = static_cast<std::uint32_t>(rows);

  std::size_t after_header = file_header + info;
  if (compression == bi_rgb) {
    if (l.bits == 16) l.masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (l.bits == 24 || l.bits == 32) l.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
      return std::nullopt;
  } else if (compression == bi_bitfields || compression == bi_alphabitfields) {
    if (l.bits != 16 && l.bits != 32) return std::nullopt;
    const std::size_t count = compression == bi_alphabitfields ? 4 : 3;
    // The 40-byte header is followed by the masks; later headers hold them.
    std::size_t at = file_header + 40;
    if (info == 40) after_header += count * 4;
    if (b.size() < at + count * 4) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) l.masks[i] = u32_at(b, at + i * 4);
    if (count == 3 && info >= 56) l.masks[3] = u32_at(b, at + 12);
  } else {
    return std::nullopt;
  }

  if (l.bits <= 8) {
    const std::size_t full = std::size_t{1} << l.bits;
    const std::uint32_t used = u32_at(b, 46);
    l.palette_size = used == 0 || used > full ? full : used;
    l.palette_at = after_header;
    if (b.size() < l.palette_at + l.palette_size * 4) return std::nullopt;
  }
  l.pixels_at = u32_at(b, 10);
  l.stride = (std::uint64_t{l.width} * l.bits + 31) / 32 * 4;
  if (l.pixels_at > b.size() || (b.size() - l.pixels_at) / l.stride < l.height) return std::nullopt;
  return l;
}

void read_row(std::span<const std::uint8_t> b, const Layout& l, std::size_t at, std::uint8_t* out) {
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
  for (std::uint32_t x = 0; x < l.width; ++x, out += 4) {
    if (l.bits <= 8) {
      const std::size_t bit = std::size_t{x} * l.bits;
      const unsigned byte = b[at + bit / 8];
      const unsigned index = (byte >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
      if (index >= l.palette_size) {
        out[0] = out[1] = out[2] = 0;
      } else {
        const std::size_t p = l.palette_at + std::size_t{index} * 4;
        out[0] = b[p + 2];
        out[1] = b[p + 1];
        out[2] = b[p];
      }
      out[3] = 255;
      continue;
    }
    std::uint32_t pixel = 0;
    const std::size_t p = at + std::size_t{x} * (l.bits / 8);
    if (l.bits == 16)
      pixel = u16_at(b, p);
    else if (l.bits == 24)
      pixel = b[p] | (b[p + 1] << 8) | (static_cast<std::uint32_t>(b[p + 2]) << 16);
    else
      pixel = u32_at(b, p);
    out[0] = red.of(pixel, 0);
    out[1] = green.of(pixel, 0);
    out[2] = blue.of(pixel, 0);
    out[3] = alpha.of(pixel, 255);
  }
}

}  // namespace

std::optional<RgbaImage> decode_bmp(std::span<const std::uint8_t> file) {
  auto layout = read_layout(file);
  if (!layout) return std::nullopt;
  const Layout& l = *layout;
  RgbaImage image{l.width, l.height,
                  std::vector<std::uint8_t>(std::size_t{l.width} * l.height * 4)};
  for (std::uint32_t y = 0; y < l.height; ++y) {
    const std::uint32_t stored = l.top_down ? y : l.height - 1 - y;
    read_row(file, l, l.pixels_at + static_cast<std::size_t>(stored * l.stride),
             &image.pixels[std::size_t{y} * l.width * 4]);
  }
  return image;
}

}  // namespace tarv::server
