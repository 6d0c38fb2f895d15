// Building a window's frame: render the root, flatten the element tree into
// layout nodes, lay out, settle scroll state, prepaint.

#include <QAccessible>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "app_impl.hpp"
#include "tarv/ui/text.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

std::uint64_t mix_key(std::uint64_t parent, const ElementId& id, std::size_t child_index) {
  std::uint64_t h = parent * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  if (!id.empty()) {
    for (unsigned char c : id.name) h = (h ^ c) * 0x100000001B3ull;
    h ^= id.number ? std::uint64_t(*id.number) * 0xBF58476D1CE4E5B9ull + 1 : 0;
    h ^= 0x5BD1E995;
  } else {
    h ^= (child_index + 1) * 0x94D049BB133111EBull;
  }
  h ^= h >> 31;
  return h ? h : 1;
}

Element menu_bar(Window::Impl& w);

namespace {

Element tooltip_overlay(Window::Impl& w) {
  const Frame* prev = w.prev_frame.get();
  std::int32_t n = -1;
  if (prev && w.tooltip_key)
    for (std::size_t i = 0; i < prev->nodes.size(); ++i)
      if (prev->nodes[i].key == w.tooltip_key) n = std::int32_t(i);
  if (!w.tooltip_shown || n < 0 || !prev->nodes[std::size_t(n)].data->ex().tooltip)
    return div().hidden();
  float x = std::min(w.tooltip_at.x, std::max(0.f, w.size.width - 360));
  float y = w.tooltip_at.y + 18;
  if (y + 40 > w.size.height) y = std::max(0.f, w.tooltip_at.y - 40);
  const auto& ex = prev->nodes[std::size_t(n)].data->ex();
  auto placed = div().id("tooltip").absolute().left(px(x)).top(px(y));
  // A built tip brings its own box: a second one around it would double
  // its padding and show the window's colours at its edges.
  if (!ex.tooltip_text) return std::move(placed).child(ex.tooltip());
  return std::move(placed)
      .max_w(px(360))
      .p_x(px(8))
      .p_y(px(4))
      .bg(w.app.theme().tooltip)
      .text_color(w.app.theme().tooltip_text)
      .text_size(px(12))
      .rounded(6)
      .shadow(shadow_popover())
      .child(ex.tooltip());
}

}  // namespace

Element Window::Impl::wrap_root(Element user) {
  auto root = div().id("window-root").size_full().flex_col();
  if (!app.menus().empty()) root = std::move(root).child(menu_bar(*this));
  root = std::move(root).child(
      div().id("window-content").flex_1().min_h(px(0)).flex_col().child(std::move(user)));
  // Always present (hidden when unused), so frames keep one shape.
  root = std::move(root).child(prompt_overlay());
  root = std::move(root).child(menu_popups());
  root = std::move(root).child(tooltip_overlay(*this));
  if (drag && drag->preview)
    root = std::move(root).child(div()
                                     .id("drag-preview")
                                     .absolute()
                                     .left(px(drag->position.x - drag->grab.x))
                                     .top(px(drag->position.y - drag->grab.y))
                                     .child(drag->preview(self)));
  else
    root = std::move(root).child(div().id("drag-preview").hidden());
  return root;
}

void Window::Impl::flatten(Element& e, std::int32_t parent, std::uint64_t parent_key,
                           std::size_t child_index, const TextStyle& inherited, bool hidden) {
  if (e.data().kind == ElementKind::View)
    return flatten_view(e, parent, parent_key, child_index, inherited, hidden);
  auto owned = e.release();
  ElementData* d = owned.get();
  element_sink->push_back(std::move(owned));
  auto idx = std::int32_t(frame->nodes.size());
  FrameNode& fn = frame->nodes.emplace_back();
  fn.data = d;
  fn.parent = parent;
  fn.child_index = std::uint32_t(child_index);
  fn.key = mix_key(parent_key, d->id, child_index);
  fn.view = rendering_view ? rendering_view->entity : 0;
  fn.hidden = hidden || d->style.visibility == Visibility::Hidden;
  TextStyle ts = d->style.text;
  ts.inherit(inherited);
  fn.text = resolve_text(ts, rem);
  if (d->kind == ElementKind::Image) {
    // A box of known size decodes the image at that size, not its own.
    ImageSource src{d->ex().image_bytes ? std::string() : d->ex().svg, d->ex().image_bytes, 0, 0};
    const Style& st = d->style;
    std::string key = d->ex().svg;
    if (st.width.unit == Length::Unit::Px && st.height.unit == Length::Unit::Px) {
      qreal dpr = device_ratio();
      src.width = int(std::ceil(st.width.value * float(dpr)));
      src.height = int(std::ceil(st.height.value * float(dpr)));
      key += "@" + std::to_string(src.width) + "x" + std::to_string(src.height);
    }
    d->mut().image_key = key;
    auto entry = app.impl().image(key, &src);
    if (d->ex().image_hold) d->ex().image_hold->images.try_emplace(key, entry);
    if (entry->state == ImageEntry::State::Failed && d->ex().fallback)
      d->children.push_back(d->ex().fallback());
    if (entry->state == ImageEntry::State::Loading && d->ex().loading)
      d->children.push_back(d->ex().loading());
    fn.image_generation = entry->generation;
  }
  frame->layout.add(&d->style, parent);
  setup_layout_node(idx);
  // `fn` may move as children are appended: keep what they need.
  std::uint64_t key = fn.key;
  bool hide = fn.hidden;
  std::size_t k = 0;
  for (auto& c : d->children) flatten(c, idx, key, k++, ts, hide);
  frame->nodes[std::size_t(idx)].end = std::int32_t(frame->nodes.size());
}

