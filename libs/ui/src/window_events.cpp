// Hit testing and event dispatch of a window.

#include <algorithm>
#include <cmath>

#include "app_impl.hpp"
#include "surface.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

namespace {
// A press repeats the previous one when it comes under 500 ms later and lies within 4 px on each
// axis, so the slop is a square around the last press.
constexpr double kDoubleClickMs = 500;
constexpr float kDoubleClickSlop = 4;
// Wheel deltas that are not precise count lines: a delta of -3 becomes -60 px.
constexpr float kLinePixels = 20;
constexpr float kDragThreshold = 4;
}  // namespace

// Walks the nodes from the last index down. A subtree occupies the indices from its root up to
// end, so children are met before their parent and the innermost hit wins. A point must lie in
// both the bounds and the clip; -1 means no frame or no hit.
std::int32_t Window::Impl::hit_test(Point p) const {
  if (!frame) return -1;
  const auto& nodes = frame->nodes;
  // Popovers are on top: their subtrees are tried first, the last one first.
  for (auto a = frame->anchored.rbegin(); a != frame->anchored.rend(); ++a) {
    // end is one past the subtree's last node: a popover at 10 with end 14 is tried as 13, 12, 11,
    // 10.
    for (auto i = nodes[std::size_t(*a)].end - 1; i >= *a; --i) {
      const FrameNode& n = nodes[std::size_t(i)];
      if (!n.data->interactive()) continue;
      const Bounds& b = frame->layout.node(i).bounds;
      if (b.contains(p) && n.clip.contains(p)) return i;
    }
  }
  // The drag preview follows the pointer and is never under it.
  std::int32_t skip_from = frame->drag_preview, skip_to = -1;
  // Without a preview both limits are -1, and no index satisfies i >= -1 and i < -1, so nothing is
  // skipped.
  if (skip_from >= 0) skip_to = nodes[std::size_t(skip_from)].end;
  for (auto i = std::int32_t(nodes.size()) - 1; i >= 0; --i) {
    if (i >= skip_from && i < skip_to) continue;
    const FrameNode& n = nodes[std::size_t(i)];
    if (!n.data->interactive()) continue;
    const Bounds& b = frame->layout.node(i).bounds;
    if (!b.contains(p) || !n.clip.contains(p)) continue;
    // Inside a display:none subtree nothing was laid out; bounds are empty.
    return i;
  }
  return -1;
}

// Node indices from the hit element out to the root, innermost first; empty when nothing is hit.
// Bubbling walks it forward, capture backward. Indices belong to the current frame, so what must
// outlast it is kept as keys.
std::vector<std::int32_t> Window::Impl::chain_at(Point p) const {
  std::vector<std::int32_t> chain;
  for (auto i = hit_test(p); i >= 0; i = frame->nodes[std::size_t(i)].parent) chain.push_back(i);
  return chain;
}

// Key 0 stands for no element throughout, so it is refused before the search. A key whose element
// is gone from the current frame also gives -1.
std::int32_t Window::Impl::node_by_key(std::uint64_t key) const {
  if (!frame || !key) return -1;
  for (std::size_t i = 0; i < frame->nodes.size(); ++i)
    if (frame->nodes[i].key == key) return std::int32_t(i);
  return -1;
}

// Also -1 when a handle is focused but no element of this frame tracks it; focus_path() then falls
// back to the root view.
std::int32_t Window::Impl::focused_node() const {
  if (!frame || !focused) return -1;
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const auto& f = frame->nodes[i].data->ex().focus;
    if (f && f->id() == focused) return std::int32_t(i);
  }
  return -1;
}

std::vector<std::int32_t> Window::Impl::focus_path() const {
  std::vector<std::int32_t> path;
  if (!frame || frame->nodes.empty()) return path;
  // Without focus, keys go to the root view.
  auto i = focused_node();
  // A negative user_root becomes node 0, so with any nodes at all the path has at least one entry.
  if (i < 0) i = std::max(0, frame->user_root);
  for (; i >= 0; i = frame->nodes[std::size_t(i)].parent) path.push_back(i);
  return path;
}

bool Window::Impl::in_chain(const std::vector<std::uint64_t>& chain, std::uint64_t key) const {
  return std::find(chain.begin(), chain.end(), key) != chain.end();
}

