// Phone previews of large pictures: real PNG, JPEG and WebP files made here
// with libpng, libjpeg-turbo and libwebp, BMP files written byte by byte in
// the layouts other programs write, and damaged or oversized files that
// must yield no preview at all.
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>
// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>
#include <cstdio>

#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "previews/image_preview.hpp"

namespace tarv::server {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<int, 3>;

constexpr Colour red{200, 30, 60};
constexpr Colour teal{20, 160, 150};

// A wide picture: a solid red first quarter, noise elsewhere, so every
// format's file is large and a preview a quarter of its pixels is smaller.
Bytes noisy_rgba(std::uint32_t w, std::uint32_t h) {
  Bytes px(std::size_t{w} * h * 4);
  std::minstd_rand rng(7);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
      for (int c = 0; c < 3; ++c)
        p[c] = x < w / 4 ? static_cast<std::uint8_t>(red[c]) : static_cast<std::uint8_t>(rng());
      p[3] = 255;
    }
  return px;
}

Bytes png_of(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// `cmyk`: the four bytes a pixel are inks as Adobe stores them (255 minus
// each), and libjpeg marks the file as Adobe's.
Bytes jpeg_of(const Bytes& rgba, std::uint32_t w, std::uint32_t h, const Bytes& app1 = {},
              bool cmyk = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 4;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!app1.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  while (info.next_scanline < h) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgba[std::size_t{info.next_scanline} * w * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes webp_of(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), static_cast<int>(w), static_cast<int>(h),
                                          static_cast<int>(w * 4), 90.0f, &data);
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgb;
  [[nodiscard]] Colour at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

Decoded decode_jpeg(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Decoded d{info.output_width, info.output_height, {}};
  d.rgb.resize(std::size_t{d.width} * d.height * 3);
  while (info.output_scanline < d.height) {
    JSAMPROW row = &d.rgb[std::size_t{info.output_scanline} * d.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

void expect_near(const Colour& got, const Colour& want, const std::string& where) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 12) << where << " channel " << c;
}

// ---- BMP files as other programs write them ----

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

struct BmpLayout {
  std::string name;
  std::uint32_t info = 40;  // header size
  unsigned bits = 24;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 4> masks{};  // written when compression is 3
  std::vector<Colour> palette;
  bool top_down = false;
  // The stored value of a pixel of the top half (true) or the bottom half.
  std::function<std::uint32_t(bool)> value;
  Colour top;
  Colour bottom;
};

Bytes bmp_of(const BmpLayout& l, std::int32_t w, std::int32_t h) {
  const bool masks_after_header = l.compression == 3 && l.info == 40;
  const std::size_t header = 14 + l.info + (masks_after_header ? 12 : 0) + l.palette.size() * 4;
  const std::size_t stride = (std::size_t(w) * l.bits + 31) / 32 * 4;
  Bytes b(header + stride * static_cast<std::size_t>(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(header));
  put32(b, 14, l.info);
  put32(b, 18, static_cast<std::uint32_t>(w));
  put32(b, 22, static_cast<std::uint32_t>(l.top_down ? -h : h));
  put16(b, 26, 1);
  put16(b, 28, l.bits);
  put32(b, 30, l.compression);
  put32(b, 46, static_cast<std::uint32_t>(l.palette.size()));
  if (l.compression == 3)
    for (std::size_t i = 0; i < (l.info >= 56 ? 4u : 3u); ++i) put32(b, 54 + i * 4, l.masks[i]);
  for (std::size_t i = 0; i < l.palette.size(); ++i) {
    const std::size_t p = 14 + l.info + (masks_after_header ? 12 : 0) + i * 4;
    b[p] = static_cast<std::uint8_t>(l.palette[i][2]);
    b[p + 1] = static_cast<std::uint8_t>(l.palette[i][1]);
    b[p + 2] = static_cast<std::uint8_t>(l.palette[i][0]);
  }
  for (std::int32_t row = 0; row < h; ++row) {
    const std::int32_t y = l.top_down ? row : h - 1 - row;  // picture row stored here
    const std::uint32_t v = l.value(y < h / 2);
    const std::size_t base = header + stride * static_cast<std::size_t>(row);
    for (std::int32_t x = 0; x < w; ++x) {
      if (l.bits <= 8) {
        const std::size_t bit = std::size_t(x) * l.bits;
        b[base + bit / 8] |= static_cast<std::uint8_t>(v << (8 - l.bits - bit % 8));
      } else {
        for (unsigned i = 0; i < l.bits / 8; ++i)
          b[base + std::size_t(x) * (l.bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
      }
    }
  }
  return b;
}

std::uint32_t bgr(const Colour& c) {
  return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
}

std::vector<BmpLayout> bmp_layouts() {
  const auto indexed = [](bool top) -> std::uint32_t { return top ? 1 : 0; };
  return {
      {"24-bit bottom-up",
       40,
       24,
       0,
       {},
       {},
       false,
       [](bool top) { return bgr(top ? red : teal); },
       red,
       teal},
      {"24-bit top-down",
       40,
       24,
       0,
       {},
       {},
       true,
       [](bool top) { return bgr(top ? red : teal); },
       red,
       teal},
      {"32-bit, unused alpha byte",
       40,
       32,
       0,
       {},
       {},
       false,
       [](bool top) { return bgr(top ? red : teal); },
       red,
       teal},
      {"8-bit palette", 40, 8, 0, {}, {teal, red}, false, indexed, red, teal},
      {"4-bit palette", 40, 4, 0, {}, {teal, red}, false, indexed, red, teal},
      {"1-bit palette", 40, 1, 0, {}, {teal, red}, false, indexed, red, teal},
      {"16-bit 5-5-5",
       40,
       16,
       0,
       {},
       {},
       false,
       [](bool top) -> std::uint32_t { return top ? (31u << 10) : 31u; },
       {255, 0, 0},
       {0, 0, 255}},
      {"16-bit 5-6-5 bit fields",
       40,
       16,
       3,
       {0xF800, 0x07E0, 0x001F, 0},
       {},
       false,
       [](bool top) -> std::uint32_t { return top ? (63u << 5) : (31u << 11); },
       {0, 255, 0},
       {255, 0, 0}},
      // Version 5 header with an alpha mask: transparent pixels become white.
      {"32-bit with alpha",
       124,
       32,
       3,
       {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
       {},
       false,
       [](bool top) { return top ? bgr(teal) : (0xFFu << 24 | bgr(red)); },
       {255, 255, 255},
       red},
  };
}

class Previews : public ::testing::Test {
 protected:
  static constexpr std::uint32_t w = 4000;
  static constexpr std::uint32_t h = 400;
  Bytes rgba = noisy_rgba(w, h);

  static void expect_preview(const std::string& mime, const Bytes& file) {
    auto jpeg = jpeg_preview(mime, file);
    ASSERT_TRUE(jpeg) << mime;
    EXPECT_LT(jpeg->size(), file.size());
    const Decoded d = decode_jpeg(*jpeg);
    EXPECT_EQ(d.width, 2000u) << mime;
    EXPECT_EQ(d.height, 200u) << mime;
    expect_near(d.at(250, 100), red, mime);
  }
};

TEST_F(Previews, LargePicturesOfEveryFormatShrinkToFitTwoThousandPixels) {
  expect_preview("image/png", png_of(rgba, w, h));
  expect_preview("image/jpeg", jpeg_of(rgba, w, h));
  expect_preview("image/webp", webp_of(rgba, w, h));
}

TEST_F(Previews, TheFileItselfDecidesTheFormatNotItsName) {
  expect_preview("image/jpeg", png_of(rgba, w, h));
  expect_preview("image/png", webp_of(rgba, w, h));
}

TEST(BmpPreviews, CommonLayoutsKeepTheirColoursAndOrientation) {
  for (const auto& layout : bmp_layouts()) {
    const Bytes file = bmp_of(layout, 2400, 100);
    auto jpeg = jpeg_preview("image/bmp", file);
    ASSERT_TRUE(jpeg) << layout.name;
    const Decoded d = decode_jpeg(*jpeg);
    EXPECT_EQ(d.width, 2000u) << layout.name;
    EXPECT_EQ(d.height, 83u) << layout.name;
    expect_near(d.at(1000, 10), layout.top, layout.name + " top");
    expect_near(d.at(1000, 72), layout.bottom, layout.name + " bottom");
  }
}

TEST(BmpPreviews, SmallPicturesKeepTheirSize) {
  const auto layout = bmp_layouts().front();
  auto jpeg = jpeg_preview("image/bmp", bmp_of(layout, 300, 200));
  ASSERT_TRUE(jpeg);
  const Decoded d = decode_jpeg(*jpeg);
  EXPECT_EQ(d.width, 300u);
  EXPECT_EQ(d.height, 200u);
}

TEST(NoPreview, DamagedOversizedOrUnknownPictures) {
  const auto layout = bmp_layouts().front();
  Bytes truncated = bmp_of(layout, 2400, 100);
  truncated.resize(truncated.size() - 100);
  Bytes bad_bits = bmp_of(layout, 2400, 100);
  put16(bad_bits, 28, 7);
  Bytes run_length = bmp_of(layout, 2400, 100);
  put32(run_length, 30, 1);
  Bytes huge_offset = bmp_of(layout, 2400, 100);
  put32(huge_offset, 10, 0xFFFFFFF0u);
  // Headers that claim more pixels than any preview decodes.
  Bytes wide_bmp = bmp_of(layout, 16, 1);
  put32(wide_bmp, 18, 20000);
  Bytes tall_bmp = bmp_of(layout, 16, 1);
  put32(tall_bmp, 22, 0x80000000u);
  const Bytes wide(std::size_t{20000} * 4, 128);
  Bytes cut_png = png_of(noisy_rgba(400, 400), 400, 400);
  cut_png.resize(cut_png.size() / 2);
  Bytes garbage(5000);
  std::minstd_rand rng(3);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());

  const std::vector<std::tuple<std::string, std::string, Bytes>> cases = {
      {"truncated bmp", "image/bmp", truncated},
      {"bmp with 7 bits a pixel", "image/bmp", bad_bits},
      {"run-length bmp", "image/bmp", run_length},
      {"bmp pixels past the end", "image/bmp", huge_offset},
      {"bmp 20000 wide", "image/bmp", wide_bmp},
      {"bmp of minimum height", "image/bmp", tall_bmp},
      {"png 20000 wide", "image/png", png_of(wide, 20000, 1)},
      {"jpeg 20000 wide", "image/jpeg", jpeg_of(wide, 20000, 1)},
      {"truncated png", "image/png", cut_png},
      {"garbage", "image/jpeg", garbage},
      {"a gif is not previewed", "image/gif", png_of(noisy_rgba(2400, 100), 2400, 100)},
  };
  for (const auto& [name, mime, file] : cases) EXPECT_FALSE(jpeg_preview(mime, file)) << name;
}

// An Exif block with one orientation entry, in either byte order.
Bytes exif(unsigned orientation, bool big_endian) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (big_endian) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](unsigned v) {
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  const auto order = static_cast<std::uint8_t>(big_endian ? 'M' : 'I');
  b.push_back(order);
  b.push_back(order);
  u16(42);
  u32(8);  // the first directory follows the header
  u16(1);
  u16(0x0112);
  u16(3);
  u32(1);
  u16(orientation);
  u16(0);
  u32(0);
  return b;
}

bool is_red(const Colour& c) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(c[i] - red[i]) > 24) return false;
  return true;
}

// A camera's picture stored as the sensor saw it: its preview is turned
// as the Exif orientation says. The stored picture's top-left quarter is
// red; each case says where that quarter is seen.
TEST(JpegPreviews, PicturesAreTurnedAsTheCameraRecorded) {
  constexpr std::uint32_t w = 800, h = 400;
  Bytes rgba = noisy_rgba(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      if (x < w / 2 && y < h / 2)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(red[c]);
      else if (x < w / 4)
        p[0] = 0;  // the noise's own first quarter is red no more
    }
  Bytes cut = exif(6, true);
  cut.resize(20);
  struct Case {
    std::string name;
    Bytes app1;
    std::uint32_t width, height, red_x, red_y;
  };
  const std::vector<Case> cases = {
      {"no Exif", {}, 800, 400, 200, 100},
      {"1 as stored", exif(1, true), 800, 400, 200, 100},
      {"2 mirrored", exif(2, false), 800, 400, 599, 100},
      {"3 upside down", exif(3, true), 800, 400, 599, 299},
      {"4 flipped", exif(4, false), 800, 400, 200, 299},
      {"5 transposed", exif(5, true), 400, 800, 100, 200},
      {"6 turned right", exif(6, false), 400, 800, 299, 200},
      {"7 transversed", exif(7, true), 400, 800, 299, 599},
      {"8 turned left", exif(8, true), 400, 800, 100, 599},
      {"9 is no orientation", exif(9, true), 800, 400, 200, 100},
      {"a cut Exif block", cut, 800, 400, 200, 100},
  };
  for (const auto& c : cases) {
    auto jpeg = jpeg_preview("image/jpeg", jpeg_of(rgba, w, h, c.app1));
    ASSERT_TRUE(jpeg) << c.name;
    const Decoded d = decode_jpeg(*jpeg);
    EXPECT_EQ(d.width, c.width) << c.name;
    EXPECT_EQ(d.height, c.height) << c.name;
    EXPECT_TRUE(is_red(d.at(c.red_x, c.red_y))) << c.name;
    EXPECT_FALSE(is_red(d.at(d.width - 1 - c.red_x, d.height - 1 - c.red_y))) << c.name;
  }
}

TEST(JpegPreviews, PrintPicturesInCmykBecomeScreenColours) {
  constexpr std::uint32_t w = 800, h = 400;
  Bytes inks = noisy_rgba(w, h);
  for (std::uint32_t y = 0; y < h / 2; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // No black ink, and of each colour ink what leaves red's share of white.
      std::uint8_t* p = &inks[(std::size_t{y} * w + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(red[c]);
      p[3] = 255;
    }
  auto jpeg = jpeg_preview("image/jpeg", jpeg_of(inks, w, h, {}, true));
  ASSERT_TRUE(jpeg);
  const Decoded d = decode_jpeg(*jpeg);
  EXPECT_EQ(d.width, w);
  expect_near(d.at(400, 100), red, "cmyk");
  EXPECT_FALSE(is_red(d.at(400, 300)));
}

// Headers damaged at random in the first 128 bytes of small bitmaps of
// every layout: whatever they claim, the reader stays inside the file.
TEST(NoPreview, DamagedBmpHeadersAreReadSafely) {
  std::minstd_rand rng(11);
  for (const auto& layout : bmp_layouts()) {
    const Bytes good = bmp_of(layout, 40, 6);
    for (int round = 0; round < 300; ++round) {
      Bytes file = good;
      for (int flips = 0; flips < 4; ++flips)
        file[rng() % std::min<std::size_t>(file.size(), 128)] = static_cast<std::uint8_t>(rng());
      if (rng() % 4 == 0) file.resize(rng() % file.size());
      (void)jpeg_preview("image/bmp", file);
    }
  }
}

}  // namespace
}  // namespace tarv::server
