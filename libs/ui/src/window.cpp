// Window: painting the frame and the public operations.

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSurfaceFormat>
#include <cmath>

#include "app_impl.hpp"
#include "surface.hpp"
#include "tarv/ui/assets.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

namespace {

// Paints a laid-out frame through QPainter and carries out the window's public operations.
// Painting enters at paint, which prepares the clip's background, walks the node tree from node 0
// with paint_node, then paints the anchored nodes. Refinements for hover, press, focus and drag
// are applied while painting, on a copy of the element's style, so they never move a box. Two
// kinds of pictures outlive a frame: cached views' layers and keyed canvases, whose entries
// track_canvas_pictures must set up before paint_canvas can find them. draw_if_needed builds a new
// frame when the window is dirty.
Style refined(const Window::Impl& w, const FrameNode& n, bool& changed) {
  Style s = n.data->style;
  changed = false;
  const ElementData& d = *n.data;
  bool hovered = w.in_chain(w.hover_chain, n.key);
  // The refinements run in a fixed order on the same copy, so a later one wins: a background set
  // by both hover and active ends up as active's.
  if (d.ex().hover && hovered) {
    d.ex().hover(s);
    changed = true;
  }
  // Being in the pressed chain is not enough: with the button still held, moving the pointer off
  // the element drops the active look, and moving back restores it.
  if (d.ex().active && w.pressed_button && w.in_chain(w.pressed_chain, n.key) && hovered) {
    d.ex().active(s);
    changed = true;
  }
  // A focus id of 0 means that nothing is focused, so it is ruled out before the ids are compared.
  if (d.ex().focus_visible && w.focus_visible && w.focused && d.ex().focus &&
      d.ex().focus->id() == w.focused) {
    d.ex().focus_visible(s);
    changed = true;
  }
  if (d.ex().focused_style && n.focus_within && d.ex().focus && d.ex().focus->id() == w.focused) {
    d.ex().focused_style(s);
    changed = true;
  }
  if (d.ex().focus_within_style && n.focus_within) {
    d.ex().focus_within_style(s);
    changed = true;
  }
  if (d.ex().drag_over && w.drop_target == n.key) {
    d.ex().drag_over(s);
    changed = true;
  }
  // Several entries can match the dragged type; they are applied in list order.
  for (const auto& [type, f] : d.ex().drag_over_typed)
    if (w.drag && w.drag->type == type && w.drag_target == n.key) {
      f(s);
      changed = true;
    }
  // The walk starts from the element's own index, found by pointer subtraction, so n must be an
  // element of w.frame->nodes and not a copy.
  for (const auto& g : d.ex().group_hover) {
    // The group may be the element itself or any ancestor.
    for (auto p = std::int32_t(&n - w.frame->nodes.data()); p >= 0;
         p = w.frame->nodes[std::size_t(p)].parent) {
      const FrameNode& pn = w.frame->nodes[std::size_t(p)];
      // The nearest match ends the walk whether or not it is hovered, so an inner group hides an
      // outer one of the same name.
      if (pn.data->ex().group != g.group) continue;
      if (w.in_chain(w.hover_chain, pn.key)) {
        g.refine(s);
        changed = true;
      }
      break;
    }
  }
  return s;
}

// Callers skip refined, and its copy of the style, when this is false. A new kind of state style
// has to be covered here too, or it will not be painted.
bool needs_refine(const ElementData& d) {
  return d.state_styled() || d.ex().focus_visible || d.ex().focused_style ||
         d.ex().focus_within_style;
}

}  // namespace

namespace {

// Whether a view's painting can be kept as a picture: nothing in it paints
// differently without the view rendering again.
bool layerable(const ViewCache& vc) {
  for (const FrameNode& n : vc.nodes) {
    const ElementData& d = *n.data;
    const Style& s = d.style;
    // One such node rules out the whole view. A canvas runs its own paint callback, an image may
    // finish loading later, a focusable tab stop may gain a ring, and a scroll container draws a
    // thumb that depends on hover and offset.
    if (d.kind == ElementKind::Canvas || d.kind == ElementKind::Image || needs_refine(d) ||
        d.ex().focus_visible || (d.ex().tab_stop && d.ex().focus) || d.ex().focused_style ||
        d.ex().focus_within_style || d.ex().anchor || s.overflow_x == Overflow::Scroll ||
        s.overflow_y == Overflow::Scroll)
      return false;
  }
  return true;
}

}  // namespace

