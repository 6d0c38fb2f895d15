/*
 * Builds the preview's element tree for one render and holds the arithmetic for find hits, code
 * width, wheel axis and scroll thumb. view() empties the selection's units, fills a RenderEnv and
 * lets document_column draw the blocks near the viewport and count the rest as skipped. It then
 * attaches key, action and pointer handlers, which run later and work on the selection state
 * shared through PreviewState. Hit numbers and selectable runs depend on blocks being visited in
 * document order.
 */
#include "markdown/preview.hpp"

#include <algorithm>
#include <cmath>

#include "markdown/find.hpp"
#include "markdown/links.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::markdown {

using namespace ui;

namespace {

// Space above the first block and below the last.
constexpr float kTopPadding = 22, kBottomPadding = 40;

}  // namespace

float side_padding_for(float width) { return width >= 820 ? 36.f : width >= 480 ? 26.f : 18.f; }
// The factor decides from a font size of about 13.9 up; below that the floor of 10 holds.
float block_gap_for(float font_size) { return std::max(0.72f * font_size, 10.f); }

// Numbers hits across the whole document through hit_counter, so runs must be passed in reading
// order. The counter is raised before the test, hence the - 1: with three hits already counted,
// the next one matches a current_hit of 3.
std::vector<Pill> RenderEnv::collect_search_pills(std::string_view text) {
  std::vector<Pill> out;
  if (query.empty()) return out;
  for (ByteRange r : find_case_insensitive_ranges(text, query)) {
    ++hit_counter;
    bool current = current_hit && hit_counter - 1 == *current_hit;
    Pill p{r, {}, 1.5f, 3, std::nullopt};
    if (is_light(scheme)) {
      p.fill = rgba(current ? 0xf59e0bcc : 0xfde04778);
    } else {
      p.fill = rgba(current ? 0xf59e0bb8 : 0xfacc1540);
    }
    if (current) p.border = pal().attention;
    out.push_back(p);
  }
  return out;
}

// Advances the counter past blocks that are not drawn. It has to count the same hits that drawing
// them would, or the current-hit colour lands on the wrong match further down.
void RenderEnv::skip_hits(const std::vector<Block>& blocks) {
  if (query.empty()) return;
  std::vector<std::size_t> hits;
  for (const auto& b : blocks) collect_block_hits(b, 0, query, hits);
  hit_counter += hits.size();
}

// Returns the narrow and wide advances with a 5% margin. If the font reports neither at size 10,
// narrow falls back to 6.1 and wide to 12.2, giving 6.405 and 12.81. The negated test also catches
// NaN.
std::pair<float, float> measure_mono_advances(TextSystem& ts, float size) {
  float narrow = ts.advance("Menlo", size, U'M');
  if (!(narrow > 0)) narrow = 0.61f * size;
  narrow = std::max(narrow, 0.56f * size);
  float wide_adv = ts.advance("Menlo", size, U'中');
  float wide = wide_adv > 0 ? std::max(wide_adv, 2 * narrow) : 2 * narrow;
  return {1.05f * narrow, 1.05f * wide};
}