// What layout needs of a node beyond its style: scroll offsets and the
// content measure of leaves.
void Window::Impl::setup_layout_node(std::int32_t idx) {
  const ElementData* d = frame->nodes[std::size_t(idx)].data;
  LayoutNode& ln = frame->layout.node(idx);
  if (d->style.overflow_x == Overflow::Scroll || d->style.overflow_y == Overflow::Scroll) {
    if (d->ex().scroll) {
      auto& st = d->ex().scroll->state();
      ln.scroll_offset = st.offset;
    } else if (auto it = scroll_offsets.find(frame->nodes[std::size_t(idx)].key);
               it != scroll_offsets.end()) {
      ln.scroll_offset = it->second;
    }
  }
  if (d->kind == ElementKind::Text) {
    TextSystem* ts_sys = &app.text_system();
    ln.measure = [this, idx, ts_sys](float max_w) -> Size {
      FrameNode& n = frame->nodes[std::size_t(idx)];
      const ResolvedText& t = n.text;
      bool nowrap = t.white_space == WhiteSpace::NoWrap;
      bool ellipsis = t.overflow == TextOverflow::Ellipsis;
      const auto& runs = n.data->ex().runs;
      // Most texts fit on one line: keep that layout and skip the cache.
      if (!n.unwrapped) n.unwrapped = ts_sys->wrap(n.data->text, t, runs, kUnbounded, 0, false);
      bool plain = n.data->text.find('\n') == std::string::npos || t.line_clamp == 0;
      if (plain && ((nowrap && !ellipsis) || n.unwrapped.width() <= max_w + 0.5f)) {
        n.shaped = n.unwrapped;
        return n.shaped.size();
      }
      // A truncating line is as wide as the room it gets, never wider.
      n.shaped = ts_sys->wrap(n.data->text, t, runs, nowrap && !ellipsis ? kUnbounded : max_w,
                              t.line_clamp, ellipsis);
      return n.shaped.size();
    };
    ln.first_baseline = [this, idx] {
      return frame->nodes[std::size_t(idx)].shaped.first_baseline();
    };
  } else if (d->kind == ElementKind::Image) {
    auto entry = app.impl().image(d->ex().image_key);
    // A fallback or loading child is laid out instead of the picture.
    const bool stands_in = (entry->state == ImageEntry::State::Failed && d->ex().fallback) ||
                           (entry->state == ImageEntry::State::Loading && d->ex().loading);
    if (!stands_in) {
      ln.measure = [entry](float max_w) -> Size {
        if (entry->state != ImageEntry::State::Ready) return {0, 0};
        float w = float(entry->image.width()), h = float(entry->image.height());
        if (std::isfinite(max_w) && w > max_w && w > 0) {  // contain, never enlarge
          h *= max_w / w;
          w = max_w;
        }
        return {w, h};
      };
    }
  } else if (d->kind == ElementKind::Svg) {
    ln.measure = [this, idx](float) -> Size {
      float s = frame->nodes[std::size_t(idx)].text.size;
      return {s, s};
    };
  }
}

void Window::Impl::flatten_view(Element& e, std::int32_t parent, std::uint64_t parent_key,
                                std::size_t child_index, const TextStyle& inherited, bool hidden) {
  // The view element holds the render closure, and through it the entity.
  flatten_view_source(e.release(), parent, parent_key, child_index, inherited, hidden);
}

void Window::Impl::flatten_view_source(std::unique_ptr<ElementData> source, std::int32_t parent,
                                       std::uint64_t parent_key, std::size_t child_index,
                                       const TextStyle& inherited, bool hidden) {
  std::uint64_t entity = source->ex().view_entity;
  std::uint64_t around = rendering_view ? rendering_view->entity : 0;
  // No reference into `views` is held across rendering: a render may
  // notify, and a global notification clears the map.
  std::shared_ptr<ViewCache> cache;
  if (auto it = views.find(entity); it != views.end()) cache = it->second;
  // The same view placed twice in one frame: the second renders afresh.
  bool twice = cache && cache->used_in == frame_serial;
  const std::uint64_t inputs = source->ex().view_inputs;
  const std::string& inputs_text = source->ex().view_inputs_text;
  if (cache && !twice && !cache->stale && cache->inputs == inputs &&
      cache->inputs_text == inputs_text && cache->hidden == hidden &&
      cache->inherited == inherited && materialize(*cache)) {
    cache->parent_view = around;
    // Nested views render again first: the kept ones are marked placed
    // with the nested lists they have now.
    place_cached(*cache, parent, parent_key, child_index);
    mark_placed(cache);
    replay_window_listeners(*cache);
    frame->views.push_back(cache);
    if (rendering_view) rendering_view->nested.push_back(cache);
    return;
  }
  auto fresh = std::make_shared<ViewCache>();
  fresh->entity = entity;
  fresh->parent_view = around;
  fresh->inputs = inputs;
  fresh->inputs_text = inputs_text;
  fresh->used_in = frame_serial;
  fresh->rendered_in = frame_serial;
  fresh->rendered_afresh_in = frame_serial;
  if (app.test_mode()) rendered_views.push_back(entity);
  fresh->inherited = inherited;
  fresh->hidden = hidden;
  ViewCache* outer_reading = reading_view;
  reading_view = fresh.get();
  Element rendered = source->ex().render_view(self);
  reading_view = outer_reading;
  fresh->owned.push_back(std::move(source));
  auto first = std::int32_t(frame->nodes.size());
  auto* outer_sink = element_sink;
  ViewCache* outer_view = rendering_view;
  element_sink = &fresh->owned;
  rendering_view = fresh.get();
  flatten(rendered, parent, parent_key, child_index, inherited, hidden);
  element_sink = outer_sink;
  rendering_view = outer_view;
  // Its nodes are copied when it is placed again, from this frame, by then
  // laid out and shaped; a view rendered every frame never pays for it.
  fresh->source = frame.get();
  fresh->source_serial = frame_serial;
  fresh->source_first = first;
  frame->nodes[std::size_t(first)].view_root = fresh.get();
  frame->layout.node(first).memo = &fresh->memo;
  frame->views.push_back(fresh);
  if (outer_view) outer_view->nested.push_back(fresh);
  if (!twice) views[entity] = std::move(fresh);
}