// Paints a cached view from its picture, painting the picture first when
// the view was placed again unchanged. False: paint it node by node.
bool Window::Impl::paint_layer(PaintContext& cx, std::int32_t i) {
  const FrameNode& n = frame->nodes[std::size_t(i)];
  ViewCache* vc = n.view_root;
  // painting_layer stops the recursion: filling the picture calls paint_node on this same node,
  // which would come straight back here. Views nested inside are then painted node by node into
  // the outer picture.
  if (!vc || painting_layer) return false;
  // A view rendered this frame is painted as elements.
  if (vc->layer.isNull() && vc->rendered_in == frame_serial) return false;
  // The scan of the view's nodes is done once and its answer kept with the cache.
  if (!vc->layerable) vc->layerable = layerable(*vc);
  if (!*vc->layerable) return false;
  // A hover style around the view may change the colour of its text.
  for (auto p = n.parent; p >= 0; p = frame->nodes[std::size_t(p)].parent)
    if (needs_refine(*frame->nodes[std::size_t(p)].data)) return false;
  const Bounds& b = frame->layout.node(i).bounds;
  const Bounds& ex = n.extent;
  // The extent is rounded outwards to whole units so that the picture covers its edges: an extent
  // from 10.4 to 50.2 gives x0 = 10 and w = 41.
  float x0 = std::floor(ex.x), y0 = std::floor(ex.y);
  float w = std::ceil(ex.right()) - x0, h = std::ceil(ex.bottom()) - y0;
  QPainter& p = cx.impl().p;
  qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The root's place inside the picture carries the fractional part of its position. Moving a view
  // from 10.25 to 12.25 keeps 0.25 and the picture stays usable; moving it to 12.5 gives 0.5, and
  // the edges must be painted again.
  Point root_in{b.x - x0, b.y - y0};
  bool valid = !vc->layer.isNull() && vc->layer.devicePixelRatioF() == dpr &&
               vc->layer.deviceIndependentSize() == QSizeF(w, h) && vc->root_in_layer == root_in;
  if (!valid) {
    // Dropped before the checks below, so that its old size is not counted in the total and a
    // refusal leaves no outdated picture behind.
    vc->layer = QImage();
    // Only views placed unchanged at least once get a picture, and the
    // pictures of a window stay within a few screenfuls.
    if (vc->rendered_in == frame_serial || w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
    // Counted in logical units: the other pictures' device pixels are divided by the square of the
    // ratio. A 1200 by 800 window allows 2,880,000 for this picture and the existing ones
    // together.
    double pixels = double(w) * double(h);
    for (const auto& [id, other] : views)
      if (!other->layer.isNull())
        pixels += double(other->layer.width()) * double(other->layer.height()) / (dpr * dpr);
    if (pixels > 3.0 * double(size.width) * double(size.height)) return false;
    QImage img(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
      QPainter lp(&img);
      // Nodes paint in window coordinates; the shift puts the window point (x0, y0) at the
      // picture's top left corner.
      lp.translate(-x0, -y0);
      PaintContext::Impl li(lp, paint_cache, {x0, y0, w, h});
      PaintContext lcx(li);
      painting_layer = true;
      paint_node(lcx, i, 0);
      painting_layer = false;
    }
    vc->layer = std::move(img);
    vc->layer_at = {x0, y0};
    vc->root_in_layer = root_in;
  }
  p.drawImage(QPointF(x0, y0), vc->layer);
  return true;
}

// Paints the element's own box and content, then its children, then the ring and scrollbar on top.
// The early returns all come before the first push; a return added further down would have to pop
// the opacity and clip pushed by then. A nonzero deferred lets an anchored element through.
void Window::Impl::paint_node(PaintContext& cx, std::int32_t i, float deferred) {
  const FrameNode& n = frame->nodes[std::size_t(i)];
  const ElementData& d = *n.data;
  if (d.ex().anchor && deferred == 0) return;  // painted after everything else
  if (d.style.display == BoxDisplay::None) return;
  // This skips the whole subtree, so the extent must also take in whatever descendants paint
  // outside the element's own box.
  if (!n.extent.intersects(cx.visible_clip())) return;
  if (n.view_root && paint_layer(cx, i)) return;
  std::optional<Style> local;  // only for state-styled elements: a Style is big
  const Style* sp = &d.style;
  bool changed = false;
  // Refinement comes after the display test and uses the boxes already laid out, so a state style
  // that changes display or a size has no effect on this pass.
  if (needs_refine(d)) {
    local.emplace(refined(*this, n, changed));
    if (changed) sp = &*local;
  }
  const Style& s = *sp;
  // The children are not visited either: a visible child cannot show inside a hidden parent.
  if (s.visibility == Visibility::Hidden) return;
  const LayoutNode& ln = frame->layout.node(i);
  const Bounds& b = ln.bounds;
  Bounds clip = cx.visible_clip();
  // This covers the element's own painting alone. Children are still walked when it is false,
  // since they may lie outside the parent's box.
  bool visible = b.intersects(clip) || b.empty();
  bool faded = s.opacity < 1;
  // Popped at the very end, so the opacity also applies to the children, the focus ring and the
  // scrollbar.
  if (faded) cx.push_opacity(std::clamp(s.opacity, 0.f, 1.f));
  if (visible) {
    // Outer shadows go under the background and inset shadows over it, hence the two calls around
    // the quad.
    if (!s.shadows.empty()) cx.shadows(b, s.radius, s.shadows);
    cx.quad(b, s.background, s.radius, s.border_widths, s.border_color);
    if (!s.shadows.empty()) cx.inset_shadows(b, s.radius, s.shadows);
  }
  // Text colour follows hover refinements of the element and its ancestors.
  Rgba color = n.text.color;
  bool colored = visible && (d.kind == ElementKind::Text || d.kind == ElementKind::Svg);
  // A colour from the element's own active refinement wins. Failing that, a colour in its own
  // style leaves n.text.color as it is, and an element with neither looks to its ancestors.
  if (!colored) {
  } else if (changed && s.text.color) {
    color = *s.text.color;
  } else if (!s.text.color) {
    for (auto p = n.parent; p >= 0; p = frame->nodes[std::size_t(p)].parent) {
      const FrameNode& pn = frame->nodes[std::size_t(p)];
      if (!needs_refine(*pn.data)) {
        // The nearest ancestor that sets a colour decides. A plain one needs no change here, and
        // anything further up is shadowed by it.
        if (pn.data->style.text.color) break;
        continue;
      }
      bool pc = false;
      Style ps = refined(*this, pn, pc);
      if (ps.text.color) {
        // When no refinement applied, the ancestor's colour is its ordinary one and n.text.color
        // stays; the walk ends in both cases.
        if (pc) color = *ps.text.color;
        break;
      }
    }
  }
  if (visible) {
    switch (d.kind) {
      case ElementKind::Text:
        // The rounded origin keeps glyphs off fractional positions. text_index_at and
        // text_range_bounds round the same way and must change together with this.
        if (n.shaped) {
          cx.text(n.shaped, {std::round(b.x), std::round(b.y)}, color);
        }
        break;
      case ElementKind::Svg: cx.svg(b, d.ex().svg, color); break;
      case ElementKind::Canvas:
        if (d.ex().paint) paint_canvas(cx, i);
        break;
      case ElementKind::Image: {
        auto entry = app.impl().image(d.ex().image_key);
        // In any other state nothing is drawn; image_landed asks for a new frame once the picture
        // has arrived.
        if (entry->state == ImageEntry::State::Ready) {
          const QImage& im = entry->image;
          // Contain inside the box, never enlarged, centred.
          // A decoding at the box's device size is as big as the box.
          float dpr = float(cx.impl().p.device() ? cx.impl().p.device()->devicePixelRatioF() : 1);
          float natural_w = float(im.width()), natural_h = float(im.height());
          // Here the image's pixels are taken as device pixels: 400 pixels at a ratio of 2 have a
          // natural width of 200.
          if (d.ex().image_key != d.ex().svg) natural_w /= dpr, natural_h /= dpr;
          // A natural size of 200 by 100 in a 100 by 100 box gives min(1, 0.5, 1) = 0.5, so it is
          // drawn 100 by 50 with 25 free above and below. The 1 prevents enlarging.
          float scale = std::min({1.f, b.width / natural_w, b.height / natural_h});
          float w = natural_w * scale, h = natural_h * scale;
          Bounds at{b.x + (b.width - w) / 2, b.y + (b.height - h) / 2, w, h};
          // The pixels are handed over as one run of width times height 32-bit values, so the
          // image must be in a 32-bit format, whose rows have no padding.
          cx.image(at,
                   {reinterpret_cast<const std::uint32_t*>(im.constBits()),
                    std::size_t(im.width()) * std::size_t(im.height())},
                   im.width(), im.height(), s.radius);
        }
        break;
      }
      case ElementKind::Div:
      case ElementKind::View: break;
    }
  }
  // Clipping in one axis is enough to need a clip; the refined style decides, so a state style can
  // turn it on.
  bool clips = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
  if (clips) {
    // A clip that would cut nothing is skipped: saving and restoring the
    // painter's clip costs more than checking the descendants' boxes.
    Bounds pad{b.x + s.border_widths.left, b.y + s.border_widths.top,
               b.width - s.border_widths.left - s.border_widths.right,
               b.height - s.border_widths.top - s.border_widths.bottom};
    bool inside = true;
    // Nodes are stored parent first, and n.end is one past the last descendant, so this range is
    // the whole subtree. It stops at the first box that sticks out.
    for (auto k = i + 1; k < n.end && inside; ++k) {
      const Bounds& kb = frame->layout.node(k).bounds;
      if (frame->nodes[std::size_t(k)].data->style.display == BoxDisplay::None) continue;
      inside = kb.x >= pad.x && kb.y >= pad.y && kb.right() <= pad.right() &&
               kb.bottom() <= pad.bottom();
    }
    if (inside) clips = false;
  }
  if (clips) {
    Bounds pad{b.x + s.border_widths.left, b.y + s.border_widths.top,
               b.width - s.border_widths.left - s.border_widths.right,
               b.height - s.border_widths.top - s.border_widths.bottom};
    // An axis left visible takes the surrounding clip's range, so content is cut in the other axis
    // alone.
    if (s.overflow_x == Overflow::Visible) pad.x = clip.x, pad.width = clip.width;
    if (s.overflow_y == Overflow::Visible) pad.y = clip.y, pad.height = clip.height;
    cx.push_clip(pad);
  }
  // With an empty clip no child could show, so the walk is skipped, but the pop below still has to
  // run.
  if (!clips || !cx.visible_clip().empty())
    for (auto c = ln.first_child; c >= 0; c = frame->layout.node(c).next_sibling)
      paint_node(cx, c, 0);
  if (clips) cx.pop_clip();
  // Painted after the pop, because the ring lies outside the box and the element's own clip would
  // cut it off. Clips of ancestors still apply.
  if (visible && shows_focus_ring(n)) paint_focus_ring(cx, b, s.radius);
  if (visible && (s.overflow_y == Overflow::Scroll || s.overflow_x == Overflow::Scroll) &&
      n.scrollbar)
    paint_scrollbar(cx, i);
  if (faded) cx.pop_opacity();
}

// Focus by itself is not enough: an element that is not a tab stop, or that turns its ring off,
// gets none even while it holds visible focus.
bool Window::Impl::shows_focus_ring(const FrameNode& n) const {
  const ElementExtras& x = n.data->ex();
  return focus_visible && focused && x.focus && x.tab_stop && x.focus_ring &&
         x.focus->id() == focused;
}

// Two tones: the ring between two halo lines, so one of them stands out
// from whatever is behind.
void Window::Impl::paint_focus_ring(PaintContext& cx, Bounds b, Corners r) {
  const Theme& th = app.theme();
  // Rounded corners grow with the distance so that the lines stay parallel to the box: a radius of
  // 8 becomes 12 at distance 4. Square corners stay square.
  auto grow = [&](float d) {
    return std::pair{
        Bounds{b.x - d, b.y - d, b.width + 2 * d, b.height + 2 * d},
        Corners{r.top_left > 0 ? r.top_left + d : 0, r.top_right > 0 ? r.top_right + d : 0,
                r.bottom_right > 0 ? r.bottom_right + d : 0,
                r.bottom_left > 0 ? r.bottom_left + d : 0}};
  };
  auto line = [&](float d, float width, Rgba c) {
    auto [gb, gr] = grow(d);
    cx.quad(gb, {}, gr, {width, width, width, width}, c);
  };
  // Borders run inwards from the grown box, so the three lines cover 4 to 5, 2 to 4 and 1 to 2
  // units outside the element, leaving a gap of one. Repainting a focus change must reach 5 units
  // beyond the box.
  line(5, 1, th.focus_halo);
  line(4, 2, th.focus_ring);
  line(2, 1, th.focus_halo);
}

// An overlay thumb along the right (and bottom) edge, over the content.
void Window::Impl::paint_scrollbar(PaintContext& cx, std::int32_t i) {
  const LayoutNode& ln = frame->layout.node(i);
  const Bounds& b = ln.bounds;
  const Theme& th = app.theme();
  bool hot = in_chain(hover_chain, frame->nodes[std::size_t(i)].key);
  Rgba c = hot ? th.scrollbar_hover : th.scrollbar;
  // Scroll offsets run from 0 down to minus max_scroll, and the test for more than 0 also guards
  // the division. A box 200 high with 600 to scroll has content 800, track 196 and thumb 49; at
  // offset -300 the thumb starts 2 + 147 * 0.5 = 75.5 below the top.
  if (ln.max_scroll.height > 0 && b.height > 16) {
    float content = b.height + ln.max_scroll.height;
    float track = b.height - 4;
    float thumb = std::max(24.f, track * b.height / content);
    float y = b.y + 2 + (track - thumb) * (-ln.scroll_offset.y / ln.max_scroll.height);
    cx.quad({b.right() - 8, y, 6, thumb}, c, Corners{3, 3, 3, 3});
  }
  // The same reckoning across the width, with the thumb along the bottom edge.
  if (ln.max_scroll.width > 0 && b.width > 16) {
    float content = b.width + ln.max_scroll.width;
    float track = b.width - 4;
    float thumb = std::max(24.f, track * b.width / content);
    float x = b.x + 2 + (track - thumb) * (-ln.scroll_offset.x / ln.max_scroll.width);
    cx.quad({x, b.bottom() - 8, thumb, 6}, c, Corners{3, 3, 3, 3});
  }
}

// Whether an opaque plain box near the root covers `clip`: then the
// window's white underlay is not painted first.
bool Window::Impl::covered_by_opaque_box(Bounds clip) const {
  // Follows first children from the root down and ignores siblings. Giving up costs no more than
  // an extra fill, so doubtful cases return false.
  for (std::int32_t i = 0; i >= 0; i = frame->layout.node(i).first_child) {
    const ElementData& d = *frame->nodes[std::size_t(i)].data;
    const Bounds& b = frame->layout.node(i).bounds;
    if (!(b.x <= clip.x && b.y <= clip.y && b.right() >= clip.right() &&
          b.bottom() >= clip.bottom()))
      return false;
    const Style& s = d.style;
    if (s.display == BoxDisplay::None || s.visibility == Visibility::Hidden || s.opacity < 1)
      return false;
    // Rounded corners would leave bare spots, and a state style could make the background
    // translucent, so neither kind of box counts as cover.
    if (s.background.a >= 1 && !s.radius.any() && !needs_refine(d)) return true;
  }
  return false;
}

void Window::Impl::paint(QPainter& p, Bounds clip) {
  if (!frame || frame->nodes.empty()) return;
  p.save();
  p.setClipRect(QRectF(clip.x, clip.y, clip.width, clip.height));
  if (translucent) {
    // What shows through is the desktop: start from nothing, not from the
    // backing store's last frame.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(clip.x, clip.y, clip.width, clip.height), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else if (!covered_by_opaque_box(clip)) {
    // The theme colour's alpha is replaced by 1, so that the underlay fully hides what was in the
    // backing store.
    Rgba u = app.theme().window;
    p.fillRect(QRectF(clip.x, clip.y, clip.width, clip.height),
               QColor::fromRgbF(u.r, u.g, u.b, 1.0f));
  }
  PaintContext::Impl pi(p, paint_cache, clip);
  PaintContext cx(pi);
  paint_node(cx, 0, 0);
  // Anchored nodes come last and so lie over the tree; among themselves, later entries lie on top.
  // Their children are walked with 0, so an anchor nested in another waits for its own entry
  // instead of being painted twice.
  for (auto a : frame->anchored) paint_node(cx, a, 1);
  p.restore();
}

QImage Window::Impl::render_image() {
  // A test window's picture is its last painted frame; a real one paints
  // what is pending first.
  if (!frame || (dirty && !app.test_mode())) self.draw_if_needed();
  // Without a test scale the picture has one pixel per logical unit, whatever the screen's ratio
  // is.
  qreal dpr = test_scale > 0 ? qreal(test_scale) : 1.0;
  QImage img(int(std::ceil(size.width * dpr)), int(std::ceil(size.height * dpr)),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::white);
  QPainter p(&img);
  paint(p, {0, 0, size.width, size.height});
  return img;
}

// A test scale overrides the real ratio; before there is a surface the ratio is 1.
qreal Window::Impl::device_ratio() const {
  if (test_scale > 0) return qreal(test_scale);
  return surface ? surface->devicePixelRatio() : 1.0;
}

// Tests the four edges in device pixels, with a tolerance of a thousandth for float error. An edge
// at 10.5 is whole at a ratio of 2 (21) but not at 1.
static bool whole_pixels(Bounds box, qreal dpr) {
  auto whole = [dpr](float v) {
    const double d = double(v) * dpr;
    return std::abs(d - std::round(d)) < 1e-3;
  };
  return whole(box.x) && whole(box.y) && whole(box.right()) && whole(box.bottom());
}

// The side of an opaque canvas's corner squares, in device pixels: a
// device pixel more than the radius, so the corners' antialiased edge lies
// inside them.
static int corner_rows(float radius, Bounds box, qreal dpr) {
  // Half the shorter side is the limit, so opposite squares never overlap. Radius 6 at ratio 1.5
  // gives 9 + 1 = 10, but in a box 12 high the limit is 9.
  return int(std::min(std::ceil(double(radius) * dpr) + 1,
                      std::floor(double(std::min(box.width, box.height)) * dpr / 2)));
}

// What of a band of a canvas's picture is cleared before the band is
// painted again: all of it, unless the canvas paints its box opaque
// outside rounded corners and the box lies on whole device pixels (no
// edge pixel is then partly covered); only the corner squares remain.
static std::vector<QRectF> canvas_clear_rects(std::optional<float> opaque_corners, Bounds box,
                                              qreal dpr, QRectF band) {
  if (!opaque_corners || !whole_pixels(box, dpr)) return {band};
  // Back from device pixels to logical units, in which the box and band are given.
  const float s = float(corner_rows(*opaque_corners, box, dpr) / dpr);
  if (s <= 0) return {band};
  std::vector<QRectF> out;
  for (const QRectF& c :
       {QRectF(box.x, box.y, s, s), QRectF(box.right() - s, box.y, s, s),
        QRectF(box.x, box.bottom() - s, s, s), QRectF(box.right() - s, box.bottom() - s, s, s)}) {
    // A band that touches no corner yields an empty list and nothing is cleared: with squares of
    // 10 in a box 100 high, the band from 20 to 40 is simply painted over.
    const QRectF hit = c.intersected(band);
    if (!hit.isEmpty()) out.push_back(hit);
  }
  return out;
}

// A keyed canvas paints into its picture, only where it changed; the
// window gets the picture.
void Window::Impl::paint_canvas(PaintContext& cx, std::int32_t i) {
  const FrameNode& n = frame->nodes[std::size_t(i)];
  const ElementData& d = *n.data;
  const Bounds& b = frame->layout.node(i).bounds;
  QPainter& p = cx.impl().p;
  auto it =
      d.ex().paint_key && !painting_layer ? canvas_pictures.find(n.key) : canvas_pictures.end();
  qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  int pw = int(std::ceil(b.width * float(dpr))), ph = int(std::ceil(b.height * float(dpr)));
  // Without an entry, with an empty box or above 4096 squared pixels, the callback paints straight
  // to the target. The product is taken as double because it could overflow an int.
  if (it == canvas_pictures.end() || pw <= 0 || ph <= 0 || double(pw) * ph > 4096.0 * 4096.0) {
    d.ex().paint(b, cx, self);
    return;
  }
  CanvasPicture& pic = it->second;
  // The picture sits on whole device pixels, or blitting it would blur.
  Point origin{float(std::round(b.x * dpr) / dpr), float(std::round(b.y * dpr) / dpr)};
  if (pic.image.width() != pw || pic.image.height() != ph || pic.image.devicePixelRatioF() != dpr ||
      !(pic.size == b.size())) {
    // A new QImage starts with undefined pixels, so the whole flag set below is needed to have the
    // entire picture painted before it is shown.
    pic.image = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
    pic.image.setDevicePixelRatio(dpr);
    pic.size = b.size();
    pic.whole = true;
  }
  std::uint64_t key = *d.ex().paint_key;
  // Comparing keys is not enough: track_canvas_pictures already moves the picture's key forward
  // when it queues bands, so waiting bands must be checked as well.
  if (pic.whole || pic.key != key || !pic.pending.empty()) {
    std::vector<Bounds> bands =
        pic.whole ? std::vector<Bounds>{{0, 0, b.width, b.height}} : std::move(pic.pending);
    QPainter pp(&pic.image);
    // The callback paints with window coordinates, as it does without a picture; the shift maps
    // them into the picture.
    pp.translate(-origin.x, -origin.y);
    for (const Bounds& band : bands) {
      // Bands are relative to the canvas's corner and are cut to its box, since reported ones may
      // reach beyond it.
      Bounds wb{origin.x + band.x, origin.y + band.y, band.width, band.height};
      wb = wb.intersect({origin.x, origin.y, b.width, b.height});
      if (wb.empty()) continue;
      QRectF r(wb.x, wb.y, wb.width, wb.height);
      pp.save();
      pp.setClipRect(r);
      // Source mode makes the transparent fill replace the old pixels; blending transparent over
      // them would leave them unchanged.
      pp.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRectF& c : canvas_clear_rects(d.ex().opaque_corners, b, dpr, r))
        pp.fillRect(c, Qt::transparent);
      pp.setCompositionMode(QPainter::CompositionMode_SourceOver);
      PaintContext::Impl pi(pp, paint_cache, wb);
      PaintContext pcx(pi);
      // The callback runs once per band that is left after cutting, with the full box and the clip
      // set to that band, so several calls can make up one update.
      d.ex().paint(b, pcx, self);
      pp.restore();
    }
    pic.key = key;
    pic.pending.clear();
    pic.whole = false;
  }
  // An opaque canvas's rows between its corner squares replace what lies
  // under them instead of being blended over it.
  int opaque_top = 0, opaque_bottom = 0;
  // Both values stay 0 when the canvas is not known to be opaque. With a picture 100 rows high and
  // squares of 10, the rows between 10 and 90 count as opaque.
  if (const auto corners = d.ex().opaque_corners; corners && whole_pixels(b, dpr)) {
    const int s = corner_rows(*corners, b, dpr);
    if (s > 0) opaque_top = s, opaque_bottom = ph - s;
  }
  draw_image_opaque_rows(p, QPointF(origin.x, origin.y), pic.image, opaque_top, opaque_bottom);
}