namespace {

bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// Width of the longest line. A tab counts as four narrow cells wherever it stands, so "ab", a tab
// and "c" make 7 cells. Invalid bytes are measured as U+FFFD.
float estimate_code_width(std::string_view code, float narrow, float wide) {
  float best = 0, line = 0;
  for (std::size_t i = 0; i < code.size();) {
    auto st = text::decode_utf8(code, i);
    char32_t c = st.valid() ? st.scalar : 0xFFFD;
    i += st.length;
    if (c == '\n') {
      best = std::max(best, line);
      line = 0;
    } else {
      line += c == '\t' ? 4 * narrow : is_wide(c) ? wide : narrow;
    }
  }
  // The last line may have no newline after it, so it is compared here.
  return std::max(best, line);
}

// Splits a wheel event into a horizontal distance d and the axis lock to pass in with the next
// event. Shift turns a purely vertical wheel sideways, line-based wheels never hold a lock, and
// other gestures keep the axis they first chose until they end.
WheelDecision decide_wheel(const WheelInput& in, AxisLock old) {
  using P = WheelInput::Phase;
  WheelDecision out;
  float adx = std::fabs(in.dx), ady = std::fabs(in.dy);
  if (in.shift && ady > 0.01f && adx < 0.01f) {
    out.d = in.dy;
    out.lock = AxisLock::Undecided;
  } else if (in.lines) {
    out.d = (adx > ady && adx > 0.01f) ? in.dx : 0;
    out.lock = AxisLock::Undecided;
  } else {
    if ((in.phase == P::Started || old == AxisLock::Undecided) && (adx > 0.5f || ady > 0.5f)) {
      // Near-diagonal movement goes to the vertical axis: dx 10 with dy 9.5 fails, since 10 is not
      // above 10.45.
      bool horizontal = adx > 1.1f * ady;
      out.d = horizontal ? in.dx : 0;
      out.lock = horizontal ? AxisLock::Horizontal : AxisLock::Vertical;
    } else {
      // A gesture that starts with too little movement drops the old lock and waits for a later
      // event to choose.
      out.d = (old == AxisLock::Horizontal && in.phase != P::Started) ? in.dx : 0;
      out.lock = in.phase == P::Started ? AxisLock::Undecided : old;
    }
    if (in.phase == P::Ended) out.lock = AxisLock::Undecided;
  }
  // The event ending a horizontal gesture is still consumed, although the lock has just been
  // reset.
  bool leave = out.lock != AxisLock::Horizontal && std::fabs(out.d) <= 0.01f &&
               !(old == AxisLock::Horizontal && in.phase == P::Ended);
  out.consume = !leave;
  return out;
}

// offset_x goes negative as content scrolls. With max, viewport and width all 300, the track is
// 284 and the thumb 142; at offset -150 the thumb starts at 8 + 71 = 79. The thumb is at least 28
// long but never longer than the track.
std::optional<Thumb> scroll_thumb(float max, float viewport, float width, float offset_x) {
  if (max <= 1) return std::nullopt;
  float track = std::max(width - 16, 20.f);
  float v = std::max({viewport, width, 1.f});
  float thumb = std::min(std::max(track * v / (max + v), 28.f), track);
  float progress = std::clamp(-offset_x / max, 0.f, 1.f);
  return Thumb{8 + (track - thumb) * progress, thumb, track};
}

void scroll_to_block(const PreviewState& state, std::size_t i) {
  // The column's top padding stays above the first block only.
  state.blocks->document.scroll_to(i, i == 0 ? -kTopPadding : 0.f);
}

namespace {

// 0 is left free for "no previous block", which document_column passes for the first one.
int category(const Block& b) { return b.is<Heading>() ? 1 : b.is<Rule>() ? 2 : 3; }

// Every drawn run selected; false with nothing to select.
bool select_all_runs(Selection& sel) {
  if (sel.units.empty()) return false;
  sel.anchor = SelectionPoint{0, 0};
  sel.focus = SelectionPoint{sel.units.size() - 1, sel.units.back().text->size()};
  return true;
}

// The selection to the clipboard; false with nothing selected.
bool copy_selection(const Selection& sel, Window& w) {
  auto t = sel.selected();
  if (!t) return false;
  w.app().write_to_clipboard(t->text);
  return true;
}

// Keys of the preview itself: Escape (with any modifiers) clears the
// selection, Ctrl+Shift+A selects every drawn run, Ctrl+Shift+C copies the
// selection. Each passes on when it has nothing to act on.
void on_preview_key(const KeyDownEvent& e, Window& w, const PreviewState& st,
                    const std::function<void()>& notify) {
  Selection& sel = *st.selection;
  const std::string& key = e.keystroke.key;
  if (key == "escape") {
    if (sel.empty()) return;
    sel.anchor.reset();
    sel.focus.reset();
    sel.dragging = false;
    w.stop_propagation();
    notify();
  } else if (key == "a" && e.keystroke.modifiers.platform) {
    if (!select_all_runs(sel)) return;
    w.stop_propagation();
    notify();
  } else if (key == "c" && e.keystroke.modifiers.platform) {
    // Copying changes nothing on screen, so there is no notify.
    if (copy_selection(sel, w)) w.stop_propagation();
  }
}

// The top-level blocks as a long document: built only near the viewport
// (one screen above and below), the others numbered for find and selection
// as if drawn, so hits and selectable runs count the same either way.
Element document_column(const PreviewInput& in, Window& w, RenderEnv& env, const PreviewState& st) {
  const Palette& p = env.pal();
  const float b = in.font_size;
  const Document empty;
  const Document& doc = in.blocks ? *in.blocks : empty;
  const std::size_t n = doc.size(), m = std::min(n, kMaxShownBlocks);
  const float gap = block_gap_for(b);
  // Used for height estimates: a width of 900 gives 780 (capped), 600 gives 600 - 52 = 548.
  const float column = std::min(in.width - 2 * env.side_padding, 780.f);
  auto pad_of = [&](std::size_t i) {
    const Block& blk = doc[i];
    // In a shortened document the last shown block keeps its gap, because the footer follows it.
    bool last = i + 1 == m && n <= kMaxShownBlocks;
    return (blk.is<Heading>() || blk.is<Rule>() || last) ? 0.f : gap;
  };

  // Heights measured at another width, text size or block count say
  // nothing of these blocks: back to estimates.
  PreviewState::Blocks& blocks = *st.blocks;
  if (!blocks.laid_out || blocks.width != in.width || blocks.font_size != b || blocks.count != m) {
    auto estimate = [&](std::size_t i) {
      return estimate_block_height(doc[i], b, column) + pad_of(i);
    };
    // A change of width or text size alone keeps the count and replaces only the heights.
    if (blocks.count != m || !blocks.laid_out) blocks.document.reset_count(m);
    blocks.document.forget_heights(estimate);
    blocks.width = in.width;
    blocks.font_size = b;
    blocks.count = m;
    blocks.laid_out = true;
  }

  // While the scroll area has no height yet, the window's height keeps the overscan from being
  // zero.
  const float view_h =
      st.scroll.state().bounds.height > 0 ? st.scroll.state().bounds.height : w.size().height;
  ListOptions options;
  options.overscan_above = options.overscan_below = view_h;
  options.inset_top = kTopPadding;
  options.inset_bottom = kBottomPadding;
  // Ids restart per top-level block so they do not shift as blocks come
  // into view and go out of it.
  options.skipped = [&](std::size_t i) {
    // Block 3 starts at 300000, which leaves each block 100000 ids before it would run into the
    // next one's. The drawing path below must use the same base.
    env.next_element = i * 100000;
    skip_block(doc[i], env);
  };
  if (n > kMaxShownBlocks) {
    options.footer = [&] {
      return div().w_full().flex_row().justify_center().pt(px(12)).child(
          div()
              .w_full()
              .max_w(px(780))
              .p_y(px(8))
              .p_x(px(12))
              .rounded(6)
              .bg(p.surface)
              .text_size(px(12))
              .text_color(p.text_muted)
              .child(ui::text("文档很长，预览已显示前 " + std::to_string(kMaxShownBlocks) +
                              " 段；切到「编辑」可查看和编辑全文。")));
    };
  }
  // This callback, like skipped and footer, captures locals by reference, so it can be called only
  // until this function returns.
  auto render = [&](std::size_t i) {
    const Block& blk = doc[i];
    env.next_element = i * 100000;
    bool wide = blk.is<CodeBlock>() || blk.is<Table>();
    int prev = i == 0 ? 0 : category(doc[i - 1]);
    return div()
        .w_full()
        .flex_row()
        .justify_center()
        .pb(px(pad_of(i)))
        .child(div()
                   .flex_col()
                   .w_full()
                   .min_w(px(0))
                   .max_w(px(wide ? 1080 : 780))
                   .child(render_block(blk, i == 0, prev, false, 0, w, env)));
  };
  return ui::document(in.id, blocks.document, render, std::move(options))
      .size_full()
      .bg(p.background)
      .text_color(p.text)
      .text_size(px(b))
      .line_height(px(b * 1.74f))
      .p_x(px(env.side_padding))
      .cursor(Cursor::IBeam);
}

}  // namespace

Element view(const PreviewInput& in, Window& w) {
  // Only the units are emptied. Anchor and focus stay, so a selection survives a redraw as long as
  // the runs keep their numbers.
  in.state.selection->units.clear();
  RenderEnv env;
  env.current_hit = in.current_hit;
  // A query of nothing but white space becomes empty, which turns hit counting off.
  env.query = std::string(text::trim_white_space(in.query));
  env.link_handler = in.link_handler;
  // Handlers call notify without checking it, and calling an empty std::function throws, so a
  // no-op takes its place.
  env.notify = in.notify ? in.notify : [] {};
  env.state = in.state;
  env.doc_path = in.doc_path;
  env.project = in.project;
  env.image_checks = in.image_checks;
  if (env.image_checks) env.image_checks->begin_render();
  env.scheme = scheme_of(w.app().appearance());
  env.text_system = &w.app().text_system();
  env.now_ms = w.app().clock().now_ms();
  env.document = in.blocks;
  env.mono_narrow = in.mono_narrow;
  env.mono_wide = in.mono_wide;
  env.font_size = in.font_size;
  env.width = in.width;
  env.side_padding = side_padding_for(in.width);

  // Handlers capture this copy, not env, which ends with this call. Its pointer members still lead
  // to the shared selection.
  PreviewState st = in.state;
  auto notify = env.notify;
  // hit_counter is complete only after this call, since drawn and skipped blocks both add to it;
  // drawn_hits is written from it at the end.
  Element root = document_column(in, w, env, st);
  if (in.focus) {
    // The edit menu's copy and select all, while the preview holds the
    // keyboard, do what its keys do.
    root = std::move(root)
               .track_focus(*in.focus)
               .on_key_down([st, notify](const KeyDownEvent& e, Window& win) {
                 on_preview_key(e, win, st, notify);
               })
               .on_action("tarv::Copy",
                          [st](Window& win) { (void)copy_selection(*st.selection, win); })
               .on_action("tarv::SelectAll", [st, notify](Window&) {
                 if (select_all_runs(*st.selection)) notify();
               });
  }
  // Selection by pointer: press sets the anchor (Shift keeps it), a drag
  // moves the focus, release ends the drag.
  auto focus = in.focus;
  root = std::move(root)
             .on_mouse_down(MouseButton::Left,
                            [st, notify, focus](const MouseDownEvent& e, Window& win) {
                              // Focus is taken before the hit test, so a press that meets no run
                              // still brings the keyboard here but leaves the selection as it was.
                              if (focus) focus->focus(win);
                              Selection& sel = *st.selection;
                              auto hit = Selection::hit(sel.units, e.position);
                              if (!hit) return;
                              if (!e.modifiers.shift || !sel.anchor) sel.anchor = hit;
                              sel.focus = hit;
                              sel.dragging = true;
                              notify();
                            })
             .on_drag_move([st, notify](const MouseMoveEvent& e, Bounds, Window&) {
               Selection& sel = *st.selection;
               if (!sel.dragging) return;
               auto hit = Selection::hit(sel.units, e.position);
               // Notifies only when the focus reaches a new position, so small pointer moves cause
               // no redraw request.
               if (hit && (!sel.focus || *hit != *sel.focus)) {
                 sel.focus = hit;
                 notify();
               }
             })
             .on_mouse_up(MouseButton::Left,
                          [st](const MouseUpEvent&, Window&) { st.selection->dragging = false; });

  *st.drawn_hits = env.hit_counter;
  return root;
}

}  // namespace tarv::markdown
