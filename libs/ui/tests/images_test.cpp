// Images from memory, decoded at the size they show, kept within bounds,
// repainting only the windows that show them; images on the clipboard.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>

#include "app_impl.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

std::string png_bytes(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return std::string(out.constData(), std::size_t(out.size()));
}

TEST(Images, FromBytesDecodedAtTheirBoxAndOnlyTheirWindowRepaints) {
  testing::TestApp t;
  std::string qr = png_bytes(400, 400, Qt::black);
  int other_frames = 0;
  auto shows = t.open({200, 200}, [&](Window&) {
    return div().size_full().child(img_bytes(qr).id("qr").w(px(64)).h(px(64)));
  });
  auto other = t.open({200, 200}, [&](Window&) {
    ++other_frames;
    return div().size_full();
  });
  int before = other_frames;
  ASSERT_TRUE(t->run_until(
      [&] {
        auto& im = t->impl();
        for (auto& [k, e] : im.images)
          if (e->state == ImageEntry::State::Ready) return true;
        return false;
      },
      Millis(5000)));
  t.run_until_idle();
  EXPECT_EQ(other_frames, before);  // the other window did not render again
  // Decoded at the box's size, not the picture's 400x400.
  for (auto& [k, e] : t->impl().images) {
    EXPECT_EQ(e->image.width(), 64) << k;
    EXPECT_EQ(e->image.height(), 64) << k;
  }
  QImage shot = shows.window().impl().render_image();
  EXPECT_EQ(shot.pixelColor(32, 32), QColor(Qt::black));
  (void)other;
}

TEST(Images, TheCacheKeepsWithinItsBoundsAndKeepsShownImages) {
  testing::TestApp t;
  t->set_image_cache_limits(std::size_t(1) << 30, 3);
  int shown = 0;
  std::vector<std::string> pics;
  for (int i = 0; i < 6; ++i) pics.push_back(png_bytes(10 + i, 10, QColor(i * 40, 0, 0)));
  auto w = t.open({200, 200}, [&](Window&) {
    return div().size_full().child(img_bytes(pics[std::size_t(shown)]).id("pic"));
  });
  for (shown = 0; shown < 6; ++shown) {
    w.window().refresh();
    ASSERT_TRUE(
        t->run_until([&] { return w.get("pic").bounds.width == float(10 + shown); }, Millis(5000)));
  }
  EXPECT_LE(t->cached_image_count(), 3u);
  EXPECT_EQ(w.get("pic").bounds.width, 15);  // the shown one stays
}

// A PNG whose header claims 16,000 x 16,000 pixels (a gigabyte decoded)
// in a few dozen bytes: refused before any allocation, the fallback shows.
TEST(Images, APictureTooLargeToDecodeShowsItsFallback) {
  testing::TestApp t;
  std::string png = png_bytes(2, 2, Qt::red);
  auto put_u32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xff);
  };
  put_u32(16, 16000);  // IHDR width
  put_u32(20, 16000);  // IHDR height
  // The chunk's checksum over its type and data, so the header reads.
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put_u32(29, ~crc);
  auto bytes = std::make_shared<const std::string>(png);
  auto w = t.open({200, 200}, [&](Window&) {
    return div().size_full().child(img_bytes(bytes, "huge", [] {
                                     return div().id("fallback").w(px(10)).h(px(10));
                                   }).id("pic"));
  });
  ASSERT_TRUE(t->run_until([&] { return w.find("fallback").has_value(); }, Millis(5000)));
  for (auto& [k, e] : t->impl().images) EXPECT_TRUE(e->image.isNull()) << k;
}

// A view's own cache: its picture shows the loading view until decoded (a
// file that arrives slowly through a pipe), and the pictures it loaded are
// kept past the app's bound while pictures shown without it are not.
TEST(Images, AViewsCacheShowsLoadingAndKeepsItsPictures) {
  testing::TestApp t;
  t->set_image_cache_limits(std::size_t(1) << 30, 1);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  const std::string slow = folder + "/slow.png";
  ASSERT_EQ(::mkfifo(slow.c_str(), 0600), 0);
  auto put = [&](const std::string& name, int side) {
    std::ofstream(folder + "/" + name, std::ios::binary) << png_bytes(side, side, Qt::blue);
    return folder + "/" + name;
  };
  const std::string kept = put("kept.png", 12), other = put("other.png", 14),
                    last = put("last.png", 18);
  // Made before the window asks for the picture: while the decoder waits
  // on the pipe it holds Qt's image-format lock, which making a PNG here
  // would wait for.
  const std::string bytes = png_bytes(16, 16, Qt::blue);
  ImageCache cache;
  std::string shown = slow;
  bool through_cache = true;
  auto w = t.open({200, 200}, [&](Window&) {
    auto loading = [] { return div().id("loading").w(px(10)).h(px(10)); };
    return div().size_full().child(
        (through_cache ? img(shown, cache, loading, nullptr) : img(shown)).id("pic"));
  });
  EXPECT_TRUE(w.find("loading"));
  // The picture's bytes arrive once the decoder reads the pipe.
  int fd = -1;
  ASSERT_TRUE(t->run_until([&] { return (fd = ::open(slow.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                           Millis(5000)));
  ::fcntl(fd, F_SETFL, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
  ASSERT_TRUE(t->run_until([&] { return !w.find("loading") && w.get("pic").bounds.width == 16; },
                           Millis(5000)));

  const auto show = [&](const std::string& path, bool cached, float width) {
    shown = path;
    through_cache = cached;
    w.window().refresh();
    return t->run_until([&] { return w.get("pic").bounds.width == width; }, Millis(5000));
  };
  ASSERT_TRUE(show(kept, true, 12));
  ASSERT_TRUE(show(other, false, 14));
  ASSERT_TRUE(show(last, false, 18));
  // The bound of one leaves the two the cache holds and the one shown; the
  // one let go goes once a frame no longer holds it, which may come a turn
  // after the new picture's size is laid out.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(t->run_until([&] { return t->cached_image_count() == 3u; }, Millis(5000)))
      << t->cached_image_count() << [&] {
           std::string held;
           for (auto& [k, e] : t->impl().images)
             held += k.substr(k.rfind('/') + 1) + ":" + std::to_string(e.use_count()) + ":" +
                     std::to_string(int(e->state)) + " ";
           return held;
         }();
}

TEST(Clipboard, ImagesRoundTrip) {
  testing::TestApp t;
  t->write_image_to_clipboard(png_bytes(3, 2, QColor(0, 0, 255)));
  auto img = t->read_clipboard_image();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  ASSERT_EQ(img->pixels.size(), 6u);
  EXPECT_EQ(img->pixels[0], 0xFF0000FFu);  // BGRA in memory: opaque blue
  EXPECT_FALSE(img->png.empty());
  t->write_to_clipboard("text");
  EXPECT_FALSE(t->read_clipboard_image());
}

}  // namespace
}  // namespace tarv::ui
