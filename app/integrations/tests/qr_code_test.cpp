// The pairing code's modules and pixels: libqrencode's matrix with the
// quiet zone around it, every module a whole square of pixels.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarv::app::integrations