// A view placed again unrendered, and the views kept inside it, listen to
// the window as when they rendered; views rendered again in this frame
// registered theirs afresh.
void Window::Impl::replay_window_listeners(const ViewCache& c) {
  if (c.rendered_afresh_in == frame_serial) return;
  for (const auto& f : c.window_mouse_move) frame->window_mouse_move.push_back(f);
  for (const auto& f : c.window_mouse_up) frame->window_mouse_up.push_back(f);
  for (const auto& l : c.window_key_down) frame->window_key_down.push_back(l);
  for (const auto& n : c.nested) replay_window_listeners(*n);
}

// A placed view and the views kept inside it stay known, so their
// notifications reach them and the views around them.
void Window::Impl::mark_placed(const std::shared_ptr<ViewCache>& c) {
  c->used_in = frame_serial;
  for (const auto& n : c->nested) {
    auto& slot = views[n->entity];
    if (slot && slot != n && slot->used_in == frame_serial) continue;  // placed elsewhere too
    slot = n;
    n->parent_view = c->entity;
    mark_placed(n);
  }
}

// Puts a cached view's nodes into the frame under `parent`: keys follow
// the new place, layout and shaped text come along.
void Window::Impl::place_cached(ViewCache& c, std::int32_t parent, std::uint64_t parent_key,
                                std::size_t child_index) {
  const auto base = std::int32_t(frame->nodes.size());
  // Where each node of the cache lands; a nested view rendered again takes
  // a different number of nodes, so the ones after it move.
  std::vector<std::int32_t> at(c.nodes.size() + 1, -1);
  const bool splice = c.inner_stale;
  std::vector<bool> rendered(c.nodes.size(), false);  // roots of views rendered again
  // The views inside it that were marked are taken care of now: a view
  // notified while this frame renders marks them again, for the next one.
  std::vector<ViewCache*> changed_inside;
  if (splice) {
    c.inner_stale = false;
    for (std::size_t k = 1; k < c.nodes.size(); ++k)
      if (ViewCache* v = c.nodes[k].view_root; v && v->inner_stale) {
        v->inner_stale = false;
        changed_inside.push_back(v);
      }
  }
  for (std::size_t k = 0; k < c.nodes.size();) {
    const FrameNode& from = c.nodes[k];
    bool root = k == 0;
    at[k] = std::int32_t(frame->nodes.size());
    ViewCache* inner = root ? nullptr : from.view_root;
    if (splice && inner && inner->stale && !inner->owned.empty() && inner->owned.front()) {
      const std::int32_t p = at[std::size_t(from.parent)];
      render_nested_again(c, *inner, p, frame->nodes[std::size_t(p)].key, from.child_index);
      rendered[k] = true;
      k = std::size_t(from.end);
      continue;
    }
    FrameNode& fn = frame->nodes.emplace_back(from);
    fn.parent = root ? parent : at[std::size_t(from.parent)];
    if (root) fn.child_index = std::uint32_t(child_index);
    std::uint64_t pk = root ? parent_key : frame->nodes[std::size_t(fn.parent)].key;
    fn.key = mix_key(pk, fn.data->id, fn.child_index);
    auto idx = frame->layout.add(&fn.data->style, fn.parent);
    setup_layout_node(idx);
    if (fn.view_root) frame->layout.node(idx).memo = &fn.view_root->memo;
    ++k;
  }
  at[c.nodes.size()] = std::int32_t(frame->nodes.size());
  // Ends: copied nodes end where the node after their last one landed.
  for (std::size_t k = 0; k < c.nodes.size(); ++k) {
    if (at[k] < 0 || rendered[k]) continue;
    frame->nodes[std::size_t(at[k])].end = at[std::size_t(c.nodes[k].end)];
  }
  if (!splice) return;
  // Its nodes changed inside: they are taken from this frame next time, its
  // layout is worked out afresh and its old picture is no good; the same
  // for the views between it and the ones that rendered again.
  auto renew = [&](ViewCache& v, std::int32_t first) {
    v.memo.clear();
    v.layer = QImage();
    v.layerable.reset();
    v.rendered_in = frame_serial;
    v.nodes.clear();
    v.source = frame.get();
    v.source_serial = frame_serial;
    v.source_first = first;
  };
  for (ViewCache* v : changed_inside)
    for (std::size_t k = 1; k < rendered.size(); ++k)
      if (at[k] >= 0 && !rendered[k] && frame->nodes[std::size_t(at[k])].view_root == v)
        renew(*v, at[k]);
  renew(c, base);
}

namespace {
// The cache whose nested list holds `target`, searched from `root` down.
ViewCache* owner_of(ViewCache& root, const ViewCache* target) {
  for (const auto& n : root.nested) {
    if (n.get() == target) return &root;
    if (ViewCache* found = owner_of(*n, target)) return found;
  }
  return nullptr;
}
}  // namespace

