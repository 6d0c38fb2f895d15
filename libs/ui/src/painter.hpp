#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tarv/ui/paint.hpp"

namespace tarv::ui {

// One shadow's picture, its colour at full alpha, drawn `pad` logical
// pixels up and left of the shadow's box (the box moved by the offset and
// grown by the spread; the box itself for an inset shadow).
struct ShadowPicture {
  QImage image;
  int pad = 0;
};
// How a shadow's picture is blurred: from a box of its corners' size with
// the middle repeated, or whole. Both give the same picture; the sliced
// one costs what a card's shadow does at any size.
enum class ShadowBlur : unsigned char { Sliced, Whole };
// Nothing for a box too big to keep a picture of.
std::optional<ShadowPicture> outer_shadow_picture(Size box, const BoxShadow& s, Corners radii,
                                                  qreal dpr, ShadowBlur how = ShadowBlur::Sliced);
std::optional<ShadowPicture> inset_shadow_picture(Size box, const BoxShadow& s, Corners radii,
                                                  qreal dpr, ShadowBlur how = ShadowBlur::Sliced);

// What a shadow's picture is made from, as the bits of its numbers: looked
// up every time a card is painted, so it is compared and hashed as it is,
// never formatted.
struct ShadowKey {
  std::array<std::uint32_t, 13> bits{};
  bool operator==(const ShadowKey&) const = default;
};
struct ShadowKeyHash {
  std::size_t operator()(const ShadowKey& k) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t v : k.bits) h = (h ^ v) * 0x100000001b3ull;
    return std::size_t(h);
  }
};

// A rounded box's outline and its border's ring (the outline less the
// border's inner outline) at the origin: a path subtraction costs more than
// filling it, and a card is painted again at every terminal's repaint.
struct BoxPaths {
  QPainterPath outer;
  QPainterPath ring;
};

// Images the painter keeps between frames: blurred shadow masks and tinted
// SVG renderings.
struct PaintCache {
  // Shadows' pictures by size: a card the size of the window has one as
  // big as itself, made again at every step of a resize, so they are let
  // go whole past a bound in bytes as well as in number.
  std::unordered_map<ShadowKey, ShadowPicture, ShadowKeyHash> shadows;
  std::size_t shadow_bytes = 0;
  static constexpr std::size_t shadow_bytes_limit = std::size_t(16) << 20;
  std::unordered_map<std::string, QImage> icons;
  // Rounded boxes drawn once per size, radius and colours, then blitted.
  // Sizes change at every step of a resize, so the pictures are let go
  // whole once they hold more than a window's worth of boxes needs.
  std::unordered_map<std::uint64_t, QImage> quads;
  std::size_t quad_bytes = 0;
  static constexpr std::size_t quad_bytes_limit = std::size_t(8) << 20;
  // Big rounded boxes' outlines and rings, by size, corners and borders.
  std::unordered_map<ShadowKey, BoxPaths, ShadowKeyHash> box_paths;
  std::unordered_map<std::string, std::shared_ptr<QSvgRenderer>> svgs;
  std::function<std::optional<std::string>(const std::string&)> load_asset;
};

// Lets go of the pictures and outlines kept by size (what a resize left
// behind); they are made again for the sizes painted next.
void forget_sizes(PaintCache& cache);
// How long after the last resize step that is done.
inline constexpr int resize_settle_ms = 1000;

struct PaintContext::Impl {
  QPainter& p;
  PaintCache& cache;
  std::vector<Bounds> clips;
  std::vector<float> opacities;
  Impl(QPainter& painter, PaintCache& c, Bounds full) : p(painter), cache(c) {
    clips.push_back(full);
  }
};

QPainterPath rounded_path(Bounds b, Corners r);

// A box's paths of this size, corners and borders (the ring only when
// asked for), made once and kept in `cache`.
const BoxPaths& box_paths(PaintCache& cache, Size size, Corners radii, Edges<float> border,
                          bool with_ring);
// A rounded box with its border, antialiased, as one shape built for it
// now: its outline filled, the border's ring subtracted from it.
void paint_box_whole(QPainter& p, Bounds b, Rgba fill, Corners radii, Edges<float> border,
                     Rgba border_color);

// Draws `image` with its top-left at `origin`, its device-pixel rows
// [opaque_top, opaque_bottom) copied rather than blended: the caller knows
// them opaque, and a copy costs a fraction of a blend. The other rows are
// blended. Blends throughout when the painter is faded.
void draw_image_opaque_rows(QPainter& p, QPointF origin, const QImage& image, int opaque_top,
                            int opaque_bottom);

}  // namespace tarv::ui