// Which bands of each keyed canvas's picture the next paint redraws.
void Window::Impl::track_canvas_pictures() {
  const Frame* prev = prev_frame.get();
  bool same_shape = prev && prev->nodes.size() == frame->nodes.size();
  bool any = false;
  frame->keyed_canvases.clear();
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const FrameNode& n = frame->nodes[i];
    const ElementData& d = *n.data;
    if (d.kind != ElementKind::Canvas || !d.ex().paint_key) continue;
    any = true;
    frame->keyed_canvases.push_back(std::int32_t(i));
    // Creates the entry on first sight. paint_canvas merely looks entries up, so a canvas missed
    // here would be painted without a picture.
    CanvasPicture& pic = canvas_pictures[n.key];
    // This mark keeps the entry alive: pictures without the current serial are erased at the end.
    pic.seen_in = frame_serial;
    if (pic.whole || pic.key == *d.ex().paint_key) continue;
    // Dirty bands are relative to the previous frame: enough only when the
    // picture shows that frame's painting.
    const ElementData* before =
        same_shape && prev->nodes[i].key == n.key ? prev->nodes[i].data : nullptr;
    bool from_prev = before && before->ex().paint_key && *before->ex().paint_key == pic.key &&
                     frame->layout.node(std::int32_t(i)).bounds.size() == pic.size;
    // The bands still to paint bring the picture to the new key.
    if (from_prev && d.ex().dirty_rects && !d.ex().dirty_rects->empty()) {
      // Bands add up over frames that were not painted. A picture at key 7 gets the bands for key
      // 8 and takes key 8; if key 9 comes before a paint, the previous frame's 8 matches and its
      // bands are appended too.
      pic.pending.insert(pic.pending.end(), d.ex().dirty_rects->begin(), d.ex().dirty_rects->end());
      pic.key = *d.ex().paint_key;
    } else {
      // No usable bands, a different size or a picture from some other frame: the old pixels
      // cannot be brought up to date piecemeal.
      pic.whole = true;
    }
  }
  if (!any && canvas_pictures.empty()) return;
  std::erase_if(canvas_pictures, [&](const auto& kv) { return kv.second.seen_in != frame_serial; });
}