void Window::Impl::refresh() {
  if (building) asked_while_building = true;
  dirty = true;
  app.impl().request_frame(self);
}

// Compares the keys under the pointer with those of the last call. With the pointer outside, the
// new list stays empty and whatever was hovered is left. The caller must have checked that there
// is a frame, since the code below reads it.
void Window::Impl::update_hover() {
  std::vector<std::uint64_t> keys;
  if (mouse_inside)
    for (auto i : chain_at(mouse)) keys.push_back(frame->nodes[std::size_t(i)].key);
  bool changed = keys != hover_chain;
  if (changed) {
    // Enter and leave listeners, leaving first; the old chain's elements are
    // found in this frame (one gone since hears nothing).
    std::vector<std::function<void(Window&)>> calls;
    // Going from chain {c, b, a} to {d, b, a}, c hears leave and d hears enter, while b and a hear
    // nothing. The listeners are collected before the first one runs, so the search through the
    // frame is over by then.
    for (auto key : hover_chain)
      if (std::find(keys.begin(), keys.end(), key) == keys.end())
        if (auto n = node_by_key(key);
            n >= 0 && frame->nodes[std::size_t(n)].data->ex().mouse_leave)
          calls.push_back(frame->nodes[std::size_t(n)].data->ex().mouse_leave);
    for (auto key : keys)
      if (std::find(hover_chain.begin(), hover_chain.end(), key) == hover_chain.end())
        if (auto n = node_by_key(key);
            n >= 0 && frame->nodes[std::size_t(n)].data->ex().mouse_enter)
          calls.push_back(frame->nodes[std::size_t(n)].data->ex().mouse_enter);
    // While a frame is built they wait for its end, so what they change
    // makes the next frame.
    for (auto& c : calls) {
      if (building)
        next_frame.push_back(std::move(c));
      else
        c(self);
    }
  }
  hover_chain = std::move(keys);
  if (changed) ++hover_epoch;
  if (changed) {
    // Hover styles and group-hover styles paint from the new chain.
    bool any_styles = false;
    for (auto& n : frame->nodes)
      if (n.data->ex().hover || !n.data->ex().group_hover.empty() || n.data->ex().tooltip ||
          n.data->style.overflow_y == Overflow::Scroll ||
          n.data->style.overflow_x == Overflow::Scroll) {  // overlay scrollbars
        any_styles = true;
        break;
      }
    // Sets dirty directly instead of through refresh(), so asked_while_building stays untouched
    // when hover changes during a build.
    if (any_styles) dirty = true, app.impl().request_frame(self);
  }
  // Tooltips wait 500 ms on the element under the pointer.
  std::uint64_t tip = 0;
  // The chain starts at the innermost element, so a nested tooltip wins over the one around it.
  for (auto key : hover_chain) {
    auto n = node_by_key(key);
    if (n >= 0 && frame->nodes[std::size_t(n)].data->ex().tooltip) {
      tip = key;
      break;
    }
  }
  // Moves within the same element leave the timer running; a change of element restarts it and
  // hides the tip shown so far.
  if (tip != tooltip_key) {
    bool was_shown = tooltip_shown;
    tooltip_key = tip;
    tooltip_shown = false;
    tooltip_timer.cancel();
    if (tip)
      tooltip_timer = Timer(app.executor(), Millis(500), [this] {
        tooltip_shown = true;
        // Taken when the timer fires, so the tip appears where the pointer is now and not where it
        // entered the element.
        tooltip_at = mouse;
        refresh();
      });
    if (was_shown) refresh();
  }
  apply_cursor();
}

