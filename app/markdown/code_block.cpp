// Code cards: a header with the language, the wrap toggle and the copy
// button over a highlighted, selectable body that scrolls sideways or wraps.

#include <cmath>

#include "markdown/highlight.hpp"
#include "markdown/icons.hpp"
#include "markdown/preview.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/paint.hpp"

namespace tarv::markdown {

using namespace ui;

// Defined in blocks.cpp; this declaration must match that definition exactly.
Element icon(const char* svg_text, float size);

// The caller supplies the finished look, and this adds the id and the handlers. The key must be
// the one the caller passes to is_copied, or the button would never show its copied state.
Element copy_listener_button(std::string id, std::string text_to_copy, std::string key,
                             RenderEnv& env, Element content) {
  // Copies are captured because the click arrives after the call that built the button has
  // returned.
  auto state = env.state;
  auto notify = env.notify;
  return std::move(content)
      .id(std::move(id))
      .on_mouse_down(MouseButton::Left,
                     [](const MouseDownEvent&, Window& w) { w.stop_propagation(); })
      .on_click([state, notify, text_to_copy = std::move(text_to_copy), key = std::move(key)](
                    const ClickEvent&, Window& w) {
        w.app().write_to_clipboard(text_to_copy);
        // The mark is set before notify, so the redraw it asks for can already show the copied
        // look.
        state.mark_copied(key, w.app().clock().now_ms());
        notify();
        w.stop_propagation();
      });
}

// A touchpad gesture keeps the axis its first event chose until it ends;
// a precise event without a phase decides its own.
WheelInput::Phase wheel_phase(const ScrollWheelEvent& e) {
  switch (e.phase) {
    case ScrollPhase::Began: return WheelInput::Phase::Started;
    // Momentum counts as movement, so the coasting after a swipe stays on the axis the gesture
    // picked.
    case ScrollPhase::Changed:
    case ScrollPhase::Momentum: return WheelInput::Phase::Moved;
    case ScrollPhase::Ended: return WheelInput::Phase::Ended;
    case ScrollPhase::None: break;
  }
  return e.precise ? WheelInput::Phase::Started : WheelInput::Phase::None;
}

// Stacks a painted scrollbar over a scrolling viewport, inside an outer element that takes the
// wheel and the mouse. Every closure holds a copy of the slot, but the drag flag and the axis lock
// are reached through pointers, so all of them see the same state.
Element horizontal_scroll_area(std::string id, const HScrollSlot& slot, RenderEnv& env,
                               Element content) {
  Rgba muted = env.pal().text_muted;
  auto notify = env.notify;
  HScrollSlot s = slot;
  Element viewport = div()
                         .id(std::move(id))
                         .w_full()
                         .flex_row()
                         .overflow_x_scroll()
                         .own_scrollbar()
                         .track_scroll(s.scroll)
                         .child(std::move(content));
  // The scrollbar: a thin thumb along the bottom edge, the only one the
  // area shows. A drag of it ends on a release anywhere in the window.
  Element overlay =
      canvas(
          [s, notify](Bounds, Window& w) {
            // The window-wide release handler is registered only while a drag is on. The press
            // handler sets the flag and then calls notify, and the redraw that follows gets here.
            if (!*s.dragging) return;
            w.on_window_mouse_up([s, notify](const MouseUpEvent& e, Window&) {
              // Releasing another button does not end the drag, and the flag is read again because
              // it may have changed since the handler was registered.
              if (e.button != MouseButton::Left || !*s.dragging) return;
              *s.dragging = false;
              notify();
            });
          },
          [s, muted](Bounds b, PaintContext& pc, Window&) {
            float max = s.scroll.max_offset().width;
            auto t = scroll_thumb(max, s.scroll.bounds().width, b.width, s.scroll.offset().x);
            if (!t) return;
            // The thumb is drawn at about 78% opacity while dragged and 50% otherwise.
            float alpha = float(*s.dragging ? 0xc8 : 0x80) / 255.f;
            // The thumb is 3.5 px high and starts 5.5 px above the bottom edge, which leaves 2 px
            // under it.
            pc.quad({b.x + t->x, b.y + b.height - 5.5f, t->length, 3.5f}, muted.with_alpha(alpha),
                    {2, 2, 2, 2});
          })
          .absolute()
          .inset_0();
  // Centres the thumb on the pointer and turns its place into an offset, which runs from 0 down to
  // -max. With a track of 200, a thumb of 50, max 300 and the area at x = 0, a pointer at 108
  // gives (108 - 8 - 25) / 150 = 0.5, so the offset is -150. The floor of 1 prevents division by
  // zero when the thumb fills the track.
  auto set_from_pointer = [s](float x, const Bounds& b) {
    float max = s.scroll.max_offset().width;
    auto t = scroll_thumb(max, s.scroll.bounds().width, b.width, s.scroll.offset().x);
    if (!t) return;
    float progress =
        std::clamp((x - (b.x + 8) - t->length / 2) / std::max(t->track - t->length, 1.f), 0.f, 1.f);
    s.scroll.set_offset({-progress * max, s.scroll.offset().y});
  };
  return div()
      .w_full()
      .relative()
      .on_scroll_wheel([s, notify](const ScrollWheelEvent& e, Window& w) {
        float max = s.scroll.max_offset().width;
        // With nothing to scroll sideways the event passes on untouched, so the page around it can
        // still use it.
        if (max <= 0.5f) return;
        // Imprecise wheel deltas are scaled by 20, so a step of 3 becomes 60, while precise ones
        // are used as they are.
        WheelInput in{e.delta.x * (e.precise ? 1 : 20), e.delta.y * (e.precise ? 1 : 20),
                      !e.precise, e.modifiers.shift, wheel_phase(e)};
        // The lock is stored before the consume test, so a gesture judged not to be ours is also
        // remembered for its later events.
        WheelDecision d = decide_wheel(in, *s.axis_lock);
        *s.axis_lock = d.lock;
        if (!d.consume) return;
        // A positive step moves the content left, towards -max: from -100 a step of 30 gives -130,
        // or -120 if max is 120.
        float x = std::clamp(s.scroll.offset().x - d.d, -max, 0.f);
        if (std::fabs(x - s.scroll.offset().x) > 0.01f) {
          s.scroll.set_offset({x, s.scroll.offset().y});
          notify();
        }
        // A consumed event is stopped even when the offset is already at its end, so the page does
        // not start moving at the edge.
        w.stop_propagation();
      })
      // Before the text under it: a press on the thumb's strip drags it.
      .capture_mouse_down(
          MouseButton::Left,
          [s, notify, set_from_pointer](const MouseDownEvent& e, Window& w) {
            Bounds b = s.scroll.bounds();
            // Only the bottom 10 px count as the scrollbar. Presses above them return without
            // being stopped and reach the text for selection.
            if (e.position.y < b.y + b.height - 10 || s.scroll.max_offset().width <= 1) return;
            // The thumb jumps to the pointer on the press itself, before any movement.
            set_from_pointer(e.position.x, b);
            *s.dragging = true;
            notify();
            w.stop_propagation();
          })
      .on_drag_move([s, notify, set_from_pointer](const MouseMoveEvent& e, Bounds, Window& w) {
        if (!*s.dragging) return;
        // Uses the viewport's bounds, as the press does, so both map the pointer in the same way.
        set_from_pointer(e.position.x, s.scroll.bounds());
        notify();
        w.stop_propagation();
      })
      .child(std::move(viewport))
      .child(std::move(overlay));
}

// The calls on env follow a fixed sequence, because block numbers, ids and search hits are all
// counted in render order.
Element render_code_block(std::string_view lang, const std::string& code, std::uint32_t first_line,
                          std::uint32_t last_line, RenderEnv& env) {
  const Palette& p = env.pal();
  const bool light = is_light(env.scheme);
  // The code font is 1.5 px smaller than the body within 11 to 16.5: a body of 14 gives 12.5, 12
  // gives 11 and 20 gives 16.5.
  const float c = std::min(std::max(env.font_size - 1.5f, 11.f), 16.5f);
  // The count of units so far serves as this run's index in the selection, so it has to be read
  // before register_run is called.
  const std::size_t r = env.state.selection->units.size();
  auto part = env.state.selection->part_of(r, code.size());
  // Wrapping, scroll position and the copied mark are all keyed by this number, so they belong to
  // the card's position, not to its text.
  const std::size_t n = env.next_code++;
  const bool wraps = env.state.code_wrapped->contains(n);

  std::vector<Highlight> hl = highlight_code(lang, code, env.scheme);
  if (part) {
    // Only the background is set, so the selection says nothing about the syntax colours in its
    // range.
    TextStyle st;
    st.background = selection_fill(env.scheme);
    hl.push_back({{part->first, part->second}, st});
  }
  RunRegistration reg;
  reg.pills = env.collect_search_pills(code);
  reg.text = std::make_shared<const std::string>(code);
  reg.runs = to_runs(merge(hl), code.size());
  reg.line_start = first_line;
  reg.line_end = last_line;
  reg.font_size = c;
  // The body elements below repeat this factor of 1.62, and the family and size too; they must
  // change together, or the registered run and the layout disagree.
  reg.line_height = c * 1.62f;
  reg.family = "Menlo";
  reg.multi_line = true;
  reg.nowrap = !wraps;
  // Ids in the order scroll, wrap, copy.
  std::string scroll_id = wraps ? "" : env.next_id("code-scroll");
  Element run = env.register_run(std::move(reg));

  std::string key = "code-" + std::to_string(n);
  bool copied = env.state.is_copied(key, env.now_ms);
  // Only the label is trimmed; the highlighter gets the language as written. A blank language
  // shows as "code".
  std::string label(text::trim_white_space(lang));
  if (label.empty()) label = "code";

  Element body;
  if (!wraps) {
    float W = estimate_code_width(code, env.mono_narrow, env.mono_wide);
    HScrollSlot slot = env.state.h_slot({SlotKind::Code, n});
    // The content must not shrink, since its excess over the viewport is what can be scrolled. An
    // estimate of 500.3 gives a minimum width of 525. The 16 px at the bottom keep the last line
    // clear of the 10 px strip that takes scrollbar presses.
    Element content = div()
                          .flex_shrink_0()
                          .min_w(px(std::ceil(W + 24)))
                          .pt(px(12))
                          .pr(px(14))
                          .pb(px(16))
                          .pl(px(14))
                          .font_family("Menlo")
                          .text_size(px(c))
                          .line_height(px(c * 1.62f))
                          .text_color(p.text)
                          .whitespace_nowrap()
                          .child(std::move(run));
    body = horizontal_scroll_area(scroll_id, slot, env, std::move(content));
  } else {
    // Wrapped code has no scroll area, so it needs neither a slot nor a scroll id.
    body = div()
               .w_full()
               .min_w(px(0))
               .p_y(px(12))
               .p_x(px(14))
               .font_family("Menlo")
               .text_size(px(c))
               .line_height(px(c * 1.62f))
               .text_color(p.text)
               .child(std::move(run));
  }

  auto toggles = env.state.code_wrapped;
  auto slots = env.state.h_scroll;
  auto notify = env.notify;
  // The label names the mode a click switches to, not the current one; the filled background marks
  // that wrapping is on.
  Element wrap_toggle =
      div()
          .id(env.next_id("code-wrap"))
          .p_y(px(2))
          .p_x(px(6))
          .rounded(4)
          .cursor_pointer()
          .text_size(px(11))
          .text_color(wraps ? p.text : p.text_muted)
          .when(wraps, [&](Element e) { return std::move(e).bg(p.control_fill); })
          .hover([h = p.hover_fill, t = p.text](ui::Style& s) {
            s.background = h;
            s.text.color = t;
          })
          .on_mouse_down(MouseButton::Left,
                         [](const MouseDownEvent&, Window& w) { w.stop_propagation(); })
          .on_click([toggles, slots, n, notify](const ClickEvent&, Window& w) {
            if (!toggles->erase(n)) toggles->insert(n);
            // Switching mode also resets the card's scroll slot. The lookup uses find so that a
            // card without a slot does not get one here.
            if (auto it = slots->find({SlotKind::Code, n}); it != slots->end()) it->second.reset();
            notify();
            w.stop_propagation();
          })
          .child(ui::text(wraps ? "横滚" : "折行"));
  // The button gets the whole code, whatever part of it is selected.
  Element copy = copy_listener_button(env.next_id("code-copy"), code, key, env,
                                      div()
                                          .p_y(px(2))
                                          .p_x(px(6))
                                          .rounded(4)
                                          .cursor_pointer()
                                          .flex_row()
                                          .items_center()
                                          .gap(px(4))
                                          .text_size(px(11))
                                          .text_color(copied ? p.success : p.text_muted)
                                          .hover([h = p.hover_fill, t = p.text](ui::Style& s) {
                                            s.background = h;
                                            s.text.color = t;
                                          })
                                          .child(icon(copied ? icons::kCheck : icons::kCopy, 11))
                                          .child(ui::text(copied ? "已复制" : "复制")));

  // The fixed height keeps the header the same in both modes. Its tint is black or white at
  // roughly 2% opacity, laid over the card's surface.
  Element header = div()
                       .h(px(30))
                       .flex_shrink_0()
                       .p_x(px(12))
                       .bg(rgba(light ? 0x00000005 : 0xffffff06))
                       .border_b(1)
                       .border_color(p.hairline)
                       .flex_row()
                       .items_center()
                       .justify_between()
                       .gap(rems(0.5f))
                       .child(div()
                                  .font_family("Menlo")
                                  .text_size(px(11))
                                  .text_color(p.text_muted)
                                  .child(ui::text(label)))
                       .child(div()
                                  .flex_row()
                                  .items_center()
                                  .gap(px(4))
                                  .child(std::move(wrap_toggle))
                                  .child(std::move(copy)));
  return div()
      .w_full()
      .rounded(8)
      .bg(p.surface)
      .border(1)
      .border_color(p.hairline)
      .overflow_hidden()
      .flex_col()
      .child(std::move(header))
      .child(std::move(body));
}

}  // namespace tarv::markdown