// Test mode: what a real window's backing store goes through.
void Window::Impl::paint_damage_offscreen() {
  qreal dpr = test_scale > 0 ? qreal(test_scale) : 1.0;
  QSize want(int(std::ceil(size.width * float(dpr))), int(std::ceil(size.height * float(dpr))));
  bool fresh = test_backing.size() != want || test_backing.devicePixelRatioF() != dpr;
  if (fresh) {
    test_backing = QImage(want, QImage::Format_ARGB32_Premultiplied);
    test_backing.setDevicePixelRatio(dpr);
    test_backing.fill(Qt::white);
  }
  QPainter p(&test_backing);
  // A new backing image holds nothing yet, so damage rectangles would not do; the full paint also
  // covers whatever was still waiting in unpainted.
  if (fresh) {
    unpainted.clear();
    paint(p, {0, 0, size.width, size.height});
    return;
  }
  for (const Bounds& r : frame->damage_rects) paint(p, r);
  // Areas left over from earlier are painted from the current frame, after its own damage.
  for (const Bounds& r : unpainted) paint(p, r);
  unpainted.clear();
}

void Window::Impl::focus_changed() {
  ++focus_epoch;
  // The ids are gathered first and the views notified afterwards, so that notifying may change the
  // views map without upsetting the loop over it.
  std::vector<std::uint64_t> readers;
  for (const auto& [entity, vc] : views)
    if (vc->reads_focus) readers.push_back(entity);
  for (auto e : readers) view_notified(e);
}