void Window::Impl::mouse_down(const MouseDownEvent& in) {
  MouseDownEvent ev = in;
  modifiers = ev.modifiers;
  mouse = ev.position;
  mouse_inside = true;
  double now = app.clock().now_ms();
  // Each press is measured against the one before it, not the first of the series: presses at 0,
  // 400 and 800 ms count 1, 2, 3, while presses at 0 and 500 ms count 1 and 1.
  bool again = last_down.button == ev.button && now - last_down_at < kDoubleClickMs &&
               std::abs(last_down.position.x - ev.position.x) <= kDoubleClickSlop &&
               std::abs(last_down.position.y - ev.position.y) <= kDoubleClickSlop;
  click_count = again ? click_count + 1 : 1;
  ev.click_count = click_count;
  // Stored with its click count, because mouse_up() hands this event on as the press half of the
  // click.
  last_down = ev;
  last_down_at = now;
  if (!frame) return;
  // The overlay thumb takes its press: nothing beneath it hears of it.
  thumb_drag.reset();
  if (ev.button == MouseButton::Left && press_thumb(ev.position)) {
    pressed_button = ev.button;
    pressed_chain.clear();
    return;
  }

  auto chain = chain_at(ev.position);
  std::vector<std::uint64_t> keys;
  // The release may meet a newer frame, so the press is remembered by keys.
  for (auto i : chain) keys.push_back(frame->nodes[std::size_t(i)].key);

  // Elements not under the pointer hear about it first (menus close).
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    auto& d = *frame->nodes[i].data;
    if (d.ex().mouse_down_out &&
        std::find(chain.begin(), chain.end(), std::int32_t(i)) == chain.end())
      d.ex().mouse_down_out(ev, self);
  }
  // Both flags must be cleared before each dispatch, or an earlier event's answer would hold for
  // this one. propagation_stopped is tested between elements, so the other listeners of the same
  // element still run.
  propagation_stopped = false;
  focus_kept = false;
  for (auto it = chain.rbegin(); it != chain.rend() && !propagation_stopped; ++it)
    for (auto& l : frame->nodes[std::size_t(*it)].data->ex().mouse_down)
      if (l.phase == DispatchPhase::Capture && l.button == ev.button) l.fn(ev, self);
  for (auto i : chain) {
    if (propagation_stopped) break;
    auto& d = *frame->nodes[std::size_t(i)].data;
    for (auto& l : d.ex().mouse_down)
      if (l.phase == DispatchPhase::Bubble && l.button == ev.button) l.fn(ev, self);
    // An element marked this way ends the bubble even if none of its listeners asked for it.
    // Capture has already run, and focus and drag below are still handled.
    if (d.ex().stop_propagation) break;
  }
  // A click focuses the element's tracked handle, unless a listener kept
  // the focus where it was.
  for (auto i : chain) {
    // Stopped propagation does not matter here; only focus_kept holds the focus back. The
    // innermost tracked handle gets it, with focus_visible off because a pointer set it.
    if (focus_kept) break;
    auto& d = *frame->nodes[std::size_t(i)].data;
    if (d.ex().focus) {
      set_focus(d.ex().focus->id(), false);
      break;
    }
  }
  // The press only names a candidate. mouse_move() starts the drag once the pointer has gone far
  // enough, so a plain click on a drag source remains a click.
  drag_candidate = 0;
  if (ev.button == MouseButton::Left)
    for (auto i : chain)
      if (frame->nodes[std::size_t(i)].data->ex().drag_source) {
        drag_candidate = frame->nodes[std::size_t(i)].key;
        drag_from = ev.position;
        break;
      }
  pressed_chain = keys;
  pressed_button = ev.button;
  ++hover_epoch;
  // Unlike the drag source, this is picked for any button: the innermost element with a drag_move
  // listener gets the moves until release.
  drag_key = 0;
  for (auto i : chain)
    if (frame->nodes[std::size_t(i)].data->ex().drag_move) {
      drag_key = frame->nodes[std::size_t(i)].key;
      break;
    }
  // tooltip_key stays as it is, so the tip does not come back until the pointer has moved to
  // another tooltip element or off this one.
  tooltip_timer.cancel();
  if (tooltip_shown) tooltip_shown = false;
  refresh();
}