void Window::Impl::render_nested_again(ViewCache& outer, ViewCache& old, std::int32_t parent,
                                       std::uint64_t parent_key, std::size_t child_index) {
  // The view element (its render closure) moves to the new cache; the old
  // cache lives on with this frame for the previous frame's sake.
  ViewCache* owner = owner_of(outer, &old);
  if (!owner) owner = &outer;
  for (auto& n : owner->nested)
    if (n.get() == &old) frame->replaced.push_back(n);
  std::erase_if(owner->nested, [&](const auto& n) { return n.get() == &old; });
  if (auto it = views.find(old.entity); it != views.end() && it->second.get() == &old) {
    frame->replaced.push_back(it->second);
    views.erase(it);
  }
  std::unique_ptr<ElementData> source = std::move(old.owned.front());
  ViewCache* outer_view = rendering_view;
  rendering_view = owner;
  flatten_view_source(std::move(source), parent, parent_key, child_index, old.inherited,
                      old.hidden);
  rendering_view = outer_view;
}

// Copies a view's nodes from the frame that rendered it (the previous
// one), with the views nested in it. False when that frame is gone.
bool Window::Impl::materialize(ViewCache& c) {
  if (!c.nodes.empty()) return true;
  if (!prev_frame || c.source != prev_frame.get() || c.source_serial != prev_frame->serial)
    return false;
  const auto& src = prev_frame->nodes;
  auto first = c.source_first;
  c.nodes.assign(src.begin() + first, src.begin() + src[std::size_t(first)].end);
  for (std::size_t k = 0; k < c.nodes.size(); ++k) {
    FrameNode& n = c.nodes[k];
    n.parent = k == 0 ? -1 : n.parent - first;
    n.end -= first;
  }
  c.source = nullptr;
  for (const auto& n : c.nested) materialize(*n);
  return true;
}

void Window::Impl::view_notified(std::uint64_t entity) {
  if (entity == 0) return invalidate_views();
  // Cached views that drew this entity's view inline show what it changed:
  // they render again too (after it is marked, so a loop ends).
  std::vector<std::uint64_t> holders;
  for (const auto& [held, vc] : views)
    if (held != entity && std::ranges::find(vc->inline_views, entity) != vc->inline_views.end())
      holders.push_back(held);
  mark_view_stale(entity);
  for (auto h : holders)
    if (auto it = views.find(h); it != views.end() && !it->second->stale) view_notified(h);
}

void Window::Impl::mark_view_stale(std::uint64_t entity) {
  // The views around a notified view keep their elements; the notified
  // one renders again in its place among them.
  auto it = views.find(entity);
  if (it == views.end() || it->second->stale) return;
  it->second->stale = true;
  entity = it->second->parent_view;
  for (int guard = 0; entity && guard < 1000; ++guard) {
    it = views.find(entity);
    if (it == views.end() || it->second->stale || it->second->inner_stale) return;
    it->second->inner_stale = true;
    entity = it->second->parent_view;
  }
}

void Window::Impl::build_frame() {
  ++app.impl().image_tick;
  // The previous frame stays alive while the next is built: its elements
  // supply tooltips and menu positions, and listeners may still run.
  building = true;
  prev_frame = std::move(frame);
  frame = std::make_unique<Frame>();
  frame->serial = ++frame_serial;
  // Focus and activation are not among them: they reach views through
  // focus styles, and views that read them render again on their own.
  ViewInputs inputs{size, rem, int(app.appearance())};
  if (!(inputs == view_inputs)) invalidate_views();
  view_inputs = inputs;
  element_sink = &frame->owned;
  rendering_view = nullptr;
  std::size_t hint = prev_frame ? prev_frame->nodes.size() : 64;
  frame->nodes.reserve(hint);
  frame->layout.reserve(hint);
  frame->owned.reserve(hint);
  Element user = root(self);
  Element tree = wrap_root(std::move(user));
  TextStyle base;
  // Light windows keep black as the default text, as views were drawn with.
  base.color = app.theme().dark ? app.theme().text : black();
  base.size = px(rem);
  flatten(tree, -1, 0, 0, base, false);
  element_sink = nullptr;
  // Views no longer placed are forgotten.
  for (auto it = views.begin(); it != views.end();)
    it = it->second->used_in == frame_serial ? std::next(it) : views.erase(it);
  // The window chrome's parts are children of the root.
  for (auto c = frame->layout.node(0).first_child; c >= 0; c = frame->layout.node(c).next_sibling) {
    const ElementId& id = frame->nodes[std::size_t(c)].data->id;
    if (id == ElementId("window-content")) frame->user_root = frame->layout.node(c).first_child;
    if (id == ElementId("drag-preview")) frame->drag_preview = c;
  }
  frame->layout.compute(size, rem);
  place_anchored();
  after_layout();
  update_hover();
  mark_scrollbars();
  mark_focus_within();
  prepaint();
  compute_extents();
  compute_damage();
  note_unpainted();
  track_canvas_pictures();
  app.text_system().end_frame();
  prev_frame.reset();
  if (app.impl().images_over_bound) app.impl().evict_images();
  forget_gone_accessibles();
  update_input_method();
  dirty = false;
  building = false;
  app.impl().stage("window.frame");
  // A view notified while this frame was built (after it had rendered, or
  // by what it rendered) is marked for the next frame: that frame is asked
  // for now, or the window would show it only after something unrelated.
  if (std::exchange(asked_while_building, false)) refresh();
  auto callbacks = std::move(next_frame);
  next_frame.clear();
  for (auto& cb : callbacks) cb(self);
}

void Window::Impl::note_unpainted() {
  if (app.test_mode()) return;
  // Many small boxes cost more to mark and paint one by one than their
  // bounding box does: past a few, they become one.
  unpainted.insert(unpainted.end(), frame->damage_rects.begin(), frame->damage_rects.end());
  if (unpainted.size() <= 16) return;
  Bounds all = unpainted.front();
  for (const Bounds& r : unpainted) all = all.unite(r);
  unpainted.assign(1, all);
}

