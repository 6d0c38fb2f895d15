// Big rounded boxes (a pane's card, its border ring) are filled from
// outlines made once per size, corners and borders and moved to where the
// box is: the pixels must be those of the box's shape built where it is, on
// any background, under any clip, at every pixel ratio.

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "painter.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

QImage backdrop(QSize device, qreal dpr) {
  QImage img(device, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  // Stripes, so a piece painted where it should not (or not blended) shows.
  for (int y = 0; y < device.height(); ++y)
    for (int x = 0; x < device.width(); ++x)
      img.setPixel(x, y, ((x / 7 + y / 5) % 2) ? qRgb(40, 90, 160) : qRgb(230, 220, 200));
  return img;
}

// The largest difference of a channel between two pictures, and where.
struct Difference {
  int worst = 0;
  QPoint at;
};
Difference difference(const QImage& a, const QImage& b) {
  Difference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int w = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (w > d.worst) d = {w, {x, y}};
    }
  return d;
}
int worst_channel(const QImage& a, const QImage& b) { return difference(a, b).worst; }

TEST(BoxPaths, KeptOutlinesPaintTheShapeBuiltInPlace) {
  testing::ensure_qt();
  struct Case {
    const char* what;
    Bounds box;
    Rgba fill;
    Corners radii;
    Edges<float> border;
    Rgba border_color;
    qreal dpr;
    std::optional<Bounds> clip;  // a terminal's band painted again
  };
  const Rgba card = rgb(0x1e1f22);
  const Rgba ring = rgba(0xffffff1f);
  const Corners twelve{12, 12, 12, 12};
  const Edges<float> hairline{1, 1, 1, 1};
  const Case cases[] = {
      {"a pane's card", {20, 10, 390, 240}, card, twelve, {}, {}, 1, {}},
      {"its border ring", {20, 10, 390, 240}, {}, twelve, hairline, ring, 1, {}},
      {"filled with a ring", {20, 10, 390, 240}, card, twelve, hairline, ring, 1, {}},
      {"translucent fill", {3, 4, 300, 200}, rgba(0x33669980), twelve, hairline, ring, 1, {}},
      {"the terminal's band",
       {20, 10, 390, 240},
       {},
       twelve,
       hairline,
       ring,
       1,
       Bounds{21, 40, 388, 209}},
      {"a band through a corner",
       {20, 10, 390, 240},
       card,
       twelve,
       hairline,
       ring,
       1,
       Bounds{5, 230, 100, 30}},
      {"uneven corners and borders",
       {8, 8, 420, 300},
       card,
       {0, 20, 4, 11},
       {2, 1, 3, 1},
       rgb(0xff8800),
       1,
       {}},
      {"at twice the pixels", {10, 10, 330, 210}, card, twelve, hairline, ring, 2, {}},
      {"at 1.25", {8, 8, 400, 240}, card, twelve, hairline, ring, 1.25, {}},
      {"at 1.5", {10, 10, 300, 200}, card, twelve, hairline, ring, 1.5, Bounds{12, 30, 290, 170}},
  };
  for (const Case& c : cases) {
    const QSize device(int(std::ceil((c.box.right() + 12) * c.dpr)),
                       int(std::ceil((c.box.bottom() + 12) * c.dpr)));
    const auto clipped = [&](QPainter& p) {
      if (c.clip) p.setClipRect(QRectF(c.clip->x, c.clip->y, c.clip->width, c.clip->height));
    };
    QImage whole = backdrop(device, c.dpr), kept = backdrop(device, c.dpr);
    {
      QPainter p(&whole);
      clipped(p);
      paint_box_whole(p, c.box, c.fill, c.radii, c.border, c.border_color);
    }
    PaintCache cache;
    {
      // The outlines are made for a box elsewhere first, then moved here.
      QImage elsewhere = backdrop(device, c.dpr);
      QPainter p(&elsewhere);
      PaintContext::Impl pi(p, cache, {0, 0, 4000, 4000});
      PaintContext(pi).quad({c.box.x / 2 + 1, c.box.y / 3 + 2, c.box.width, c.box.height}, c.fill,
                            c.radii, c.border, c.border_color);
    }
    {
      QPainter p(&kept);
      clipped(p);
      const Bounds all{0, 0, float(device.width() / c.dpr), float(device.height() / c.dpr)};
      PaintContext::Impl pi(p, cache, c.clip ? *c.clip : all);
      PaintContext(pi).quad(c.box, c.fill, c.radii, c.border, c.border_color);
    }
    EXPECT_GT(worst_channel(whole, backdrop(device, c.dpr)), 8) << c.what << ": nothing painted";
    const Difference d = difference(whole, kept);
    EXPECT_LE(d.worst, 1) << c.what << " at device pixel " << d.at.x() << "," << d.at.y();
  }
}

}  // namespace
}  // namespace tarv::ui
