#pragma once

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tarv/ui/paint.hpp"

namespace tarv::ui {

// Images the painter keeps between frames: blurred shadow masks and tinted
// SVG renderings.
struct PaintCache {
  std::unordered_map<std::string, QImage> shadows;
  std::unordered_map<std::string, QImage> icons;
  // Rounded boxes drawn once per size, radius and colours, then blitted.
  std::unordered_map<std::uint64_t, QImage> quads;
  std::unordered_map<std::string, std::shared_ptr<QSvgRenderer>> svgs;
  std::function<std::optional<std::string>(const std::string&)> load_asset;
};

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

// Draws `image` with its top-left at `origin`, its device-pixel rows
// [opaque_top, opaque_bottom) copied rather than blended: the caller knows
// them opaque, and a copy costs a fraction of a blend. The other rows are
// blended. Blends throughout when the painter is faded.
void draw_image_opaque_rows(QPainter& p, QPointF origin, const QImage& image, int opaque_top,
                            int opaque_bottom);

}  // namespace tarv::ui