// Popovers: put the chosen corner on the anchor point, then move the box
// (and everything in it) back inside the window.
// Accessibility interfaces of elements no longer shown are let go now and
// then, so a long-lived window does not collect them.
void Window::Impl::forget_gone_accessibles() {
  if (accessible_ids.size() < 64 || frame_serial % 32 != 0) return;
  std::unordered_set<std::uint64_t> shown;
  shown.reserve(frame->nodes.size());
  for (const auto& n : frame->nodes) shown.insert(n.key);
  for (auto it = accessible_ids.begin(); it != accessible_ids.end();) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    QAccessible::deleteAccessibleInterface(it->second);
    it = accessible_ids.erase(it);
  }
}

void Window::Impl::place_anchored() {
  frame->anchored.clear();
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const auto& a = frame->nodes[i].data->ex().anchor;
    if (!a) continue;
    frame->anchored.push_back(std::int32_t(i));
    Bounds b = frame->layout.node(std::int32_t(i)).bounds;
    const auto [pt, corner, margin] = *a;
    float x = corner == Anchor::TopLeft || corner == Anchor::BottomLeft ? pt.x : pt.x - b.width;
    float y = corner == Anchor::TopLeft || corner == Anchor::TopRight ? pt.y : pt.y - b.height;
    // The far edge first: an element larger than the window keeps its top left.
    x = std::max(margin, std::min(x, size.width - margin - b.width));
    y = std::max(margin, std::min(y, size.height - margin - b.height));
    float dx = x - b.x, dy = y - b.y;
    for (auto k = std::int32_t(i); k < frame->nodes[i].end; ++k) {
      Bounds& kb = frame->layout.node(k).bounds;
      kb.x += dx;
      kb.y += dy;
    }
  }
}

void Window::Impl::after_layout() {
  auto& nodes = frame->nodes;
  bool relayout = false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    FrameNode& n = nodes[i];
    const LayoutNode& ln = frame->layout.node(std::int32_t(i));
    Bounds parent_clip =
        n.parent >= 0 ? nodes[std::size_t(n.parent)].clip : Bounds{0, 0, size.width, size.height};
    n.clip = parent_clip;
    const Style& s = n.data->style;
    bool scrolls = s.overflow_x == Overflow::Scroll || s.overflow_y == Overflow::Scroll;
    if (!scrolls) continue;
    Bounds inner = ln.bounds;
    std::vector<Bounds> kids;
    for (auto c = ln.first_child; c >= 0; c = frame->layout.node(c).next_sibling)
      kids.push_back(frame->layout.node(c).bounds);
    if (n.data->ex().scroll) {
      auto& st = n.data->ex().scroll->state();
      st.offset = ln.scroll_offset;
      st.max = ln.max_scroll;
      st.bounds = ln.bounds;
      st.children = kids;
      if (st.pending_bottom) {
        st.pending_bottom = false;
        st.offset.y = -ln.max_scroll.height;
        relayout = true;
      }
      if (st.pending_item && *st.pending_item < kids.size()) {
        Bounds kb = kids[*st.pending_item];
        st.pending_item.reset();
        // The child is shown clear of the element's padding (a strip's
        // end that a fade covers), as far as the content allows.
        const auto pad = [](const Length& l) { return l.unit == Length::Unit::Px ? l.value : 0.f; };
        kb.x -= pad(s.padding.left);
        kb.width += pad(s.padding.left) + pad(s.padding.right);
        kb.y -= pad(s.padding.top);
        kb.height += pad(s.padding.top) + pad(s.padding.bottom);
        Point off = st.offset;
        if (kb.y < inner.y)
          off.y += inner.y - kb.y;
        else if (kb.bottom() > inner.bottom())
          off.y -= kb.bottom() - inner.bottom();
        if (kb.x < inner.x)
          off.x += inner.x - kb.x;
        else if (kb.right() > inner.right())
          off.x -= kb.right() - inner.right();
        if (!(off == st.offset)) {
          st.offset = off;
          relayout = true;
        }
      }
    } else {
      scroll_offsets[n.key] = ln.scroll_offset;
    }
  }
  // Clips: a clipping element limits what its descendants show.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    FrameNode& n = nodes[i];
    if (n.parent < 0) continue;
    const FrameNode& p = nodes[std::size_t(n.parent)];
    const Style& ps = p.data->style;
    Bounds clip = p.clip;
    if (n.data->ex().anchor) {
      n.clip = {0, 0, size.width, size.height};
      continue;
    }
    if (ps.overflow_x != Overflow::Visible || ps.overflow_y != Overflow::Visible) {
      const Bounds& pb = frame->layout.node(n.parent).bounds;
      Bounds pad{pb.x + ps.border_widths.left, pb.y + ps.border_widths.top,
                 pb.width - ps.border_widths.left - ps.border_widths.right,
                 pb.height - ps.border_widths.top - ps.border_widths.bottom};
      if (ps.overflow_x == Overflow::Visible) {
        pad.x = clip.x;
        pad.width = clip.width;
      }
      if (ps.overflow_y == Overflow::Visible) {
        pad.y = clip.y;
        pad.height = clip.height;
      }
      clip = clip.intersect(pad);
    }
    n.clip = clip;
  }
  if (relayout) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto* sc = nodes[i].data->ex().scroll ? &*nodes[i].data->ex().scroll : nullptr;
      if (sc) frame->layout.node(std::int32_t(i)).scroll_offset = sc->state().offset;
    }
    frame->layout.compute(size, rem);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto* sc = nodes[i].data->ex().scroll ? &*nodes[i].data->ex().scroll : nullptr;
      if (!sc) continue;
      const LayoutNode& ln = frame->layout.node(std::int32_t(i));
      auto& st = sc->state();
      st.offset = ln.scroll_offset;
      st.max = ln.max_scroll;
      st.bounds = ln.bounds;
      st.children.clear();
      for (auto c = ln.first_child; c >= 0; c = frame->layout.node(c).next_sibling)
        st.children.push_back(frame->layout.node(c).bounds);
    }
    after_layout();
  }
}