void Window::Impl::image_landed(const std::string& path) {
  if (!frame) return;
  bool shows = false;
  std::vector<std::uint64_t> holders;
  for (const FrameNode& n : frame->nodes)
    if (n.data->kind == ElementKind::Image && n.data->ex().image_key == path) {
      shows = true;
      // An image outside any view has no holder to notify; the refresh below covers it.
      if (n.view) holders.push_back(n.view);
    }
  // The views holding it measured it while it loaded.
  for (auto v : holders) view_notified(v);
  if (shows) refresh();
}

void Window::Impl::activation_changed() {
  ime_told = {};  // a window taking focus tells the input method afresh
  std::vector<std::uint64_t> readers;
  for (const auto& [entity, vc] : views)
    if (vc->reads_active) readers.push_back(entity);
  for (auto e : readers) view_notified(e);
  refresh();
}

// ---- Window ----

Window::Impl::Impl(Window& w, App& a, std::uint64_t i) : self(w), app(a), id(i) {}
Window::Impl::~Impl() {
  // Qt keeps registered accessible interfaces in its own cache until they are deleted by id, so
  // they would otherwise outlive the window.
  for (const auto& [key, id] : accessible_ids) QAccessible::deleteAccessibleInterface(id);
}

Window::Window(App& app, const WindowOptions& options, std::function<Element(Window&)> root)
    : impl_(std::make_unique<Impl>(*this, app, app.impl().next_window_id++)) {
  impl_->root = std::move(root);
  impl_->title = options.title;
  // Icons come from the program's own drawings or the embedded assets, never
  // from the file system.
  impl_->paint_cache.load_asset = [source = app.impl().asset_source](const std::string& path) {
    // A source that gives nothing for a path falls through to the embedded assets.
    if (source)
      if (auto drawn = source(path)) return drawn;
    return assets::load(path);
  };
  Bounds b = options.bounds.value_or(Bounds{});
  if (!options.bounds) {
    std::optional<Display> d;
    // A requested display that is not found falls back to the first in the list, not to the
    // primary one. Without any display the window gets 1200 by 800 at the origin.
    for (const auto& x : app.displays())
      if ((options.display && x.id == *options.display) || (!options.display && x.primary)) d = x;
    if (!d && !app.displays().empty()) d = app.displays().front();
    b = d ? app.centered_on(*d, {1200, 800}) : Bounds{0, 0, 1200, 800};
  }
  impl_->size = b.size();
  impl_->surface = std::make_unique<Surface>(*impl_);
  Surface& s = *impl_->surface;
  if (options.translucent && !app.test_mode() && app.translucency_available()) {
    // The format must be chosen before the platform window exists.
    QSurfaceFormat format = s.format();
    format.setAlphaBufferSize(8);
    s.setFormat(format);
    impl_->translucent = true;
  }
  // This name belongs to the whole application, so the last window created with an id sets it for
  // the others too.
  if (!options.app_id.empty())
    QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
  s.setTitle(QString::fromStdString(options.title));
  s.setGeometry(int(b.x), int(b.y), int(b.width), int(b.height));
  // Customizing the hints turns off the default buttons, and just the title and close button are
  // put back, so the maximize button goes as well.
  Qt::WindowFlags flags = Qt::Window;
  if (!options.minimizable)
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  s.setFlags(flags);
  if (!options.resizable) {
    // Equal minimum and maximum sizes fix the window. The size is read back from the surface, so
    // this must follow setGeometry.
    s.setMinimumSize(s.size());
    s.setMaximumSize(s.size());
  }
  if (options.show) {
    switch (options.mode) {
      case WindowMode::Windowed: s.show(); break;
      case WindowMode::Maximized: s.showMaximized(); break;
      case WindowMode::Fullscreen: s.showFullScreen(); break;
    }
    if (options.focus) s.requestActivate();
  }
  // In test mode the active state is taken from the options.
  if (app.test_mode()) impl_->active = options.focus;
}

