// Painting primitives over QPainter.

#include "painter.hpp"

#include <QFile>
#include <QPainterPath>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "text_impl.hpp"

namespace tarv::ui {

namespace {

QColor qc(Rgba c) { return QColor::fromRgbF(c.r, c.g, c.b, std::clamp(c.a, 0.f, 1.f)); }
QRectF qr(Bounds b) { return {b.x, b.y, b.width, b.height}; }

Corners clamp_radii(Bounds b, Corners r) {
  float m = std::min(b.width, b.height) / 2;
  return {std::min(r.top_left, m), std::min(r.top_right, m), std::min(r.bottom_right, m),
          std::min(r.bottom_left, m)};
}

// Three box-blur passes approximate a Gaussian of the given radius.
void blur_alpha(QImage& img, int radius) {
  if (radius <= 0 || img.width() <= 0 || img.height() <= 0) return;
  const int w = img.width(), h = img.height(), win = 2 * radius + 1;
  // sum / win as a multiply and a shift: exact while sum * win stays
  // below 2^24, which every sum of win bytes does for windows up to 256.
  const bool exact = 255LL * win * win < (1LL << 24);
  const std::uint32_t reciprocal = std::uint32_t(((1u << 24) + unsigned(win) - 1) / unsigned(win));
  auto mean = [&](int sum) {
    return exact ? uchar((std::uint32_t(sum) * reciprocal) >> 24) : uchar(sum / win);
  };
  // The pixels are reached through one pointer taken once (asking the
  // image for a line detaches it on every call), and the vertical pass
  // walks rows with one running sum per column, so both passes read
  // memory in order: a page-sized shadow is blurred within a frame.
  uchar* const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  auto row = [&](int y) { return bits + qsizetype(y) * stride; };
  std::vector<int> line(static_cast<std::size_t>(w));
  auto horizontal = [&] {
    for (int y = 0; y < h; ++y) {
      uchar* px = row(y);
      for (int x = 0; x < w; ++x) line[std::size_t(x)] = px[x];
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += line[std::size_t(std::clamp(i, 0, w - 1))];
      for (int x = 0; x < w; ++x) {
        px[x] = mean(sum);
        sum += line[std::size_t(std::clamp(x + radius + 1, 0, w - 1))];
        sum -= line[std::size_t(std::clamp(x - radius, 0, w - 1))];
      }
    }
  };
  std::vector<uchar> source(std::size_t(w) * std::size_t(h));
  std::vector<int> sums(static_cast<std::size_t>(w));
  auto vertical = [&] {
    for (int y = 0; y < h; ++y) std::copy_n(row(y), w, source.data() + std::size_t(y) * w);
    auto src = [&](int y) { return source.data() + std::size_t(std::clamp(y, 0, h - 1)) * w; };
    std::fill(sums.begin(), sums.end(), 0);
    for (int i = -radius; i <= radius; ++i) {
      const uchar* s = src(i);
      for (int x = 0; x < w; ++x) sums[std::size_t(x)] += s[x];
    }
    for (int y = 0; y < h; ++y) {
      uchar* px = row(y);
      const uchar* in = src(y + radius + 1);
      const uchar* out = src(y - radius);
      for (int x = 0; x < w; ++x) {
        px[x] = mean(sums[std::size_t(x)]);
        sums[std::size_t(x)] += in[x] - out[x];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    horizontal();
    vertical();
  }
}

// The device pixels per logical pixel of what the painter paints on:
// cached pictures are made at that ratio, or they blur when blown up.
qreal ratio_of(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

// A logical coordinate moved onto the nearest device pixel.
float snap(float v, qreal dpr) { return float(std::round(double(v) * dpr) / dpr); }

// The clip rounded out to whole device pixels: what painting inside the
// clip can touch.
Bounds device_pixels_of(Bounds clip, qreal dpr) {
  const double x0 = std::floor(double(clip.x) * dpr), y0 = std::floor(double(clip.y) * dpr);
  const double x1 = std::ceil(double(clip.right()) * dpr);
  const double y1 = std::ceil(double(clip.bottom()) * dpr);
  return {float(x0 / dpr), float(y0 / dpr), float((x1 - x0) / dpr), float((y1 - y0) / dpr)};
}

bool contains(Bounds outer, Bounds inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// Whether `area` lies where a rounded box `b` with these borders paints
// its fill alone: clear of its corners and of its border, so every pixel
// there is wholly inside the shape. That place is a cross: the box less
// its border, less the corners' height (or width).
bool inside_interior(Bounds area, Bounds b, Corners r, Edges<float> border) {
  if (area.empty()) return false;
  r = clamp_radii(b, r);
  const float top = std::max({border.top, r.top_left, r.top_right});
  const float bottom = std::max({border.bottom, r.bottom_left, r.bottom_right});
  const float left = std::max({border.left, r.top_left, r.bottom_left});
  const float right = std::max({border.right, r.top_right, r.bottom_right});
  const Bounds across{b.x + border.left, b.y + top, b.width - border.left - border.right,
                      b.height - top - bottom};
  const Bounds down{b.x + left, b.y + border.top, b.width - left - right,
                    b.height - border.top - border.bottom};
  return (!across.empty() && contains(across, area)) || (!down.empty() && contains(down, area));
}

}  // namespace

QPainterPath rounded_path(Bounds b, Corners r) {
  QPainterPath path;
  r = clamp_radii(b, r);
  if (!r.any()) {
    path.addRect(qr(b));
    return path;
  }
  path.moveTo(b.x + r.top_left, b.y);
  path.lineTo(b.right() - r.top_right, b.y);
  if (r.top_right > 0)
    path.arcTo(b.right() - 2 * r.top_right, b.y, 2 * r.top_right, 2 * r.top_right, 90, -90);
  path.lineTo(b.right(), b.bottom() - r.bottom_right);
  if (r.bottom_right > 0)
    path.arcTo(b.right() - 2 * r.bottom_right, b.bottom() - 2 * r.bottom_right, 2 * r.bottom_right,
               2 * r.bottom_right, 0, -90);
  path.lineTo(b.x + r.bottom_left, b.bottom());
  if (r.bottom_left > 0)
    path.arcTo(b.x, b.bottom() - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, -90, -90);
  path.lineTo(b.x, b.y + r.top_left);
  if (r.top_left > 0) path.arcTo(b.x, b.y, 2 * r.top_left, 2 * r.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

void PaintContext::quad(Bounds b, Rgba fill, Corners radii, Edges<float> border,
                        Rgba border_color) {
  QPainter& p = impl_.p;
  bool has_border = !border_color.transparent() &&
                    (border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0);
  if (fill.transparent() && !has_border) return;
  p.setPen(Qt::NoPen);
  if (!radii.any()) {
    if (!fill.transparent()) p.fillRect(qr(b), qc(fill));
    if (has_border) {
      QColor c = qc(border_color);
      if (border.top > 0) p.fillRect(QRectF(b.x, b.y, b.width, border.top), c);
      if (border.bottom > 0)
        p.fillRect(QRectF(b.x, b.bottom() - border.bottom, b.width, border.bottom), c);
      float inner_top = b.y + border.top, inner_h = b.height - border.top - border.bottom;
      if (border.left > 0) p.fillRect(QRectF(b.x, inner_top, border.left, inner_h), c);
      if (border.right > 0)
        p.fillRect(QRectF(b.right() - border.right, inner_top, border.right, inner_h), c);
    }
    return;
  }
  qreal dpr = ratio_of(p);
  // A band of a big card away from its corners and border (a terminal's
  // row painted again) is its fill alone: no shape to build for it.
  const Bounds reach = device_pixels_of(visible_clip(), dpr);
  if (inside_interior(reach, b, radii, has_border ? border : Edges<float>{})) {
    if (!fill.transparent()) p.fillRect(qr(reach), qc(fill));
    return;
  }
  int iw = int(std::lround(b.width)), ih = int(std::lround(b.height));
  bool whole = std::abs(b.width - float(iw)) < 0.01f && std::abs(b.height - float(ih)) < 0.01f;
  if (whole && iw > 0 && ih > 0 && iw * ih <= 128 * 128) {
    std::uint64_t key = std::uint64_t(iw) << 48 ^ std::uint64_t(ih) << 32 ^ fill.to_u32();
    key = (key ^ std::uint64_t(std::lround(dpr * 100))) * 0x100000001B3ull;
    auto mixf = [&](float f) {
      key = (key ^ std::uint64_t(std::lround(f * 16))) * 0x100000001B3ull;
    };
    for (float f : {radii.top_left, radii.top_right, radii.bottom_right, radii.bottom_left,
                    border.top, border.right, border.bottom, border.left})
      mixf(f);
    key = (key ^ border_color.to_u32()) * 0x100000001B3ull;
    auto it = impl_.cache.quads.find(key);
    if (it == impl_.cache.quads.end()) {
      QImage img(int(std::ceil(iw * dpr)), int(std::ceil(ih * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
      const auto bytes = std::size_t(img.sizeInBytes());
      if (impl_.cache.quads.size() > 4096 ||
          impl_.cache.quad_bytes + bytes > PaintCache::quad_bytes_limit) {
        impl_.cache.quads.clear();
        impl_.cache.quad_bytes = 0;
      }
      impl_.cache.quad_bytes += bytes;
      img.setDevicePixelRatio(dpr);
      img.fill(Qt::transparent);
      QPainter ip(&img);
      PaintContext::Impl sub(ip, impl_.cache, {0, 0, float(iw), float(ih)});
      PaintContext(sub).quad_direct({0, 0, float(iw), float(ih)}, fill, radii, border,
                                    border_color);
      ip.end();
      it = impl_.cache.quads.emplace(key, std::move(img)).first;
    }
    p.drawImage(QPointF(snap(b.x, dpr), snap(b.y, dpr)), it->second);
    return;
  }
  quad_direct(b, fill, radii, border, border_color);
}

void forget_sizes(PaintCache& cache) {
  cache.quads = {};
  cache.quad_bytes = 0;
  cache.shadows = {};
  cache.shadow_bytes = 0;
  cache.box_paths = {};
}

void PaintContext::quad_direct(Bounds b, Rgba fill, Corners radii, Edges<float> border,
                               Rgba border_color) {
  bool has_border = !border_color.transparent() &&
                    (border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0);
  bool uniform = radii.top_left == radii.top_right && radii.top_left == radii.bottom_right &&
                 radii.top_left == radii.bottom_left;
  if (uniform && !has_border) {
    paint_box_whole(impl_.p, b, fill, radii, border, border_color);
    return;
  }
  QPainter& p = impl_.p;
  const BoxPaths& paths = box_paths(impl_.cache, b.size(), radii, border, has_border);
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (!fill.transparent()) p.fillPath(paths.outer.translated(b.x, b.y), qc(fill));
  if (has_border) p.fillPath(paths.ring.translated(b.x, b.y), qc(border_color));
  p.setRenderHint(QPainter::Antialiasing, false);
}

namespace {

// The border of a box: its outline less the inner outline, whose corners
// shrink by the widest border side.
QPainterPath border_ring(const QPainterPath& outer, Bounds b, Corners radii, Edges<float> border) {
  Bounds ib{b.x + border.left, b.y + border.top, b.width - border.left - border.right,
            b.height - border.top - border.bottom};
  float shrink = std::max({border.top, border.right, border.bottom, border.left});
  Corners ir{std::max(0.f, radii.top_left - shrink), std::max(0.f, radii.top_right - shrink),
             std::max(0.f, radii.bottom_right - shrink), std::max(0.f, radii.bottom_left - shrink)};
  return outer.subtracted(rounded_path(ib, ir));
}

}  // namespace

const BoxPaths& box_paths(PaintCache& cache, Size size, Corners radii, Edges<float> border,
                          bool with_ring) {
  ShadowKey key;
  std::size_t at = 0;
  key.bits[at++] = std::uint32_t(with_ring ? 'R' : 'O');
  for (float v : {size.width, size.height, radii.top_left, radii.top_right, radii.bottom_right,
                  radii.bottom_left, border.top, border.right, border.bottom, border.left})
    key.bits[at++] = std::bit_cast<std::uint32_t>(v + 0.0f);
  auto it = cache.box_paths.find(key);
  if (it != cache.box_paths.end()) return it->second;
  if (cache.box_paths.size() > 256) cache.box_paths.clear();
  const Bounds b{0, 0, size.width, size.height};
  BoxPaths made;
  made.outer = rounded_path(b, radii);
  if (with_ring) {
    made.ring = border_ring(made.outer, b, radii, border);
  }
  return cache.box_paths.emplace(key, std::move(made)).first->second;
}

void paint_box_whole(QPainter& p, Bounds b, Rgba fill, Corners radii, Edges<float> border,
                     Rgba border_color) {
  bool has_border = !border_color.transparent() &&
                    (border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0);
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, true);
  bool uniform = radii.top_left == radii.top_right && radii.top_left == radii.bottom_right &&
                 radii.top_left == radii.bottom_left;
  if (uniform && !has_border) {
    // The common case: one radius, no border. No path to build.
    float r = std::min(radii.top_left, std::min(b.width, b.height) / 2);
    p.setBrush(qc(fill));
    p.drawRoundedRect(qr(b), r, r);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    return;
  }
  QPainterPath outer = rounded_path(b, radii);
  if (!fill.transparent()) p.fillPath(outer, qc(fill));
  if (has_border) {
    p.fillPath(border_ring(outer, b, radii, border), qc(border_color));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

namespace {

// A shadow's picture is made once per size, blur, corners and colour and
// then only drawn: a card's shadows cost a blit per frame, not a new image
// the size of the card. The cache is let go whole when it grows past what
// a few windows of cards and popovers need (sizes change while resizing).
constexpr std::size_t shadow_cache_limit = 256;

ShadowKey shadow_key(char kind, qreal dpr, Bounds b, const BoxShadow& s, Corners r) {
  ShadowKey key;
  std::size_t at = 0;
  key.bits[at++] = std::uint32_t(kind);
  // Adding zero makes -0 and 0 one key (equal numbers, other bits).
  for (float v : {float(dpr), b.width, b.height, s.blur, s.offset.x, s.offset.y, s.spread,
                  r.top_left, r.top_right, r.bottom_right, r.bottom_left})
    key.bits[at++] = std::bit_cast<std::uint32_t>(v + 0.0f);
  key.bits[at] = qc(s.color.with_alpha(1)).rgba();
  return key;
}

// A big box's shadow is a small box's shadow with its middle column and
// row repeated: away from the corners each column of the blurred picture
// (and each row) is the same, so only a box of the corners' size is
// blurred and the rest is copied: a page-sized shadow costs what a card's
// does, and the first frame that shows it stays within its budget.
struct ShadowSlice {
  QSize device;                      // the small picture, in device pixels
  int extra_x = 0, extra_y = 0;      // device pixels the middle is repeated for
  float shrink_x = 0, shrink_y = 0;  // the same, in logical pixels
};

// `reach`: logical pixels from an edge of the picture within which its
// columns (or rows) may differ: the padding, the blur's spread into the
// box, the corners and the offsets.
ShadowSlice slice_for(QSize device, qreal dpr, float reach) {
  const int margin = int(std::ceil(double(reach) * dpr)) + 2;
  ShadowSlice out{device};
  const int least = 2 * margin + 1;
  out.extra_x = std::max(0, device.width() - least);
  out.extra_y = std::max(0, device.height() - least);
  out.device = {device.width() - out.extra_x, device.height() - out.extra_y};
  out.shrink_x = float(out.extra_x / dpr);
  out.shrink_y = float(out.extra_y / dpr);
  return out;
}

float corner_reach(Corners r) {
  return std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left, 0.f});
}

// The small picture grown back to full size by repeating its middle.
QImage stretched(const QImage& small, const ShadowSlice& at) {
  if (at.extra_x == 0 && at.extra_y == 0) return small;
  const int sw = small.width(), sh = small.height();
  const int cx = sw / 2, cy = sh / 2;
  QImage out(sw + at.extra_x, sh + at.extra_y, small.format());
  out.setDevicePixelRatio(small.devicePixelRatio());
  const uchar* const in_bits = small.constBits();
  uchar* const out_bits = out.bits();
  for (int y = 0; y < out.height(); ++y) {
    const int from = y < cy ? y : y < cy + at.extra_y ? cy : y - at.extra_y;
    const auto* in =
        reinterpret_cast<const QRgb*>(in_bits + qsizetype(from) * small.bytesPerLine());
    auto* px = reinterpret_cast<QRgb*>(out_bits + qsizetype(y) * out.bytesPerLine());
    std::copy_n(in, cx, px);
    std::fill_n(px + cx, at.extra_x, in[cx]);
    std::copy(in + cx, in + sw, px + cx + at.extra_x);
  }
  return out;
}

}  // namespace

std::optional<ShadowPicture> outer_shadow_picture(Size box, const BoxShadow& s, Corners radii,
                                                  qreal dpr, ShadowBlur how) {
  const Size sb{box.width + 2 * s.spread, box.height + 2 * s.spread};
  const int blur = int(std::ceil(s.blur / 2));
  const int pad = blur * 3;
  const int w = int(std::ceil(sb.width)) + 2 * pad, h = int(std::ceil(sb.height)) + 2 * pad;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return std::nullopt;
  const float reach = float(2 * pad) + corner_reach(radii) + std::abs(s.offset.x) +
                      std::abs(s.offset.y) + std::abs(s.spread);
  const QSize device{int(std::ceil(w * dpr)), int(std::ceil(h * dpr))};
  const ShadowSlice cut =
      how == ShadowBlur::Sliced ? slice_for(device, dpr, reach) : ShadowSlice{device};
  QImage mask(cut.device, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter mp(&mask);
    mp.scale(dpr, dpr);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.fillPath(
        rounded_path({float(pad), float(pad), sb.width - cut.shrink_x, sb.height - cut.shrink_y},
                     radii),
        Qt::black);
  }
  blur_alpha(mask, int(std::lround(blur * dpr)));
  mask.setDevicePixelRatio(dpr);
  // Coloured, and cleared where the box lies: shadows show outside it.
  QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
  colored.setDevicePixelRatio(dpr);
  colored.fill(Qt::transparent);
  {
    QPainter cp(&colored);
    cp.drawImage(0, 0, mask);
    cp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    cp.fillRect(QRectF(0, 0, w, h), qc(s.color.with_alpha(1)));
    cp.setCompositionMode(QPainter::CompositionMode_Clear);
    cp.setRenderHint(QPainter::Antialiasing);
    const Bounds inner{float(pad) - s.offset.x + s.spread, float(pad) - s.offset.y + s.spread,
                       box.width - cut.shrink_x, box.height - cut.shrink_y};
    cp.fillPath(rounded_path(inner, radii), Qt::black);
  }
  return ShadowPicture{stretched(colored, cut), pad};
}

std::optional<ShadowPicture> inset_shadow_picture(Size box, const BoxShadow& s, Corners radii,
                                                  qreal dpr, ShadowBlur how) {
  const int blur = int(std::ceil(s.blur / 2));
  const int pad = blur * 3 + int(std::ceil(std::abs(s.offset.x) + std::abs(s.offset.y)));
  const int w = int(std::ceil(box.width)) + 2 * pad, h = int(std::ceil(box.height)) + 2 * pad;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return std::nullopt;
  const float reach = float(2 * pad) + corner_reach(radii) + std::abs(s.offset.x) +
                      std::abs(s.offset.y) + std::abs(s.spread);
  const QSize device{int(std::ceil(w * dpr)), int(std::ceil(h * dpr))};
  const ShadowSlice cut =
      how == ShadowBlur::Sliced ? slice_for(device, dpr, reach) : ShadowSlice{device};
  // Dark everywhere but a hole: the box moved by the offset and shrunk
  // by the spread; blurred, the hole's edge is the shadow.
  Bounds hole{float(pad) + s.offset.x + s.spread, float(pad) + s.offset.y + s.spread,
              box.width - cut.shrink_x - 2 * s.spread, box.height - cut.shrink_y - 2 * s.spread};
  QImage mask(cut.device, QImage::Format_Alpha8);
  mask.fill(255);
  {
    QPainter mp(&mask);
    mp.scale(dpr, dpr);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.setCompositionMode(QPainter::CompositionMode_Clear);
    if (!hole.empty()) {
      Corners hr{std::max(0.f, radii.top_left - s.spread),
                 std::max(0.f, radii.top_right - s.spread),
                 std::max(0.f, radii.bottom_right - s.spread),
                 std::max(0.f, radii.bottom_left - s.spread)};
      mp.fillPath(rounded_path(hole, hr), Qt::black);
    }
  }
  blur_alpha(mask, int(std::lround(blur * dpr)));
  mask.setDevicePixelRatio(dpr);
  // Coloured, and kept only inside the box: inset shadows stay in it.
  QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
  colored.setDevicePixelRatio(dpr);
  colored.fill(Qt::transparent);
  {
    QPainter cp(&colored);
    cp.drawImage(0, 0, mask);
    cp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    cp.fillRect(QRectF(0, 0, w, h), qc(s.color.with_alpha(1)));
    QImage inside(mask.size(), QImage::Format_Alpha8);
    inside.setDevicePixelRatio(dpr);
    inside.fill(0);
    {
      QPainter ip(&inside);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.fillPath(
          rounded_path(
              {float(pad), float(pad), box.width - cut.shrink_x, box.height - cut.shrink_y}, radii),
          Qt::black);
    }
    cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    cp.drawImage(0, 0, inside);
  }
  return ShadowPicture{stretched(colored, cut), pad};
}

namespace {

// The cached picture of one shadow, made on first use.
const ShadowPicture* cached_shadow(PaintCache& cache, char kind, qreal dpr, Bounds b,
                                   const BoxShadow& s, Corners radii) {
  const ShadowKey key = shadow_key(kind, dpr, b, s, radii);
  auto it = cache.shadows.find(key);
  if (it != cache.shadows.end()) return &it->second;
  const Size size{b.width, b.height};
  auto made = kind == 'o' ? outer_shadow_picture(size, s, radii, dpr)
                          : inset_shadow_picture(size, s, radii, dpr);
  if (!made) return nullptr;
  const auto bytes = std::size_t(made->image.sizeInBytes());
  if (cache.shadows.size() >= shadow_cache_limit ||
      cache.shadow_bytes + bytes > PaintCache::shadow_bytes_limit) {
    cache.shadows = {};
    cache.shadow_bytes = 0;
  }
  cache.shadow_bytes += bytes;
  return &cache.shadows.emplace(key, std::move(*made)).first->second;
}

// The whole device pixels inside `b`.
Bounds device_pixels_within(Bounds b, qreal dpr) {
  const double x0 = std::ceil(double(b.x) * dpr - 1e-3), y0 = std::ceil(double(b.y) * dpr - 1e-3);
  const double x1 = std::floor(double(b.right()) * dpr + 1e-3);
  const double y1 = std::floor(double(b.bottom()) * dpr + 1e-3);
  if (x1 <= x0 || y1 <= y0) return {};
  return {float(x0 / dpr), float(y0 / dpr), float((x1 - x0) / dpr), float((y1 - y0) / dpr)};
}

// Draws a shadow's picture at `at` everywhere but inside `clear`, a box
// where the picture holds nothing: a card's shadows under a terminal
// repainted in it blend their rims, not a picture the size of the card.
// The bands around the hole meet on whole device pixels and are drawn
// once each, so what they paint is what the whole picture paints.
void draw_around(QPainter& p, QPointF at, const QImage& image, Bounds clear, Bounds visible) {
  const qreal dpr = ratio_of(p);
  const qreal own = image.devicePixelRatio();
  const Bounds pic{float(at.x()), float(at.y()), float(image.width() / own),
                   float(image.height() / own)};
  const Bounds hole = device_pixels_within(clear.intersect(pic), dpr);
  if (hole.empty()) {
    p.drawImage(at, image);
    return;
  }
  const Bounds all =
      device_pixels_of(Bounds{pic.x - 2, pic.y - 2, pic.width + 4, pic.height + 4}, dpr);
  const Bounds bands[] = {
      {all.x, all.y, all.width, hole.y - all.y},
      {all.x, hole.bottom(), all.width, all.bottom() - hole.bottom()},
      {all.x, hole.y, hole.x - all.x, hole.height},
      {hole.right(), hole.y, all.right() - hole.right(), hole.height},
  };
  for (const Bounds& band : bands) {
    const Bounds r = band.intersect(visible);
    if (r.empty()) continue;
    p.save();
    p.setClipRect(QRectF(band.x, band.y, band.width, band.height), Qt::IntersectClip);
    p.drawImage(at, image);
    p.restore();
  }
}

}  // namespace

void PaintContext::shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& list) {
  QPainter& p = impl_.p;
  // A shadow's picture is clear where its box lies: a band inside the box
  // (a pixel in from its edge, wherever the picture lands on the device
  // grid) gets nothing from it.
  const Bounds reach = device_pixels_of(visible_clip(), ratio_of(p));
  if (inside_interior(reach, {b.x + 1, b.y + 1, b.width - 2, b.height - 2}, radii, {})) return;
  for (const auto& s : list) {
    if (s.inset || s.color.transparent()) continue;
    const ShadowPicture* picture = cached_shadow(impl_.cache, 'o', ratio_of(p), b, s, radii);
    if (!picture) continue;
    const float opacity = p.opacity();
    p.setOpacity(opacity * s.color.a);
    // Clear inside the box, a pixel and the corners in from its edges.
    const float in = corner_reach(radii) + 1;
    draw_around(p,
                QPointF(b.x + s.offset.x - s.spread - float(picture->pad),
                        b.y + s.offset.y - s.spread - float(picture->pad)),
                picture->image, {b.x + in, b.y + in, b.width - 2 * in, b.height - 2 * in},
                visible_clip());
    p.setOpacity(opacity);
  }
}

void PaintContext::inset_shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& list) {
  QPainter& p = impl_.p;
  const Bounds reach = device_pixels_of(visible_clip(), ratio_of(p));
  for (const auto& s : list) {
    if (!s.inset || s.color.transparent()) continue;
    // An inset shadow darkens a rim inside its box, as wide as its blur
    // and offset reach (and its spread): a band further in gets nothing.
    const float rim = float(3 * int(std::ceil(s.blur / 2))) + std::abs(s.offset.x) +
                      std::abs(s.offset.y) + std::abs(s.spread) + 1;
    const float grow = std::max(0.f, -s.spread);
    const Corners wider{radii.top_left + grow, radii.top_right + grow, radii.bottom_right + grow,
                        radii.bottom_left + grow};
    if (inside_interior(reach, {b.x + rim, b.y + rim, b.width - 2 * rim, b.height - 2 * rim}, wider,
                        {}))
      continue;
    const ShadowPicture* picture = cached_shadow(impl_.cache, 'i', ratio_of(p), b, s, radii);
    if (!picture) continue;
    const float opacity = p.opacity();
    p.setOpacity(opacity * s.color.a);
    // Clear further in than its rim and its (widened) corners.
    const float in = rim + corner_reach(wider);
    draw_around(p, QPointF(b.x - float(picture->pad), b.y - float(picture->pad)), picture->image,
                {b.x + in, b.y + in, b.width - 2 * in, b.height - 2 * in}, visible_clip());
    p.setOpacity(opacity);
  }
}

namespace {

// The strike lines of their own colour, 1 px, over each laid-out line the
// range covers.
void strike_lines(QPainter& p, const ShapedTextImpl& st, QPointF at) {
  for (const auto& s : st.strikes) {
    for (int i = 0; i < st.layout->lineCount(); ++i) {
      const QTextLine line = st.layout->lineAt(i);
      const int a = std::max(s.start, line.textStart());
      const int b = std::min(s.start + s.length, line.textStart() + line.textLength());
      if (a >= b) continue;
      double x0 = line.cursorToX(a), x1 = line.cursorToX(b);
      if (x1 < x0) std::swap(x0, x1);
      const double y = at.y() + line.y() + line.ascent() - double(s.rise);
      p.fillRect(QRectF(at.x() + x0, y - 0.5, x1 - x0, 1.0), qc(s.color));
    }
  }
}

}  // namespace

void PaintContext::text(const ShapedText& t, Point origin, Rgba color) {
  const ShapedTextImpl* st = t.impl();
  if (!st) return;
  QPainter& p = impl_.p;
  QPointF at(origin.x, origin.y);
  QColor base = qc(color);
  p.setPen(base);
  if (st->draw_whole) {
    st->layout->draw(&p, at);
    strike_lines(p, *st, at);
    return;
  }
  if (!st->pieces_built) st->build_pieces();
  for (const auto& piece : st->pieces) {
    if (piece.color) p.setPen(qc(*piece.color));
    p.drawGlyphRun(at, piece.run);
    if (piece.color) p.setPen(base);
  }
}

void PaintContext::cells(const CellText& t, float baseline, Rgba color) {
  const CellTextImpl* ct = t.impl();
  if (!ct) return;
  QPainter& p = impl_.p;
  p.setPen(qc(color));
  for (const auto& run : ct->runs) p.drawGlyphRun(QPointF(0, baseline), run);
}

void PaintContext::path(const PathBuilder& b, Rgba color, float width) {
  QPainterPath path;
  for (const auto& op : b.ops) {
    switch (op.kind) {
      case PathBuilder::Op::Move: path.moveTo(op.a.x, op.a.y); break;
      case PathBuilder::Op::Line: path.lineTo(op.a.x, op.a.y); break;
      case PathBuilder::Op::Cubic:
        path.cubicTo(op.a.x, op.a.y, op.b.x, op.b.y, op.c.x, op.c.y);
        break;
      case PathBuilder::Op::Close: path.closeSubpath(); break;
    }
  }
  QPainter& p = impl_.p;
  p.setRenderHint(QPainter::Antialiasing, true);
  if (width <= 0) {
    p.fillPath(path, qc(color));
  } else {
    p.strokePath(path, QPen(qc(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void PaintContext::wavy_underline(Point start, float width, Rgba color, float thickness) {
  PathBuilder b;
  float half = 2 * thickness;
  b.move_to(start);
  bool up = true;
  for (float x = 0; x < width; x += half) {
    float nx = std::min(width, x + half);
    b.line_to({start.x + nx, start.y + (up ? -thickness : thickness)});
    up = !up;
  }
  path(b, color, thickness);
}

void PaintContext::image(Bounds b, std::span<const std::uint32_t> pixels, int width, int height,
                         Corners radii) {
  if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * std::size_t(height)) return;
  QImage img(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
             QImage::Format_ARGB32_Premultiplied);
  QPainter& p = impl_.p;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (radii.any()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(rounded_path(b, radii), Qt::IntersectClip);
  }
  p.drawImage(qr(b), img);
  p.restore();
}

void PaintContext::svg(Bounds b, const std::string& src, Rgba tint) {
  int w = int(std::lround(b.width)), h = int(std::lround(b.height));
  if (w <= 0 || h <= 0) return;
  qreal dpr = ratio_of(impl_.p);
  std::string key = src.substr(0, 256) + "#" + std::to_string(src.size()) + ":" +
                    std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(dpr) + ":" +
                    std::to_string(tint.with_alpha(1).to_u32());
  auto it = impl_.cache.icons.find(key);
  if (it == impl_.cache.icons.end()) {
    auto& renderer = impl_.cache.svgs[src];
    if (!renderer) {
      QByteArray bytes;
      if (!src.empty() && src[0] == '<') {
        bytes = QByteArray::fromStdString(src);
      } else if (impl_.cache.load_asset) {
        if (auto data = impl_.cache.load_asset(src)) bytes = QByteArray::fromStdString(*data);
      }
      renderer = std::make_shared<QSvgRenderer>(bytes);
    }
    QImage img(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    if (renderer->isValid()) {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      renderer->render(&ip, QRectF(0, 0, w, h));
      ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
      ip.fillRect(QRectF(0, 0, w, h), qc(tint.with_alpha(1)));
    }
    it = impl_.cache.icons.emplace(key, img).first;
  }
  QPainter& p = impl_.p;
  p.save();
  p.setOpacity(p.opacity() * tint.a);
  p.drawImage(QPointF(snap(b.x, dpr), snap(b.y, dpr)), it->second);
  p.restore();
}

void PaintContext::push_clip(Bounds b) {
  Bounds c = impl_.clips.back().intersect(b);
  impl_.clips.push_back(c);
  impl_.p.save();
  impl_.p.setClipRect(qr(c), Qt::ReplaceClip);
}

void PaintContext::pop_clip() {
  impl_.clips.pop_back();
  impl_.p.restore();
}

void PaintContext::push_opacity(float o) {
  impl_.opacities.push_back(float(impl_.p.opacity()));
  impl_.p.setOpacity(impl_.p.opacity() * double(o));
}

void PaintContext::pop_opacity() {
  impl_.p.setOpacity(impl_.opacities.back());
  impl_.opacities.pop_back();
}

Bounds PaintContext::visible_clip() const { return impl_.clips.back(); }

}  // namespace tarv::ui

namespace tarv::ui {

struct PaintLayer::Impl {
  QImage image;
  Size size;
  float scale = 0;
};

PaintLayer::PaintLayer() = default;
PaintLayer::~PaintLayer() = default;
PaintLayer::PaintLayer(PaintLayer&&) noexcept = default;
PaintLayer& PaintLayer::operator=(PaintLayer&&) noexcept = default;

bool PaintLayer::holds(Size size, float scale) const {
  return impl_ && impl_->scale == scale && impl_->size == size;
}

std::size_t PaintLayer::bytes() const {
  return impl_ ? std::size_t(impl_->image.sizeInBytes()) : 0;
}

void PaintContext::paint_layer(PaintLayer& layer, Bounds box,
                               const std::function<void(PaintContext&)>& fill) {
  const Size size = box.size();
  const qreal dpr = ratio_of(impl_.p);
  const int w = int(std::ceil(size.width * float(dpr))),
            h = int(std::ceil(size.height * float(dpr)));
  if (!layer.impl_) layer.impl_ = std::make_unique<PaintLayer::Impl>();
  PaintLayer::Impl& l = *layer.impl_;
  if (l.image.width() != w || l.image.height() != h || l.image.devicePixelRatioF() != dpr) {
    l.image = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    l.image.setDevicePixelRatio(dpr);
  }
  l.image.fill(Qt::transparent);
  l.size = size;
  l.scale = float(dpr);
  QPainter painter(&l.image);
  painter.translate(-box.x, -box.y);
  PaintContext::Impl inner(painter, impl_.cache, box);
  PaintContext cx(inner);
  fill(cx);
}

void PaintContext::draw_layer(const PaintLayer& layer, Point origin) {
  if (!layer.impl_) return;
  impl_.p.drawImage(QPointF(origin.x, origin.y), layer.impl_->image);
}

void PaintContext::draw_layer(const PaintLayer& layer, Point origin, float opaque_top,
                              float opaque_height) {
  if (!layer.impl_) return;
  const QImage& image = layer.impl_->image;
  const qreal dpr = image.devicePixelRatioF();
  // Only whole device-pixel rows inside the band are copied.
  const int top = std::max(0, int(std::ceil(double(opaque_top) * dpr - 1e-3)));
  const int bottom =
      std::min(image.height(), int(std::floor(double(opaque_top + opaque_height) * dpr + 1e-3)));
  draw_image_opaque_rows(impl_.p, QPointF(origin.x, origin.y), image, top, bottom);
}

void draw_image_opaque_rows(QPainter& p, QPointF origin, const QImage& image, int opaque_top,
                            int opaque_bottom) {
  const qreal dpr = image.devicePixelRatioF();
  if (opaque_bottom <= opaque_top || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    p.drawImage(origin, image);
    return;
  }
  // Views of the image's rows, sharing its pixels.
  auto rows = [&](int from, int to) {
    QImage part(image.constScanLine(from), image.width(), to - from, image.bytesPerLine(),
                image.format());
    part.setDevicePixelRatio(dpr);
    return part;
  };
  auto at = [&](int row) { return QPointF(origin.x(), origin.y() + row / dpr); };
  if (opaque_top > 0) p.drawImage(origin, rows(0, opaque_top));
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(at(opaque_top), rows(opaque_top, opaque_bottom));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (opaque_bottom < image.height())
    p.drawImage(at(opaque_bottom), rows(opaque_bottom, image.height()));
}

}  // namespace tarv::ui
