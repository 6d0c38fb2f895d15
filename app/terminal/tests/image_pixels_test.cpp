/*
 * Checks the conversion of a terminal image's raw bytes into 32-bit pixels, format by format, and
 * the cutting of its source rectangle. Sizes, offsets and formats come from a program's output, so
 * a placement that does not add up must give no picture instead of a read past the data.
 */
#include "terminal/image_pixels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tarv::app::terminal {
namespace {

// The placement only points into data, so the vector has to outlive it.
vt::ImagePlacement placement(std::uint8_t format, std::uint32_t w, std::uint32_t h,
                             const std::vector<std::uint8_t>& data) {
  vt::ImagePlacement p;
  p.format = format;
  p.image_width = w;
  p.image_height = h;
  p.data = data.data();
  p.data_len = data.size();
  return p;
}

TEST(ImagePixels, FormatsBecomePremultipliedBgra) {
  struct Case {
    std::uint8_t format;
    std::vector<std::uint8_t> pixel;
    std::uint32_t bgra;
  };
  // Each word reads alpha, red, green, blue from the top byte down. Half transparent red is 255 *
  // 128 / 255 = 128, giving 0x80 for both alpha and red.
  const std::vector<Case> cases = {
      {0, {255, 128, 0}, 0xFFFF8000},     // RGB
      {1, {255, 0, 0, 128}, 0x80800000},  // RGBA, half transparent red
      {2, {0, 0, 255, 255}, 0xFF0000FF},  // PNG, held as RGBA
      {3, {200, 0}, 0x00000000},          // grey with alpha 0
      {4, {10}, 0xFF0A0A0A},              // grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    auto px = image_pixels(placement(c.format, 1, 1, c.pixel));
    ASSERT_TRUE(px.has_value());
    ASSERT_EQ(px->bgra.size(), 1u);
    EXPECT_EQ(px->bgra[0], c.bgra);
  }
}

TEST(ImagePixels, TheSourceRectangleIsCutAndBadSizesGiveNoPicture) {
  // 3 x 2 grey: values 0..5.
  const std::vector<std::uint8_t> grey = {0, 1, 2, 3, 4, 5};
  // Starting at column 1 of row 1, whose values are 3, 4, 5, leaves 4 and 5.
  auto p = placement(4, 3, 2, grey);
  p.src_x = 1;
  p.src_y = 1;  // width and height 0: to the edges
  auto cut = image_pixels(p);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->width, 2u);
  EXPECT_EQ(cut->height, 1u);
  EXPECT_EQ(cut->bgra[0] & 0xFF, 4u);
  EXPECT_EQ(cut->bgra[1] & 0xFF, 5u);

  // Sizes from a program that the data does not hold.
  auto short_data = placement(4, 4, 2, grey);
  // 4 x 2 grey needs 8 bytes and only 6 are there.
  EXPECT_FALSE(image_pixels(short_data));
  // The byte count of this size does not fit in 64 bits, so a product that wrapped round could
  // look small enough.
  auto huge = placement(1, std::numeric_limits<std::uint32_t>::max(),
                        std::numeric_limits<std::uint32_t>::max(), grey);
  EXPECT_FALSE(image_pixels(huge));
  auto outside = placement(4, 3, 2, grey);
  outside.src_x = 3;
  EXPECT_FALSE(image_pixels(outside));
  auto unknown = placement(9, 1, 1, grey);
  EXPECT_FALSE(image_pixels(unknown));
}

}  // namespace
}  // namespace tarv::app::terminal