Window::~Window() = default;

App& Window::app() { return impl_->app; }
std::uint64_t Window::id() const { return impl_->id; }
Size Window::size() const { return impl_->size; }

Bounds Window::bounds() const {
  QRect g = impl_->surface->geometry();
  return {float(g.x()), float(g.y()), float(g.width()), float(g.height())};
}

WindowMode Window::mode() const {
  // Full screen is tested first, because a window can carry both states at once.
  auto st = impl_->surface->windowStates();
  if (st & Qt::WindowFullScreen) return WindowMode::Fullscreen;
  if (st & Qt::WindowMaximized) return WindowMode::Maximized;
  return WindowMode::Windowed;
}

float Window::scale() const { return float(impl_->device_ratio()); }

std::optional<Display> Window::display() const {
  auto all = impl_->app.displays();
  // The window's centre decides: a window across two displays belongs to the one that holds its
  // middle. If none does, the first is given.
  Point c = bounds().center();
  for (const auto& d : all)
    if (d.bounds.contains(c)) return d;
  return all.empty() ? std::nullopt : std::optional<Display>(all.front());
}

bool Window::translucent() const { return impl_->translucent; }

bool Window::is_active() const {
  // The read is noted because activation_changed notifies the views marked as reading it; without
  // the mark a view would keep showing the old state.
  impl_->note_reads_active();
  return impl_->active;
}
void Window::activate() {
  impl_->surface->raise();
  impl_->surface->requestActivate();
}
void Window::minimize() { impl_->surface->showMinimized(); }
void Window::zoom() {
  if (mode() == WindowMode::Maximized)
    impl_->surface->showNormal();
  else
    impl_->surface->showMaximized();
}
void Window::toggle_fullscreen() {
  // Leaving full screen goes to the normal size, even if the window was maximized before.
  if (mode() == WindowMode::Fullscreen)
    impl_->surface->showNormal();
  else
    impl_->surface->showFullScreen();
}
void Window::start_move() { impl_->surface->startSystemMove(); }

void Window::resize(Size s) {
  impl_->surface->resize(int(s.width), int(s.height));
  impl_->surface->size_changed();
  impl_->size = s;
  // The observers already see the new size. They are called from a copy, so one that registers
  // another observer does not disturb the loop.
  auto observers = impl_->bounds_observers;
  for (auto& f : observers) f(*this);
  impl_->refresh();
}

void Window::request_close() {
  // The handler can refuse by returning false. Calling remove directly does not ask it.
  if (impl_->close_handler && !impl_->close_handler(*this)) return;
  remove();
}

void Window::remove() {
  // The flag is set before anything else happens, so a repeated call, even from within the
  // removal, does nothing. Handing the window to remove_window comes last.
  if (impl_->removed) return;
  impl_->removed = true;
  impl_->surface->hide();
  impl_->app.impl().remove_window(this);
}