void Window::Impl::mouse_up(const MouseUpEvent& in) {
  MouseUpEvent ev = in;
  ev.click_count = click_count;
  modifiers = ev.modifiers;
  mouse = ev.position;
  if (!frame) return;
  if (thumb_drag && ev.button == MouseButton::Left) {
    thumb_drag.reset();
    pressed_button.reset();
    refresh();
    return;
  }
  // A copy, so a listener that ends the frame does not take the list away in the middle of the
  // loop. These listeners also hear a release that ends a drag, but not one that lets go of the
  // scrollbar thumb.
  auto window_ups = frame->window_mouse_up;
  for (auto& f : window_ups) f(ev, self);
  drag_candidate = 0;
  if (drag && ev.button == MouseButton::Left) {
    // A drag ends in a drop, never in a click.
    end_drag(ev.position, true);
    pressed_chain.clear();
    pressed_button.reset();
    ++hover_epoch;
    drag_key = 0;
    refresh();
    return;
  }
  auto chain = chain_at(ev.position);
  propagation_stopped = false;
  for (auto i : chain) {
    if (propagation_stopped) break;
    auto& d = *frame->nodes[std::size_t(i)].data;
    for (auto& l : d.ex().mouse_up)
      if (l.button == ev.button) l.fn(ev, self);
  }
  // A click needs the same button and an element that was under both press and release. Pressing a
  // button's label and releasing on its icon clicks the button, as it is in both chains. The
  // innermost such element with on_click takes it, even if a mouse_up listener stopped
  // propagation.
  if (pressed_button == ev.button) {
    for (auto i : chain) {
      auto& n = frame->nodes[std::size_t(i)];
      if (n.data->ex().on_click && in_chain(pressed_chain, n.key)) {
        ClickEvent click{last_down, ev, false};
        n.data->ex().on_click(click, self);
        break;
      }
    }
  }
  pressed_chain.clear();
  pressed_button.reset();
  ++hover_epoch;
  drag_key = 0;
  refresh();
}

void Window::Impl::mouse_move(const MouseMoveEvent& ev) {
  modifiers = ev.modifiers;
  mouse = ev.position;
  mouse_inside = true;
  if (!frame) return;
  if (thumb_drag && pressed_button == MouseButton::Left) return move_thumb(ev.position);
  // The distance is a straight line from the press: from (10, 10), a move to (13, 12) is 3.6 px
  // and does nothing, while (13, 13) is 4.2 px and starts the drag.
  if (!drag && drag_candidate && pressed_button == MouseButton::Left &&
      std::hypot(ev.position.x - drag_from.x, ev.position.y - drag_from.y) >= kDragThreshold) {
    auto n = node_by_key(drag_candidate);
    // Cleared before the start, so one press gets one attempt even if its element has gone.
    drag_candidate = 0;
    if (n >= 0) start_drag(n, ev.position);
  }
  if (drag) return move_drag(ev);
  // The element keeps hearing moves after the pointer has left it; it is found by key, with its
  // bounds from the current frame.
  if (drag_key && pressed_button) {
    auto n = node_by_key(drag_key);
    if (n >= 0)
      frame->nodes[std::size_t(n)].data->ex().drag_move(ev, frame->layout.node(n).bounds, self);
  }
  auto window_moves = frame->window_mouse_move;
  for (auto& f : window_moves) f(ev, self);
  for (auto i : chain_at(ev.position)) {
    auto& d = *frame->nodes[std::size_t(i)].data;
    if (d.ex().mouse_move) d.ex().mouse_move(ev, self);
  }
  update_hover();
  if (pressed_button) refresh();  // active styles follow the pointer
}

void Window::Impl::start_drag(std::int32_t source, Point at) {
  const auto& src = *frame->nodes[std::size_t(source)].data->ex().drag_source;
  Bounds b = frame->layout.node(source).bounds;
  DragPreview preview = src.preview ? src.preview(src.payload.get(), self) : nullptr;
  // The offset is measured from the press, not from the current position: a press at (110, 55) on
  // an element at (100, 50) gives (10, 5), the point at which the preview was grabbed.
  drag = ActiveDrag{src.type,
                    src.payload,
                    std::move(preview),
                    {drag_from.x - b.x, drag_from.y - b.y},
                    at,
                    frame->nodes[std::size_t(source)].data->ex().drag_out};
  tooltip_timer.cancel();
  tooltip_shown = false;
}

namespace {
// Types must match exactly; a base class of the payload's type does not count. The result points
// into d and lives no longer than it.
const ElementExtras::Drop* drop_of(const ElementData& d, std::type_index type) {
  for (const auto& x : d.ex().drops)
    if (x.type == type) return &x;
  return nullptr;
}
}  // namespace

