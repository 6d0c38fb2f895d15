// Shadow pictures: a big box's is blurred from a box of its corners' size
// with the middle repeated, and must come out as the picture blurred whole,
// pixel for pixel, at every size, corner, offset, spread and pixel ratio.

#include <gtest/gtest.h>

#include "painter.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

bool has_ink(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

TEST(ShadowPictures, SlicedIsThePictureBlurredWhole) {
  testing::ensure_qt();
  struct Case {
    const char* what;
    bool inset;
    Size box;
    BoxShadow shadow;
    Corners radii;
    qreal dpr;
  };
  const Rgba ink = hsla(0, 0, 0, 0.18f);
  const Case cases[] = {
      {"a card, too small to slice", false, {40, 30}, {ink, {0, 1}, 2, 0, false}, {6, 6, 6, 6}, 1},
      {"the page frame", false, {1400, 900}, {ink, {0, 8}, 24, -4, false}, {12, 12, 12, 12}, 1},
      {"fractional size", false, {901.5f, 433.25f}, {ink, {0, 2}, 6, 0, false}, {8, 8, 8, 8}, 1},
      {"uneven corners", false, {600, 400}, {ink, {3, -5}, 16, 2, false}, {0, 20, 4, 11}, 1},
      {"square corners", false, {500, 300}, {ink, {0, 0}, 8, 0, false}, {}, 1},
      {"wide and low", false, {1200, 24}, {ink, {0, 2}, 8, 0, false}, {4, 4, 4, 4}, 1},
      {"at twice the pixels", false, {700, 500}, {ink, {0, 8}, 24, -4, false}, {12, 12, 12, 12}, 2},
      {"at 1.25", false, {640, 480}, {ink, {1, 2}, 10, 1, false}, {9, 9, 9, 9}, 1.25},
      {"at 1.5", false, {333.3f, 777.7f}, {ink, {0, 8}, 24, -4, false}, {12, 12, 12, 12}, 1.5},
      {"inset well", true, {600, 300}, {ink, {2, 3}, 12, 2, true}, {}, 1},
      {"inset rounded", true, {350, 260}, {ink, {0, 1}, 4, 0, true}, {10, 10, 10, 10}, 2},
      {"inset at 1.25", true, {801.5f, 90}, {ink, {-2, 1}, 6, 1, true}, {5, 8, 5, 8}, 1.25},
  };
  for (const Case& c : cases) {
    auto make = c.inset ? inset_shadow_picture : outer_shadow_picture;
    auto sliced = make(c.box, c.shadow, c.radii, c.dpr, ShadowBlur::Sliced);
    auto whole = make(c.box, c.shadow, c.radii, c.dpr, ShadowBlur::Whole);
    ASSERT_TRUE(sliced && whole) << c.what;
    EXPECT_EQ(sliced->pad, whole->pad) << c.what;
    EXPECT_EQ(sliced->image.size(), whole->image.size()) << c.what;
    EXPECT_EQ(sliced->image.devicePixelRatio(), whole->image.devicePixelRatio()) << c.what;
    EXPECT_TRUE(sliced->image == whole->image) << c.what;
    EXPECT_TRUE(has_ink(sliced->image)) << c.what;
  }
}

TEST(ShadowPictures, BoxesTooBigToKeepGiveNone) {
  testing::ensure_qt();
  const BoxShadow s{hsla(0, 0, 0, 0.2f), {0, 2}, 8, 0, false};
  EXPECT_FALSE(outer_shadow_picture({5000, 100}, s, {}, 1));
  EXPECT_FALSE(inset_shadow_picture({100, 4200}, {s.color, {}, 8, 0, true}, {}, 1));
}

}  // namespace
}  // namespace tarv::ui

namespace tarv::ui {
namespace {

// A box's shadows drawn around the part of their pictures that is clear
// (inside an outer shadow's box, further in than an inset shadow's rim)
// paint what the whole pictures paint, pixel for pixel, at every pixel
// ratio and wherever the box lands on the device grid.
TEST(ShadowPictures, DrawnAroundTheirClearMiddleTheyPaintAsTheWholePicture) {
  testing::ensure_qt();
  const Rgba ink = hsla(0, 0, 0, 0.4f);
  const BoxShadow shadows[] = {
      {ink, {0, 6}, 8, -6, false}, {ink, {0, 1}, 1.5f, 0, false}, {ink, {3, -2}, 12, 2, false},
      {ink, {0, 1}, 0, 0, true},   {ink, {2, 3}, 12, 2, true},
  };
  for (const qreal dpr : {1.0, 2.0, 1.25})
    for (const Bounds box : {Bounds{40, 30, 300, 200}, Bounds{40.5f, 30.25f, 301.5f, 199.75f}})
      for (const BoxShadow& s : shadows) {
        SCOPED_TRACE(::testing::Message() << "dpr " << dpr << ", box x " << box.x << ", "
                                          << (s.inset ? "inset" : "outer") << " blur " << s.blur);
        const Corners radii{12, 12, 12, 12};
        const QSize device(int(400 * dpr), int(300 * dpr));
        QImage drawn(device, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::white);
        QImage whole = drawn;
        {
          QPainter p(&drawn);
          PaintCache cache;
          PaintContext::Impl impl(p, cache, {0, 0, 400, 300});
          PaintContext cx(impl);
          if (s.inset)
            cx.inset_shadows(box, radii, {s});
          else
            cx.shadows(box, radii, {s});
        }
        {
          auto picture = s.inset ? inset_shadow_picture(box.size(), s, radii, dpr)
                                 : outer_shadow_picture(box.size(), s, radii, dpr);
          ASSERT_TRUE(picture);
          const float pad = float(picture->pad);
          const QPointF at = s.inset ? QPointF(box.x - pad, box.y - pad)
                                     : QPointF(box.x + s.offset.x - s.spread - pad,
                                               box.y + s.offset.y - s.spread - pad);
          QPainter p(&whole);
          p.setOpacity(s.color.a);
          p.drawImage(at, picture->image);
        }
        EXPECT_TRUE(drawn == whole);
      }
}

}  // namespace
}  // namespace tarv::ui