void Window::set_title(const std::string& title) {
  impl_->title = title;
  // Goes through set_badge so that the count stays in front of the new title. The count is
  // unchanged, so this raises no alert.
  set_badge(impl_->badge);
}
// Reads the surface's title, so a badge is included: title Mail with count 3 returns "(3) Mail".
std::string Window::title() const { return impl_->surface->title().toStdString(); }

void Window::set_badge(int count) {
  // Compared before the old count is overwritten. Just a rise in an inactive window alerts, and
  // the 0 below lets the alert last until the window is activated. Counts of zero or less show the
  // plain title.
  bool rose = count > impl_->badge;
  impl_->badge = count;
  std::string shown = count > 0 ? "(" + std::to_string(count) + ") " + impl_->title : impl_->title;
  impl_->surface->setTitle(QString::fromStdString(shown));
  if (rose && !impl_->active) impl_->surface->alert(0);
}

float Window::rem_size() const { return impl_->rem; }
void Window::set_rem_size(float px) {
  impl_->rem = px;
  impl_->refresh();
}

void Window::refresh() {
  // Cached views are invalidated first; the inner refresh by itself does not ask them to render
  // again.
  impl_->invalidate_views();
  impl_->refresh();
}
void Window::on_next_frame(std::function<void(Window&)> f) {
  impl_->next_frame.push_back(std::move(f));
  // Asks for a frame, since otherwise an idle window might not draw one and the callback would
  // wait.
  impl_->refresh();
}

void Window::on_activation_change(std::function<void(Window&, bool)> f) {
  impl_->activation_observers.push_back(std::move(f));
}
void Window::on_bounds_change(std::function<void(Window&)> f) {
  impl_->bounds_observers.push_back(std::move(f));
}
void Window::on_close_request(std::function<bool(Window&)> f) {
  // There is a single close handler, and a new one replaces it; the other observers above and
  // below are added to lists.
  impl_->close_handler = std::move(f);
}
void Window::on_focus_change(std::function<void(Window&)> f) {
  impl_->focus_observers.push_back(std::move(f));
}

std::optional<FocusHandle> Window::focused() const {
  impl_->note_reads_focus();
  if (!impl_->focused || !impl_->frame) return std::nullopt;
  auto n = impl_->focused_node();
  // The focused id can belong to an element that is absent from the current frame; then there is
  // no handle to return.
  if (n < 0) return std::nullopt;
  return impl_->frame->nodes[std::size_t(n)].data->ex().focus;
}

void Window::focus(const FocusHandle& h) { impl_->set_focus(h.id(), false); }
// Id 0 stands for no focus.
void Window::blur() { impl_->set_focus(0, false); }
bool Window::is_focus_visible() const {
  impl_->note_reads_focus();
  return impl_->focus_visible;
}

void Window::focus_next() {
  auto& stops = impl_->frame->tab_stops;
  if (stops.empty()) return;
  auto cur = impl_->focused_node();
  auto it = std::find(stops.begin(), stops.end(), cur);
  // Tab stops are node indices in focus order. With three stops, the last one leads to (2 + 1) % 3
  // = 0, and focus that is not on a stop also starts at the first.
  std::size_t next = it == stops.end() ? 0 : std::size_t(it - stops.begin() + 1) % stops.size();
  impl_->set_focus(impl_->frame->nodes[std::size_t(stops[next])].data->ex().focus->id(), true);
}

void Window::focus_prev() {
  auto& stops = impl_->frame->tab_stops;
  if (stops.empty()) return;
  auto cur = impl_->focused_node();
  auto it = std::find(stops.begin(), stops.end(), cur);
  // The mirror case: from the first stop, or from outside the stops, go to the last. The test also
  // keeps the index from dropping below zero.
  std::size_t prev = it == stops.end() || it == stops.begin() ? stops.size() - 1
                                                              : std::size_t(it - stops.begin() - 1);
  impl_->set_focus(impl_->frame->nodes[std::size_t(stops[prev])].data->ex().focus->id(), true);
}

bool Window::focus_contains(const FocusHandle& outer) const {
  impl_->note_reads_focus();
  if (!impl_->frame) return false;
  for (auto i : impl_->focus_path()) {
    const auto& f = impl_->frame->nodes[std::size_t(i)].data->ex().focus;
    // A path can be found while nothing is focused, so a match counts only with a nonzero focus
    // id.
    if (f && f->id() == outer.id()) return impl_->focused != 0;
  }
  return false;
}

void Window::dispatch_action(const std::string& action) { impl_->dispatch_action(action); }
void Window::stop_propagation() { impl_->propagation_stopped = true; }
void Window::keep_focus() { impl_->focus_kept = true; }
Modifiers Window::modifiers() const { return impl_->modifiers; }
Point Window::mouse_position() const { return impl_->mouse; }

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler,
                          Bounds bounds) {
  // The frame has one input slot, so the last call made for a frame wins.
  impl_->frame->input = {focus.id(), std::move(handler), bounds};
}
void Window::set_cursor_in(Bounds region, Cursor cursor) {
  impl_->frame->cursor_regions.push_back({impl_->frame->prepainting, region, cursor});
}
Cursor Window::cursor() const {
  if (!impl_->surface) return Cursor::Arrow;
  // Shapes other than these four are reported as the arrow.
  switch (impl_->surface->cursor().shape()) {
    case Qt::IBeamCursor: return Cursor::IBeam;
    case Qt::PointingHandCursor: return Cursor::PointingHand;
    case Qt::SizeHorCursor: return Cursor::ResizeLeftRight;
    case Qt::SizeVerCursor: return Cursor::ResizeUpDown;
    default: break;
  }
  return Cursor::Arrow;
}
// Registered while a cached view renders, a listener is also kept with
// that view, for the frames that place it again without rendering it.
void Window::on_window_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> f) {
  // The view's copy has to be made first, because the next line moves the function away.
  if (impl_->building && impl_->reading_view) impl_->reading_view->window_mouse_move.push_back(f);
  impl_->frame->window_mouse_move.push_back(std::move(f));
}
void Window::on_window_mouse_up(std::function<void(const MouseUpEvent&, Window&)> f) {
  if (impl_->building && impl_->reading_view) impl_->reading_view->window_mouse_up.push_back(f);
  impl_->frame->window_mouse_up.push_back(std::move(f));
}

