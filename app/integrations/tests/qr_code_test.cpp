// The pairing code's modules and pixels: libqrencode's matrix with the
// quiet zone around it, every module a whole square of pixels.

#include <gtest/gtest.h>

#include <QImage>

#include "integrations/qr_code.hpp"

namespace tarv::app::integrations {
namespace {

TEST(QrCode, EncodesAndGrowsWithItsText) {
  struct Case {
    std::string text;
    int min_size;
  };
  const Case cases[] = {{"tarv://pair?o=1", 21},
                        {"tarv://pair?offer=" + std::string(200, 'a'), 41}};
  for (const auto& c : cases) {
    auto code = encode_qr(c.text);
    ASSERT_TRUE(code) << c.text;
    EXPECT_GE(code->size, c.min_size);
    EXPECT_EQ(code->dark.size(), static_cast<std::size_t>(code->size * code->size));
    // The finder pattern's corner is dark in every code.
    EXPECT_TRUE(code->at(0, 0));
    EXPECT_TRUE(code->at(code->size - 1, 0));
  }
  // Far beyond what a version 40 code holds.
  EXPECT_FALSE(encode_qr(std::string(8000, 'x')));
}

TEST(QrCode, PixelsKeepTheQuietZoneWhite) {
  auto code = encode_qr("tarv://pair?o=1");
  ASSERT_TRUE(code);
  for (int module : {1, 3}) {
    int width = 0;
    auto px = qr_pixels(*code, module, width);
    EXPECT_EQ(width, (code->size + 2 * qr_quiet_zone) * module);
    ASSERT_EQ(px.size(), static_cast<std::size_t>(width * width));
    for (int i = 0; i < qr_quiet_zone * module; ++i)
      EXPECT_EQ(px[static_cast<std::size_t>(i)], 255);
    const int first = qr_quiet_zone * module;
    EXPECT_EQ(px[static_cast<std::size_t>(first * width + first)], 0);
  }
}

TEST(QrCode, SegmentModesFollowTheText) {
  // 32 digits: a version 1 code in numeric mode; as bytes it would need
  // version 3.
  auto digits = encode_qr("12345678901234567890123456789012");
  ASSERT_TRUE(digits);
  EXPECT_EQ(digits->size, 21);
  auto bytes = encode_qr("tarv://pair#12345678901234567890123456789012");
  ASSERT_TRUE(bytes);
  EXPECT_LE(bytes->size, 29);
}

TEST(QrCode, ThePngIsGreyEightPixelsAModuleWithItsMargin) {
  for (const std::string& text :
       {std::string("tarv://pair?o=1"), "tarv://pair#" + std::string(150, 'k')}) {
    auto code = encode_qr(text);
    ASSERT_TRUE(code);
    auto png = qr_png(*code);
    ASSERT_TRUE(png);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png->data()),
                                   static_cast<int>(png->size()), "PNG"));
    const int side = 8 * code->size + 64;
    EXPECT_EQ(image.width(), side);
    EXPECT_EQ(image.height(), side);
    EXPECT_TRUE(image.isGrayscale());
    EXPECT_EQ(qGray(image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(31, 31)), 255);
    EXPECT_EQ(qGray(image.pixel(side - 1, side - 1)), 255);
    EXPECT_EQ(qGray(image.pixel(32, 32)), 0);
    for (int y = 0; y < code->size; ++y)
      for (int x = 0; x < code->size; ++x)
        ASSERT_EQ(qGray(image.pixel(32 + 8 * x + 7, 32 + 8 * y + 7)), code->at(x, y) ? 0 : 255);
  }
}

}  // namespace
}  // namespace tarv::app::integrations