void Window::Impl::move_drag(const MouseMoveEvent& ev) {
  drag->position = ev.position;
  // Without an out callback the drag simply goes on outside the window.
  if (drag->out && !Bounds{0, 0, size.width, size.height}.contains(ev.position))
    return drag_out_of_window();
  auto type = drag->type;
  auto payload = drag->payload;  // listeners may cancel the drag
  // Every listener for this payload type hears the move wherever the pointer is, each with its own
  // element's bounds.
  for (std::size_t i = 0; i < frame->nodes.size(); ++i)
    for (const auto& l : frame->nodes[i].data->ex().drag_moves)
      if (l.type == type) {
        DragMoveEvent dm{ev.position, frame->layout.node(std::int32_t(i)).bounds, ev.modifiers};
        l.fn(dm, payload.get(), self);
      }
  std::uint64_t target = 0;
  for (auto i : chain_at(ev.position))
    if (drop_of(*frame->nodes[std::size_t(i)].data, type)) {
      target = frame->nodes[std::size_t(i)].key;
      break;
    }
  // Only a change of target bumps the epoch; 0 means nothing under the pointer accepts this type.
  if (target != drag_target) {
    drag_target = target;
    ++hover_epoch;
  }
  refresh();  // the preview follows the pointer
}

void Window::Impl::end_drag(Point at, bool drop) {
  if (!drag) return;
  ActiveDrag ended = std::move(*drag);
  // The drag is over before any listener runs, so one that calls back into end_drag() returns at
  // the first test.
  drag.reset();
  drag_target = 0;
  ++hover_epoch;
  refresh();
  if (!frame) return;
  // Taken before the drop, which may end the frame they belong to; heard
  // after it, so a drop listener still sees what the drag showed.
  std::vector<std::function<void(const void*, Window&)>> ends;
  for (const auto& n : frame->nodes)
    for (const auto& l : n.data->ex().drag_ends)
      if (l.type == ended.type) ends.push_back(l.fn);
  if (drop)
    for (auto i : chain_at(at))
      if (auto* d = drop_of(*frame->nodes[std::size_t(i)].data, ended.type)) {
        auto fn = d->fn;
        fn(ended.payload.get(), self);
        break;
      }
  for (auto& fn : ends) fn(ended.payload.get(), self);
}

// Past the window's edge the drag is handed to the platform, which other
// programs can take it from; the internal drag ends without a drop.
void Window::Impl::drag_out_of_window() {
  // Must be fetched first, as end_drag() discards the drag that holds the callback. Both callers
  // have checked that out is set.
  DragOutData data = drag->out();
  end_drag(mouse, false);
  // end_drag() leaves the press state alone. It is cleared here so that a later release makes no
  // click.
  pressed_chain.clear();
  pressed_button.reset();
  drag_key = 0;
  if (app.test_mode()) {
    drags_out.push_back(std::move(data));
    return;
  }
  surface->start_platform_drag(std::move(data));
}

void Window::Impl::mouse_leave() {
  if (drag && drag->out && pressed_button) drag_out_of_window();
  mouse_inside = false;
  if (frame) update_hover();
}

// Tells whether a drop at p would be accepted, and moves the target there as it does so. A repaint
// is asked for only when the target changes.
bool Window::Impl::drag_files_to(Point p) {
  std::uint64_t target = 0;
  if (frame)
    for (auto i : chain_at(p))
      if (frame->nodes[std::size_t(i)].data->ex().drop_files) {
        target = frame->nodes[std::size_t(i)].key;
        break;
      }
  if (target != drop_target) {
    drop_target = target;
    ++hover_epoch;
    refresh();
  }
  return target != 0;
}

void Window::Impl::drag_files_left() {
  if (!drop_target) return;
  drop_target = 0;
  ++hover_epoch;
  refresh();
}

bool Window::Impl::drop_files_at(Point p, const std::vector<std::string>& paths) {
  bool ok = drag_files_to(p);
  // Looked up before drag_files_left() clears the target. The target is cleared whether or not the
  // drop is accepted, and before the listener runs.
  auto n = node_by_key(drop_target);
  drag_files_left();
  if (!ok || n < 0) return false;
  frame->nodes[std::size_t(n)].data->ex().drop_files(paths, self);
  return true;
}