// What each subtree may paint over, so painting a small damage skips
// whole subtrees. Canvases paint where they like; shadows and state
// styles (a hover may add a shadow) reach past the box.
void Window::Impl::mark_focus_within() {
  // Nodes placed from a cached view come with the flag of their old frame.
  for (auto& n : frame->nodes) n.focus_within = false;
  if (!focused) return;
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const auto& f = frame->nodes[i].data->ex().focus;
    if (!f || f->id() != focused) continue;
    for (auto p = std::int32_t(i); p >= 0; p = frame->nodes[std::size_t(p)].parent)
      frame->nodes[std::size_t(p)].focus_within = true;
    return;
  }
}

void Window::Impl::mark_scrollbars() {
  double now = app.clock().now_ms();
  double next = 0;
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    FrameNode& n = frame->nodes[i];
    const Style& s = n.data->style;
    n.scrollbar = false;  // a cached view's node comes with its old frame's
    if (s.overflow_x != Overflow::Scroll && s.overflow_y != Overflow::Scroll) continue;
    if (n.data->ex().own_scrollbar) continue;
    const LayoutNode& ln = frame->layout.node(std::int32_t(i));
    if (ln.max_scroll.height <= 0 && ln.max_scroll.width <= 0) continue;
    bool recent = false;
    if (auto it = scrollbar_until.find(n.key); it != scrollbar_until.end()) {
      recent = it->second > now;
      if (recent) next = next == 0 ? it->second : std::min(next, it->second);
    }
    n.scrollbar = recent || in_chain(hover_chain, n.key);
  }
  std::erase_if(scrollbar_until, [&](const auto& kv) { return kv.second <= now; });
  // Hide them when the moment is over.
  if (next > 0)
    scrollbar_timer =
        Timer(app.executor(), Millis(std::int64_t(next - now) + 1), [this] { refresh(); });
}

void Window::Impl::compute_extents() {
  auto& nodes = frame->nodes;
  const Bounds anywhere{-1e9f, -1e9f, 2e9f, 2e9f};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    FrameNode& n = nodes[i];
    const ElementData& d = *n.data;
    Bounds b = frame->layout.node(std::int32_t(i)).bounds;
    // Text may run past a box too narrow for it.
    if (d.kind == ElementKind::Text && n.shaped)
      b = {b.x, b.y, std::max(b.width, n.shaped.width()),
           std::max(b.height, n.shaped.size().height)};
    float reach = 0;
    for (const auto& sh : d.style.shadows)
      reach = std::max(reach,
                       std::abs(sh.offset.x) + std::abs(sh.offset.y) + sh.spread + 2 * sh.blur + 2);
    if (d.state_styled() || d.ex().focus_visible || d.ex().tab_stop || d.ex().focused_style ||
        d.ex().focus_within_style)
      reach = std::max(reach, 64.f);
    // A keyed canvas shows its picture, which is clipped to its box (placed
    // on whole device pixels: a pixel around it); any other canvas may
    // paint anywhere.
    if (d.kind == ElementKind::Canvas)
      n.extent = d.ex().paint_key ? Bounds{b.x - 1, b.y - 1, b.width + 2, b.height + 2} : anywhere;
    else
      n.extent = Bounds{b.x - reach, b.y - reach, b.width + 2 * reach, b.height + 2 * reach};
  }
  for (auto i = std::int32_t(nodes.size()) - 1; i > 0; --i) {
    FrameNode& n = nodes[std::size_t(i)];
    if (n.extent.empty()) continue;
    Bounds& pe = nodes[std::size_t(n.parent)].extent;
    pe = pe.empty() ? n.extent : pe.unite(n.extent);
  }
}

void Window::Impl::prepaint() {
  auto& nodes = frame->nodes;
  std::vector<std::pair<int, std::int32_t>> stops;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    FrameNode& n = nodes[i];
    ElementData* d = n.data;
    const LayoutNode& ln = frame->layout.node(std::int32_t(i));
    if (d->style.display == BoxDisplay::None) {
      i = std::size_t(n.end) - 1;  // skip the subtree
      continue;
    }
    if (d->kind == ElementKind::Text) {
      const ResolvedText& t = n.text;
      bool nowrap = t.white_space == WhiteSpace::NoWrap;
      bool ellipsis = t.overflow == TextOverflow::Ellipsis;
      float width = nowrap && !ellipsis ? kUnbounded : ln.bounds.width;
      bool plain = d->text.find('\n') == std::string::npos || t.line_clamp == 0;
      if (n.unwrapped && plain && (!std::isfinite(width) || n.unwrapped.width() <= width + 0.5f))
        n.shaped = n.unwrapped;
      else
        n.shaped = app.text_system().wrap(d->text, t, d->ex().runs, width, t.line_clamp, ellipsis);
    }
    if (d->ex().focus && d->ex().tab_stop && !n.hidden)
      stops.emplace_back(d->ex().tab_index, std::int32_t(i));
    if (d->ex().on_layout) d->ex().on_layout(ln.bounds, self);
    if (d->ex().prepaint) {
      frame->prepainting = n.key;
      d->ex().prepaint(ln.bounds, self);
    }
  }
  std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
  frame->tab_stops.clear();
  for (auto& s : stops) frame->tab_stops.push_back(s.second);
}

}  // namespace tarv::ui

