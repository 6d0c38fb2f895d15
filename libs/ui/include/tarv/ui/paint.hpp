#pragma once
// The painter a canvas gets. Coordinates are logical window pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarv/ui/style.hpp"
#include "tarv/ui/text.hpp"

namespace tarv::ui {

struct PathBuilder {
  struct Op {
    enum Kind : unsigned char { Move, Line, Cubic, Close } kind;
    Point a, b, c;
  };
  std::vector<Op> ops;
  PathBuilder& move_to(Point p) {
    ops.push_back({Op::Move, p, {}, {}});
    return *this;
  }
  PathBuilder& line_to(Point p) {
    ops.push_back({Op::Line, p, {}, {}});
    return *this;
  }
  PathBuilder& cubic_to(Point c1, Point c2, Point to) {
    ops.push_back({Op::Cubic, c1, c2, to});
    return *this;
  }
  PathBuilder& close() {
    ops.push_back({Op::Close, {}, {}, {}});
    return *this;
  }
};

// A picture painted once and drawn again in later frames (a terminal row
// whose cells did not change), held in device pixels at the scale it was
// painted for. Transparent where nothing was painted.
class PaintLayer {
 public:
  PaintLayer();
  ~PaintLayer();
  PaintLayer(PaintLayer&&) noexcept;
  PaintLayer& operator=(PaintLayer&&) noexcept;
  // Painted at this logical size and device scale.
  bool holds(Size size, float scale) const;
  std::size_t bytes() const;

 private:
  friend class PaintContext;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class PaintContext {
 public:
  struct Impl;
  explicit PaintContext(Impl& impl) : impl_(impl) {}

  void quad(Bounds b, Rgba fill, Corners radii = {}, Edges<float> border = {},
            Rgba border_color = {});
  // Outer shadows (inset ones are skipped): paint before the box.
  void shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& shadows);
  // Inset shadows, inside the box's rounded outline: paint after its fill.
  void inset_shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& shadows);
  void text(const ShapedText& t, Point origin, Rgba color);
  // Grid glyphs; `baseline` is the y of the row's baseline.
  void cells(const CellText& t, float baseline, Rgba color);
  // Fill when width is 0, else stroke.
  void path(const PathBuilder& p, Rgba color, float width = 0);
  void wavy_underline(Point start, float width, Rgba color, float thickness = 1);
  // 32-bit BGRA (premultiplied) pixels, row-major.
  void image(Bounds b, std::span<const std::uint32_t> pixels, int width, int height,
             Corners radii = {});
  void svg(Bounds b, const std::string& path_or_bytes, Rgba tint);
  void push_clip(Bounds b);
  void pop_clip();
  void push_opacity(float o);
  void pop_opacity();
  Bounds visible_clip() const;
  // Paints `fill` into `layer` at this painter's device scale, replacing
  // what it held: the layer keeps the part of `fill`'s painting inside
  // `box` (this painter's coordinates), box's top-left at its own.
  void paint_layer(PaintLayer& layer, Bounds box, const std::function<void(PaintContext&)>& fill);
  // Draws a layer with its top-left at `origin` (blended over what is there).
  void draw_layer(const PaintLayer& layer, Point origin);
  // The same, for a layer the caller painted opaque from `opaque_top` down
  // `opaque_height` (its own coordinates): that band replaces what is
  // there, which is cheaper than blending it.
  void draw_layer(const PaintLayer& layer, Point origin, float opaque_top, float opaque_height);

  Impl& impl() { return impl_; }

 private:
  void quad_direct(Bounds b, Rgba fill, Corners radii, Edges<float> border, Rgba border_color);
  Impl& impl_;
};

}  // namespace tarv::ui