void Window::Impl::scroll_wheel(const ScrollWheelEvent& in) {
  ScrollWheelEvent ev = in;
  modifiers = ev.modifiers;
  mouse = ev.position;
  if (!frame) return;
  Point delta = ev.precise ? ev.delta : Point{ev.delta.x * kLinePixels, ev.delta.y * kLinePixels};
  ev.pixel_delta = delta;
  // Shift turns a vertical wheel sideways: (0, -60) becomes (-60, 0). pixel_delta was set before
  // the swap, so listeners see the wheel's own axes.
  if (ev.modifiers.shift && delta.x == 0) std::swap(delta.x, delta.y);
  auto chain = chain_at(ev.position);
  propagation_stopped = false;
  for (auto i : chain) {
    auto& d = *frame->nodes[std::size_t(i)].data;
    if (d.ex().scroll_wheel) d.ex().scroll_wheel(ev, self);
    // A listener that stops propagation also stops the built-in scrolling below.
    if (propagation_stopped) return;
  }
  // The innermost element that scrolls along the wheel's own axis takes it.
  bool vertical = std::abs(delta.y) >= std::abs(delta.x);
  for (auto i : chain) {
    auto& n = frame->nodes[std::size_t(i)];
    const Style& s = n.data->style;
    const LayoutNode& ln = frame->layout.node(i);
    bool can = vertical ? s.overflow_y == Overflow::Scroll && ln.max_scroll.height > 0
                        : s.overflow_x == Overflow::Scroll && ln.max_scroll.width > 0;
    if (!can) continue;
    // Offsets run from 0 at the start to -max_scroll at the end. With max_scroll 300, an offset of
    // -280 and a delta of -60 give -340, which is clamped to -300.
    Point off = ln.scroll_offset;
    if (vertical)
      off.y = std::clamp(off.y + delta.y, -ln.max_scroll.height, 0.f);
    else
      off.x = std::clamp(off.x + delta.x, -ln.max_scroll.width, 0.f);
    // Also reached when the offset is already at its limit, so an inner element scrolled to its
    // end keeps the wheel from the outer one.
    set_scroll_offset(i, off);
    return;
  }
}

// The offset is stored as given, so callers clamp it first. It goes to the element's own scroll
// state if it has one, otherwise into a map by key, which outlasts the frame.
void Window::Impl::set_scroll_offset(std::int32_t node, Point offset) {
  auto& n = frame->nodes[std::size_t(node)];
  if (n.data->ex().scroll)
    n.data->ex().scroll->state().offset = offset;
  else
    scroll_offsets[n.key] = offset;
  scrollbar_until[n.key] = app.clock().now_ms() + 900;
  // A cached view may render only what is in view (uniform lists).
  if (n.view) view_notified(n.view);
  refresh();
}

// The thumb is painted 8 px in from the edge and 6 px wide; the press
// counts on the whole 10 px strip along the edge, the track included, so a
// press beside the thumb jumps it there before the drag.
bool Window::Impl::press_thumb(Point at) {
  for (auto i : chain_at(at)) {
    const auto& n = frame->nodes[std::size_t(i)];
    if (!n.scrollbar) continue;
    const LayoutNode& ln = frame->layout.node(i);
    const Bounds& b = ln.bounds;
    // Where both strips meet in the corner, vertical wins, since the choices below test it first.
    const bool vertical = ln.max_scroll.height > 0 && b.height > 16 && at.x >= b.right() - 10;
    const bool horizontal = ln.max_scroll.width > 0 && b.width > 16 && at.y >= b.bottom() - 10;
    if (!vertical && !horizontal) continue;
    const float size = vertical ? b.height : b.width;
    const float max = vertical ? ln.max_scroll.height : ln.max_scroll.width;
    const float track = size - 4;
    // The thumb is to the track as the visible part is to the whole content, but at least 24 px.
    // For a size of 200 and max 600 the track is 196 and the thumb 196 * 200 / 800 = 49; at offset
    // -300 it sits 73.5 px into the track.
    const float thumb = std::max(24.f, track * size / (size + max));
    const float start = (vertical ? b.y : b.x) + 2;
    float offset = vertical ? ln.scroll_offset.y : ln.scroll_offset.x;
    const float thumb_at = start + (track - thumb) * (-offset / max);
    const float p = vertical ? at.y : at.x;
    if (p < thumb_at || p > thumb_at + thumb) {
      // Beside the thumb: centre it on the press first.
      offset = -std::clamp((p - thumb / 2 - start) / (track - thumb), 0.f, 1.f) * max;
      Point off = ln.scroll_offset;
      (vertical ? off.y : off.x) = offset;
      set_scroll_offset(i, off);
    }
    // Remembers the offset after any jump, so the drag goes on from where the thumb now is.
    thumb_drag = ThumbDrag{n.key, vertical, p, offset};
    return true;
  }
  return false;
}

