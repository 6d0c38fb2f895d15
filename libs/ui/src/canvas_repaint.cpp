// A keyed canvas painted again in the frame shown: what a terminal's output
// costs when nothing around its canvas changed.

#include "tarv/ui/canvas_repaint.hpp"

#include <cmath>

#include "app_impl.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

namespace {

// Whole device pixels around a box, so an antialiased edge is not cut.
Bounds outward(Bounds r) {
  return Bounds{std::floor(r.x), std::floor(r.y), std::ceil(r.right()) - std::floor(r.x),
                std::ceil(r.bottom()) - std::floor(r.y)};
}

}  // namespace

bool Window::Impl::repaint_canvas(const ElementId& canvas,
                                  const std::function<CanvasChange()>& change) {
  // A frame to be built renders the view anyway (and compares its canvas
  // with what the last frame painted).
  if (!frame || dirty || building) return false;
  std::int32_t at = -1;
  for (std::int32_t i : frame->keyed_canvases) {
    if (!(frame->nodes[std::size_t(i)].data->id == canvas)) continue;
    if (at >= 0) return false;  // shown twice: which one changed is not known here
    at = i;
  }
  if (at < 0) return false;
  FrameNode& n = frame->nodes[std::size_t(at)];
  auto pic = canvas_pictures.find(n.key);
  if (pic == canvas_pictures.end()) return false;
  CanvasChange c = change();
  ElementExtras& ex = n.data->mut();
  if (ex.paint_key && *ex.paint_key == c.key) return true;  // nothing new to show
  // The element keeps the key it shows now: a frame built later places it
  // unchanged, and its picture needs nothing more.
  ex.paint_key = c.key;
  ex.dirty_rects = c.rects;
  CanvasPicture& p = pic->second;
  const Bounds b = frame->layout.node(at).bounds;
  std::vector<Bounds> marks;
  if (c.rects.empty() || p.whole) {
    p.whole = true;
    p.pending.clear();
    marks.push_back(b);
  } else {
    p.pending.insert(p.pending.end(), c.rects.begin(), c.rects.end());
    for (const Bounds& r : c.rects)
      marks.push_back(Bounds{b.x + r.x, b.y + r.y, r.width, r.height});
  }
  p.key = c.key;
  const Bounds full{0, 0, size.width, size.height};
  for (const Bounds& m : marks) {
    const Bounds r = outward(m.intersect(b).intersect(n.clip)).intersect(full);
    if (!r.empty()) unpainted.push_back(r);
  }
  if (unpainted.size() > 16) {
    Bounds all = unpainted.front();
    for (const Bounds& r : unpainted) all = all.unite(r);
    unpainted.assign(1, all);
  }
  app.impl().stage("window.frame");
  app.impl().request_frame(self);
  return true;
}

void Window::Impl::paint_unpainted_offscreen() {
  if (unpainted.empty() || test_backing.isNull()) return;
  QPainter p(&test_backing);
  for (const Bounds& r : unpainted) paint(p, r);
  unpainted.clear();
}

bool repaint_canvas(App& app, const ElementId& canvas,
                    const std::function<CanvasChange()>& change) {
  for (auto& w : app.impl().windows)
    if (w->impl().repaint_canvas(canvas, change)) return true;
  return false;
}

}  // namespace tarv::ui
