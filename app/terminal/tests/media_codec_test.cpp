// Clipboard images larger than 2000 px a side are scaled before staging,
// with the desktop's image codec, into a real temporary runtime folder.

#include "terminal/media_codec.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace tarv::app::terminal::media {
namespace {

namespace fs = std::filesystem;

std::string encoded(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::string(out.constData(), std::size_t(out.size()));
}

// Pixels that do not compress: the PNG stays large.
QImage noise(int w, int h, int alpha) {
  QImage image(w, h, QImage::Format_RGBA8888);
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y) {
    auto* row = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = random();
      row[x * 4] = std::uint8_t(v), row[x * 4 + 1] = std::uint8_t(v >> 8);
      row[x * 4 + 2] = std::uint8_t(v >> 16), row[x * 4 + 3] = std::uint8_t(alpha);
    }
  }
  return image;
}

TEST(MediaCodec, LargeImagesAreScaledToAtMost2000PixelsASide) {
  testing::TempDir runtime;
  const auto codec = qt_image_codec();
  QImage flat(4000, 3000, QImage::Format_RGBA8888);
  flat.fill(QColor(30, 120, 200));
  QImage tall(900, 2600, QImage::Format_RGBA8888);
  tall.fill(QColor(200, 40, 40, 128));
  struct Case {
    const char* name;
    std::string bytes;
    std::string extension;
    int width, height;
  };
  const std::vector<Case> cases = {
      // A photo-sized picture that compresses well stays a PNG.
      {"4000 x 3000", encoded(flat, "PNG"), ".png", 2000, 1500},
      {"900 x 2600", encoded(tall, "PNG"), ".png", 692, 2000},
      // One that is still above 3.75 MiB as a PNG becomes a JPEG.
      {"noise 2600 x 1000", encoded(noise(2600, 1000, 255), "PNG"), ".jpg", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto staged = stage_clipboard_image({ImageFormat::Png, c.bytes}, codec.get(), runtime.path,
                                        std::chrono::system_clock::now());
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(staged->extension(), c.extension);
    EXPECT_LE(fs::file_size(*staged), kMaxStagedBytes);
    const QImage back(QString::fromStdString(staged->string()));
    ASSERT_FALSE(back.isNull());
    EXPECT_LE(std::max(back.width(), back.height()), 2000);
    if (c.width > 0) {
      EXPECT_EQ(std::pair(back.width(), back.height()), std::pair(c.width, c.height));
    }
  }
}

// Noise on the left, nothing on the right: too big for a PNG, so it ends
// as a JPEG, where the transparent half is white.
TEST(MediaCodec, ATransparentImageThatEndsAsJpegIsOnWhite) {
  testing::TempDir runtime;
  const auto codec = qt_image_codec();
  QImage half = noise(2000, 2000, 255);
  for (int y = 0; y < half.height(); ++y) std::memset(half.scanLine(y) + 1000 * 4, 0, 1000 * 4);
  auto staged = stage_clipboard_image({ImageFormat::Png, encoded(half, "PNG")}, codec.get(),
                                      runtime.path, std::chrono::system_clock::now());
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged->extension(), ".jpg");
  const QImage back(QString::fromStdString(staged->string()));
  ASSERT_FALSE(back.isNull());
  const QColor right = back.pixelColor(back.width() * 3 / 4, back.height() / 2);
  EXPECT_GE(std::min({right.red(), right.green(), right.blue()}), 250);
}

TEST(MediaCodec, TiffIsDecodedByItsContentAndSvgIsRefused) {
  testing::TempDir runtime;
  const auto codec = qt_image_codec();
  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(Qt::green);
  auto tiff = stage_clipboard_image({ImageFormat::Tiff, encoded(small, "TIFF")}, codec.get(),
                                    runtime.path, std::chrono::system_clock::now());
  ASSERT_TRUE(tiff) << tiff.error();
  EXPECT_EQ(tiff->extension(), ".jpg");
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' "
      "height='10'/></svg>";
  auto refused = stage_clipboard_image({ImageFormat::Svg, svg}, codec.get(), runtime.path,
                                       std::chrono::system_clock::now());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "无法识别剪贴板里的图片格式，请另存为 PNG/JPG 后拖入。");
}

}  // namespace
}  // namespace tarv::app::terminal::media