void Window::Impl::move_thumb(Point at) {
  auto i = node_by_key(thumb_drag->key);
  if (i < 0) return;
  const LayoutNode& ln = frame->layout.node(i);
  const Bounds& b = ln.bounds;
  const bool vertical = thumb_drag->vertical;
  const float size = vertical ? b.height : b.width;
  const float max = vertical ? ln.max_scroll.height : ln.max_scroll.width;
  const float track = size - 4;
  const float thumb = std::max(24.f, track * size / (size + max));
  // Content that shrank during the drag can leave nothing to scroll, and a track no longer than
  // the thumb would make the division below meaningless.
  if (max <= 0 || track <= thumb) return;
  // The content moves max / (track - thumb) pixels per pixel of thumb.
  const float moved = (vertical ? at.y : at.x) - thumb_drag->from;
  // Worked out from the offset at the press, not the last move, so rounding does not add up. With
  // a track of 196, a thumb of 49 and max 600, moving 49 px scrolls 200 px: -300 becomes -500.
  const float offset = std::clamp(thumb_drag->offset - moved * max / (track - thumb), -max, 0.f);
  Point off = ln.scroll_offset;
  (vertical ? off.y : off.x) = offset;
  set_scroll_offset(i, off);
}

// The handler nearest the focus wins; the app's global actions are the last resort. False means
// nobody took the action.
bool Window::Impl::dispatch_action(const std::string& action) {
  for (auto i : focus_path())
    for (auto& [name, fn] : frame->nodes[std::size_t(i)].data->ex().actions)
      if (name == action) {
        fn(self);
        return true;
      }
  return app.dispatch_global_action(action, &self);
}

// True means the key was used up. The order decides who wins: interceptor, menu, prompt, drag
// cancel, input method, capture listeners, key bindings, bubble listeners, and last the built-in
// tab, click and text input.
bool Window::Impl::key_down(const KeyDownEvent& ev) {
  if (is_modifier_key(ev.keystroke.key)) {
    // A lone modifier: its press changes the held set; the key event
    // itself still goes through dispatch below.
    Modifiers m = ev.keystroke.modifiers;
    // Control sets the platform flag too, so a shortcut written for either sees it held.
    if (ev.keystroke.key == "control") m.control = m.platform = true;
    if (ev.keystroke.key == "alt") m.alt = true;
    if (ev.keystroke.key == "shift") m.shift = true;
    set_modifiers(m);
  } else {
    // Assigned directly, so modifiers_changed listeners hear only of lone modifier keys on this
    // path.
    modifiers = ev.keystroke.modifiers;
  }
  if (auto& icpt = app.key_interceptor(); icpt && icpt(ev, self)) return true;
  // An open menu takes the keys; F10 opens the menu bar.
  if (!composing && menu_key(ev)) return true;
  if (!composing && prompt_key(ev)) return true;
  // Escape ends an internal drag without a drop; the release does nothing.
  if (drag && ev.keystroke.key == "escape" && !ev.keystroke.modifiers.any()) {
    end_drag(mouse, false);
    drag_key = 0;
    pressed_chain.clear();
    return true;
  }
  // While the input method composes, keys are its own.
  if (composing) return true;
  if (!frame) return false;
  auto path = focus_path();  // leaf first
  propagation_stopped = false;
  // Window-wide listeners stand outside the root: first in capture, last
  // in bubble. A copy: a listener may end the frame they belong to.
  auto window_keys = frame->window_key_down;
  auto window_phase = [&](DispatchPhase phase) {
    for (auto& l : window_keys)
      if (l.phase == phase) {
        l.fn(ev, self);
        if (propagation_stopped) return true;
      }
    return false;
  };
  if (window_phase(DispatchPhase::Capture)) return true;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    auto& d = *frame->nodes[std::size_t(*it)].data;
    if (d.ex().key_down_capture) d.ex().key_down_capture(ev, self);
    if (propagation_stopped) return true;
  }
  std::vector<std::string> contexts;
  for (auto i : path)
    if (!frame->nodes[std::size_t(i)].data->ex().key_context.empty())
      contexts.push_back(frame->nodes[std::size_t(i)].data->ex().key_context);
  // A match whose action nobody handles falls through to the next one, and after the last the key
  // goes on to the key_down listeners.
  for (const auto* b : app.keymap().match(ev.chord, contexts))
    if (dispatch_action(b->action)) return true;
  for (auto i : path) {
    auto& d = *frame->nodes[std::size_t(i)].data;
    if (d.ex().key_down) d.ex().key_down(ev, self);
    if (propagation_stopped) return true;
  }
  if (window_phase(DispatchPhase::Bubble)) return true;
  const Keystroke& k = ev.keystroke;
  if (k.key == "tab" && !k.modifiers.control && !k.modifiers.alt && !k.modifiers.platform) {
    k.modifiers.shift ? self.focus_prev() : self.focus_next();
    return true;
  }
  // Comes before text input, so a focused element with on_click turns space into a click; without
  // on_click the space goes on to be typed.
  if ((k.key == "enter" || k.key == "space") && !k.modifiers.any()) {
    auto n = focused_node();
    if (n >= 0 && frame->nodes[std::size_t(n)].data->ex().on_click) {
      ClickEvent click;
      click.from_keyboard = true;
      click.down.position = click.up.position = frame->layout.node(n).bounds.center();
      frame->nodes[std::size_t(n)].data->ex().on_click(click, self);
      return true;
    }
  }
  // Alt is not excluded, so characters typed with it are inserted.
  if (k.key_char && !k.modifiers.control && !k.modifiers.platform && !k.modifiers.function) {
    if (auto h = input_handler()) {
      h->replace_text_in_range(std::nullopt, *k.key_char);
      update_input_method();  // the caret moved, whether or not the view renders
      return true;
    }
  }
  return false;
}