namespace tarv::ui {

namespace {

bool holds(const std::vector<std::uint64_t>& chain, std::uint64_t key) {
  return std::find(chain.begin(), chain.end(), key) != chain.end();
}

// The key of the nearest node from `i` up that names hover group `group`;
// 0 when none does.
std::uint64_t group_key(const Frame& f, std::int32_t i, const std::string& group) {
  for (; i >= 0; i = f.nodes[std::size_t(i)].parent)
    if (f.nodes[std::size_t(i)].data->ex().group == group) return f.nodes[std::size_t(i)].key;
  return 0;
}

}  // namespace

// Whether a state-styled node's hover, press or group hover differs from
// how the previous frame painted it: a move of the pointer restyles the
// elements it leaves and enters, not every hover-styled element in the
// window (a drop target the size of a pane is no small repaint).
bool Window::Impl::state_style_changed(const Frame& prev, std::size_t i, std::size_t j) const {
  const ElementData& d = *frame->nodes[i].data;
  const std::uint64_t a = frame->nodes[i].key;
  const std::uint64_t b = prev.nodes[j].key;
  if (d.ex().drag_over && (frame->drop_target == a) != (prev.drop_target == b)) return true;
  for (const auto& [type, f] : d.ex().drag_over_typed)
    if ((frame->drag_type == type && frame->drag_target == a) !=
        (prev.drag_type == type && prev.drag_target == b))
      return true;
  const bool now = holds(frame->hover_chain, a);
  const bool before = holds(prev.hover_chain, b);
  if (d.ex().hover && now != before) return true;
  if (d.ex().active && (frame->pressed && now && holds(frame->pressed_chain, a)) !=
                           (prev.pressed && before && holds(prev.pressed_chain, b)))
    return true;
  for (const auto& g : d.ex().group_hover) {
    const auto ga = group_key(*frame, std::int32_t(i), g.group);
    const auto gb = group_key(prev, std::int32_t(j), g.group);
    if ((ga && holds(frame->hover_chain, ga)) != (gb && holds(prev.hover_chain, gb))) return true;
  }
  return false;
}

// Whether node i paints differently from node i of the previous frame
// (the same element in the same place). An element kept by a cached view
// is the same data: only its place, text and state styles can differ.
bool Window::Impl::paints_differently(const Frame& prev, std::size_t i, std::size_t j) const {
  const FrameNode& a = frame->nodes[i];
  const FrameNode& b = prev.nodes[j];
  const ElementData& d = *a.data;
  const bool moved =
      !(frame->layout.node(std::int32_t(i)).bounds == prev.layout.node(std::int32_t(j)).bounds);
  if (d.kind == ElementKind::Canvas) {
    // A canvas that only measures its box (no paint callback) paints
    // nothing, wherever it is: it must not repaint what lies under it.
    if (!d.ex().paint && b.data->kind == ElementKind::Canvas && !b.data->ex().paint) return false;
    // The same element (a cached view placed again) or the same key paints
    // the same; anything else may paint anything.
    if (moved || !(a.clip == b.clip)) return true;
    if (a.data == b.data) return false;
    const auto& k = d.ex().paint_key;
    return !k || !b.data->ex().paint_key || *k != *b.data->ex().paint_key;
  }
  if (d.kind == ElementKind::Image &&
      (a.image_generation != b.image_generation || d.ex().image_key != b.data->ex().image_key))
    return true;
  bool stateful = d.state_styled();
  if (stateful && frame->hover_epoch != prev.hover_epoch && state_style_changed(prev, i, j))
    return true;
  if ((d.ex().focused_style || d.ex().focus_within_style) && a.focus_within != b.focus_within)
    return true;
  // A focus style or ring changes only on the elements focus leaves and reaches.
  if ((d.ex().focus_visible || d.ex().tab_stop) && d.ex().focus &&
      (frame->focused != prev.focused || frame->focus_visible != prev.focus_visible)) {
    auto f = d.ex().focus->id();
    if (f && (f == frame->focused || f == prev.focused)) return true;
  }
  if (moved) return true;
  if (a.shaped.impl() != b.shaped.impl() || !(a.text.color == b.text.color)) return true;
  if (a.data == b.data) return false;
  const ElementData& e = *b.data;
  const Style& s = d.style;
  const Style& t = e.style;
  return d.kind != e.kind || !(s.background == t.background) ||
         !(s.border_color == t.border_color) || !(s.border_widths == t.border_widths) ||
         !(s.radius == t.radius) || s.opacity != t.opacity || s.visibility != t.visibility ||
         s.display != t.display || !(s.shadows == t.shadows) ||
         (d.kind == ElementKind::Svg && d.ex().svg != e.ex().svg);
}

// Damage: the union of the boxes of nodes whose painting changed. Frames
// compare node by node from both ends; the nodes left between (put in,
// taken out or replaced) damage what they paint over, before and now.
void Window::Impl::compute_damage() {
  auto& nodes = frame->nodes;
  frame->hover_epoch = hover_epoch;
  frame->hover_chain = hover_chain;
  frame->pressed_chain = pressed_chain;
  frame->pressed = pressed_button.has_value();
  frame->drop_target = drop_target;
  frame->drag_type = drag ? std::optional(drag->type) : std::nullopt;
  frame->drag_target = drag_target;
  frame->focus_epoch = focus_epoch;
  frame->focused = focused;
  frame->focus_visible = focus_visible;
  Bounds full{0, 0, size.width, size.height};
  const Frame* prev = prev_frame.get();
  frame->damage_rects.clear();
  if (!prev) {
    frame->damage = full;
    frame->damage_rects.push_back(full);
    return;
  }
  // The nodes that match from the start and from the end are compared with
  // their counterparts; what lies between them (a popover opened, closed
  // or replaced) damages what it painted over and what it paints over now.
  const std::size_t now_count = nodes.size(), before_count = prev->nodes.size();
  const std::size_t common = std::min(now_count, before_count);
  std::size_t head = 0, tail = 0;
  while (head < common && nodes[head].key == prev->nodes[head].key) ++head;
  while (tail < common - head &&
         nodes[now_count - 1 - tail].key == prev->nodes[before_count - 1 - tail].key)
    ++tail;
  auto add = [&](Bounds r) {
    r = r.intersect(full);
    if (r.empty()) return;
    // Two boxes become one only where that paints little more than both:
    // a list's thin scrollbar strip beside a popover must not make their
    // bounding box the frame's painting. Boxes that stay apart may
    // overlap; the overlap is painted twice, to the same pixels.
    const auto area = [](Bounds x) { return x.width * x.height; };
    for (auto& d : frame->damage_rects)
      if (d.intersects(r) && area(d.unite(r)) <= 1.25f * (area(d) + area(r))) {
        d = d.unite(r);
        return;
      }
    frame->damage_rects.push_back(r);
  };
  Bounds damage;
  // Each visible node of the runs damages the box it paints itself (an
  // empty full-window layer that only takes presses paints nothing).
  const auto run_damage = [&](const Frame& f, std::size_t k) {
    const FrameNode& n = f.nodes[k];
    const ElementData& d = *n.data;
    const Style& st = d.style;
    const auto& w = st.border_widths;
    const bool paints = d.kind != ElementKind::Div || !st.background.transparent() || w.top > 0 ||
                        w.right > 0 || w.bottom > 0 || w.left > 0 || !st.shadows.empty() ||
                        d.ex().tab_stop || d.state_styled();
    if (n.hidden || !paints) return;
    const float m = st.shadows.empty() ? (d.ex().tab_stop ? 8.f : 1.f) : 32.f;
    const Bounds b = f.layout.node(std::int32_t(k)).bounds;
    const Bounds e = Bounds{b.x - m, b.y - m, b.width + 2 * m, b.height + 2 * m}.intersect(n.clip);
    damage = damage.unite(e);
    add(e);
  };
  for (std::size_t k = head; k < now_count - tail; ++k) run_damage(*frame, k);
  for (std::size_t k = head; k < before_count - tail; ++k) run_damage(*prev, k);
  auto compare = [&](std::size_t i, std::size_t j) -> bool {
    const FrameNode& a = nodes[i];
    const FrameNode& b = prev->nodes[j];
    if (a.key != b.key) {
      frame->damage = full;
      frame->damage_rects.assign(1, full);
      return false;
    }
    // Overlay scrollbars: only their strips along the edges.
    if (a.scrollbar || b.scrollbar) {
      const LayoutNode& la = frame->layout.node(std::int32_t(i));
      const LayoutNode& lb = prev->layout.node(std::int32_t(j));
      if (a.scrollbar != b.scrollbar || !(la.scroll_offset == lb.scroll_offset) ||
          !(la.bounds == lb.bounds) || !(la.max_scroll == lb.max_scroll)) {
        for (const Bounds& bb : {la.bounds, lb.bounds}) {
          add(Bounds{bb.right() - 10, bb.y, 10, bb.height}.intersect(a.clip));
          add(Bounds{bb.x, bb.bottom() - 10, bb.width, 10}.intersect(a.clip));
          damage = damage.unite(Bounds{bb.right() - 10, bb.y, 10, bb.height}.intersect(a.clip))
                       .unite(Bounds{bb.x, bb.bottom() - 10, bb.width, 10}.intersect(a.clip));
        }
      }
    }
    if (!paints_differently(*prev, i, j)) return true;
    // Shadows and anything drawn outside the box: grow a little.
    auto grow = [](Bounds x, float m) {
      return Bounds{x.x - m, x.y - m, x.width + 2 * m, x.height + 2 * m};
    };
    // A keyed canvas that says where it changed damages only there.
    if (a.data->kind == ElementKind::Canvas && a.data->ex().dirty_rects &&
        !a.data->ex().dirty_rects->empty() && b.data->kind == ElementKind::Canvas &&
        b.data->ex().paint_key && a.data->ex().paint_key &&
        frame->layout.node(std::int32_t(i)).bounds == prev->layout.node(std::int32_t(j)).bounds) {
      Bounds cb = frame->layout.node(std::int32_t(i)).bounds;
      for (const Bounds& r : *a.data->ex().dirty_rects) {
        Bounds wr =
            Bounds{cb.x + r.x, cb.y + r.y, r.width, r.height}.intersect(cb).intersect(a.clip);
        // Whole device pixels: a band's antialiased edge must not be cut.
        wr = Bounds{std::floor(wr.x), std::floor(wr.y), std::ceil(wr.right()) - std::floor(wr.x),
                    std::ceil(wr.bottom()) - std::floor(wr.y)};
        if (wr.empty()) continue;
        damage = damage.unite(wr);
        add(wr);
      }
      return true;
    }
    float margin = a.data->style.shadows.empty() && b.data->style.shadows.empty() ? 1.f : 32.f;
    if (a.data->ex().tab_stop) margin = std::max(margin, 8.f);  // the focus ring
    Bounds now = grow(frame->layout.node(std::int32_t(i)).bounds.intersect(a.clip), margin);
    Bounds before = grow(prev->layout.node(std::int32_t(j)).bounds.intersect(b.clip), margin);
    damage = damage.unite(now).unite(before);
    add(now);
    add(before);
    return true;
  };
  for (std::size_t i = 0; i < head; ++i)
    if (!compare(i, i)) return;
  for (std::size_t k = 0; k < tail; ++k)
    if (!compare(now_count - tail + k, before_count - tail + k)) return;
  frame->damage = damage.intersect(full);
  if (frame->damage_rects.size() > 8) frame->damage_rects.assign(1, frame->damage);
}

}  // namespace tarv::ui