void Window::on_window_key_down(std::function<void(const KeyDownEvent&, Window&)> f,
                                DispatchPhase phase) {
  // Same order as for the mouse listeners: copy for the view, then move into the frame. The phase
  // is kept with both.
  if (impl_->building && impl_->reading_view)
    impl_->reading_view->window_key_down.push_back({phase, f});
  impl_->frame->window_key_down.push_back({phase, std::move(f)});
}

bool Window::is_dragging() const { return impl_->drag.has_value(); }
const void* Window::active_drag_any(std::type_index type) const {
  // The type must match exactly, as the caller casts the bare pointer. The pointer is borrowed
  // from the drag and must not be kept beyond it.
  return impl_->drag && impl_->drag->type == type ? impl_->drag->payload.get() : nullptr;
}
void Window::cancel_drag() { impl_->end_drag(impl_->mouse, false); }

void Window::draw_if_needed() {
  // With a clean frame, test mode still paints areas left waiting. After a build, the damage is
  // painted into the test backing image here, while for a real window this method builds the frame
  // without painting it.
  if (!impl_->dirty && impl_->frame) {
    if (impl_->app.test_mode()) impl_->paint_unpainted_offscreen();
    return;
  }
  impl_->build_frame();
  if (impl_->app.test_mode()) impl_->paint_damage_offscreen();
}

bool Window::save_png(const std::string& path) {
  // False when the file cannot be written.
  return impl_->render_image().save(QString::fromStdString(path), "PNG");
}

namespace {
// Joins texts depth first without separators: children "Save" and "file" give "Savefile".
// Undisplayed subtrees are left out, but text with hidden visibility is included.
void collect_text(const Window::Impl& w, std::int32_t i, std::string& out) {
  const FrameNode& n = w.frame->nodes[std::size_t(i)];
  if (n.data->style.display == BoxDisplay::None) return;
  if (n.data->kind == ElementKind::Text) out += n.data->text;
  for (auto c = w.frame->layout.node(i).first_child; c >= 0;
       c = w.frame->layout.node(c).next_sibling)
    collect_text(w, c, out);
}
}  // namespace

std::vector<ElementInfo> Window::find_all(const ElementId& id) const {
  std::vector<ElementInfo> out;
  const Impl& w = *impl_;
  if (!w.frame) return out;
  for (std::size_t i = 0; i < w.frame->nodes.size(); ++i) {
    const FrameNode& n = w.frame->nodes[i];
    // Ids may repeat, so the search goes on; results are in node order, and find returns the
    // first.
    if (!(n.data->id == id)) continue;
    ElementInfo info;
    info.id = id;
    info.bounds = w.frame->layout.node(std::int32_t(i)).bounds;
    // This is geometry alone, the part of the box inside the clip. Whether styles let it show is
    // answered by visible_now.
    info.visible = info.bounds.intersect(n.clip);
    collect_text(w, std::int32_t(i), info.text);
    info.role = n.data->ex().role;
    info.label = n.data->ex().label;
    info.group = n.data->ex().group;
    info.selected = n.data->ex().selected;
    info.expanded = n.data->ex().expanded;
    info.hovered = w.in_chain(w.hover_chain, n.key);
    info.active = w.pressed_button && w.in_chain(w.pressed_chain, n.key);
    info.focused = n.data->ex().focus && n.data->ex().focus->id() == w.focused && w.focused;
    bool changed = false;
    // Uses the same refinement as painting, so the reported style matches the current hover, press
    // and focus state.
    Style s = needs_refine(*n.data) ? refined(w, n, changed) : n.data->style;
    bool shown = s.visibility == Visibility::Visible;
    // Painting stops at a hidden or undisplayed ancestor, so the element's own style cannot settle
    // this.
    for (auto p = n.parent; p >= 0 && shown; p = w.frame->nodes[std::size_t(p)].parent) {
      const FrameNode& pn = w.frame->nodes[std::size_t(p)];
      bool pc = false;
      Style ps = needs_refine(*pn.data) ? refined(w, pn, pc) : pn.data->style;
      if (ps.display == BoxDisplay::None || ps.visibility == Visibility::Hidden) shown = false;
    }
    info.visible_now = shown && s.display != BoxDisplay::None && !info.visible.empty();
    // The element's own opacity, not multiplied by that of its ancestors.
    info.opacity = s.opacity;
    info.background = s.background;
    out.push_back(std::move(info));
  }
  return out;
}

std::optional<ElementInfo> Window::find(const ElementId& id) const {
  auto all = find_all(id);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// Without menus the bar takes no space.
float Window::menu_bar_height() const { return impl_->app.menus().empty() ? 0 : 28; }

}  // namespace tarv::ui

namespace tarv::ui {

namespace {
// The text node with this id in the current frame (its shaped text and origin).
const FrameNode* text_node(const Window::Impl& w, const ElementId& id, Bounds& box) {
  if (!w.frame) return nullptr;
  for (std::size_t i = 0; i < w.frame->nodes.size(); ++i) {
    const FrameNode& n = w.frame->nodes[i];
    // If an element with this id holds no shaped text, the search moves on to the next one with
    // the same id. box is written only when a node is returned.
    if (!(n.data->id == id)) continue;
    // The element itself, or the first text inside it.
    for (auto k = std::int32_t(i); k < n.end; ++k) {
      const FrameNode& t = w.frame->nodes[std::size_t(k)];
      if (t.data->kind == ElementKind::Text && t.shaped) {
        box = w.frame->layout.node(k).bounds;
        return &t;
      }
    }
  }
  return nullptr;
}
}  // namespace

std::optional<std::size_t> Window::text_index_at(const ElementId& id, Point p) const {
  Bounds box;
  const FrameNode* n = text_node(*impl_, id, box);
  if (!n) return std::nullopt;
  // Text is painted from its box's rounded origin.
  return n->shaped.index_at({p.x - std::round(box.x), p.y - std::round(box.y)});
}

std::vector<Bounds> Window::text_range_bounds(const ElementId& id, std::size_t start,
                                              std::size_t end) const {
  Bounds box;
  const FrameNode* n = text_node(*impl_, id, box);
  if (!n) return {};
  auto rects = n->shaped.rects_for_range(start, end);
  // The rectangles are relative to the text's origin, so they are moved by the same rounded origin
  // that paint_node uses; otherwise they could sit a fraction off the glyphs.
  for (auto& r : rects) {
    r.x += std::round(box.x);
    r.y += std::round(box.y);
  }
  return rects;
}

}  // namespace tarv::ui

namespace tarv::ui {
void note_inline_view(Window& w, std::uint64_t entity) { w.impl().note_inline_view(entity); }
}  // namespace tarv::ui