void Window::Impl::set_modifiers(Modifiers m) {
  if (m == modifiers) return;
  modifiers = m;
  if (!frame) return;
  ModifiersChangedEvent ev{m};
  for (auto& n : frame->nodes)
    if (n.data->ex().modifiers_changed) n.data->ex().modifiers_changed(ev, self);
}

// A change of visible alone counts as a change. focused is updated before the observers run, and
// they are copied so that one may alter the list.
void Window::Impl::set_focus(std::uint64_t fid, bool visible) {
  bool changed = fid != focused;
  focused = fid;
  if (focus_visible != visible) {
    focus_visible = visible;
    changed = true;
  }
  if (!changed) return;
  focus_changed();
  auto observers = focus_observers;
  for (auto& f : observers) f(self);
  refresh();
}

std::shared_ptr<InputHandler> Window::Impl::input_handler() const {
  if (!frame || !frame->input.handler) return nullptr;
  // A handler registered without a focus handle serves whatever is focused; one with a handle
  // serves only while that handle has the focus.
  if (frame->input.focus && frame->input.focus != focused) return nullptr;
  return frame->input.handler;
}

void Window::Impl::ime_commit(const std::string& commit, const std::string& preedit, int cursor,
                              std::optional<InputHandler::Range> replace) {
  auto h = input_handler();
  if (!h) return;
  auto marked = h->marked_text_range();
  // With commit and preedit both empty the composition was cancelled: the marked text is replaced
  // by nothing and unmarked.
  if (!commit.empty() || preedit.empty()) {
    auto range = replace ? replace : marked;
    h->replace_text_in_range(range, commit);
    if (commit.empty() && marked) h->unmark_text();
  }
  if (!preedit.empty()) {
    // Asked again because the commit may have changed the marked range. With commit "a" and
    // preedit "b", "a" replaces the old marked text first and "b" is then inserted as the new
    // marked text.
    auto now_marked = h->marked_text_range();
    InputHandler::Range sel{cursor, cursor};
    h->replace_and_mark_text_in_range(now_marked, preedit, sel);
  }
  // While this is set, key_down() swallows keys that would otherwise reach listeners and bindings.
  composing = !preedit.empty();
  update_input_method();
  refresh();
}

}  // namespace tarv::ui
