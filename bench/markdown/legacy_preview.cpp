// The Markdown preview as it was before it moved onto the UI layer's
// long-document element, kept only so the benchmark measures both in the
// same run: every top-level block is a child of the scrolling column (the
// ones away from the viewport as empty boxes of their last height).

#include "legacy_preview.hpp"

#include <algorithm>

#include "markdown/links.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::markdown::legacy {

using namespace ui;

namespace {

int category(const Block& b) { return b.is<Heading>() ? 1 : b.is<Rule>() ? 2 : 3; }

}  // namespace

Element view(const PreviewInput& in, RowHeights& heights, Window& w) {
  in.state.selection->units.clear();
  RenderEnv env;
  env.current_hit = in.current_hit;
  env.query = std::string(text::trim_white_space(in.query));
  env.link_handler = in.link_handler;
  env.notify = in.notify ? in.notify : [] {};
  env.state = in.state;
  env.doc_path = in.doc_path;
  env.project = in.project;
  env.image_checks = in.image_checks;
  env.scheme = scheme_of(w.app().appearance());
  env.text_system = &w.app().text_system();
  env.now_ms = w.app().clock().now_ms();
  env.document = in.blocks;
  env.mono_narrow = in.mono_narrow;
  env.mono_wide = in.mono_wide;
  env.font_size = in.font_size;
  env.width = in.width;
  env.side_padding = side_padding_for(in.width);
  const Palette& p = env.pal();
  const float b = in.font_size;

  PreviewState st = in.state;
  auto notify = env.notify;
  Element root = div()
                     .id(in.id)
                     .track_scroll(st.scroll)
                     .size_full()
                     .flex_col()
                     .overflow_y_scroll()
                     .bg(p.background)
                     .text_color(p.text)
                     .text_size(px(b))
                     .line_height(px(b * 1.74f))
                     .pt(px(22))
                     .pb(px(40))
                     .p_x(px(env.side_padding))
                     .cursor(Cursor::IBeam);
  if (in.focus) root = std::move(root).track_focus(*in.focus);
  // Selection by pointer: press sets the anchor (Shift keeps it), a drag
  // moves the focus, release ends the drag.
  auto focus = in.focus;
  root = std::move(root)
             .on_mouse_down(MouseButton::Left,
                            [st, notify, focus](const MouseDownEvent& e, Window& win) {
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
               if (hit && (!sel.focus || *hit != *sel.focus)) {
                 sel.focus = hit;
                 notify();
               }
             })
             .on_mouse_up(MouseButton::Left,
                          [st](const MouseUpEvent&, Window&) { st.selection->dragging = false; });

  const Document empty;
  const Document& doc = in.blocks ? *in.blocks : empty;
  const std::size_t n = doc.size(), m = std::min(n, kMaxShownBlocks);
  const float gap = block_gap_for(b);

  // Heights of the rows as the last frame laid them out; only the rows near
  // the viewport are drawn in full, the others are boxes of that height.
  if (heights.width != in.width || heights.font_size != b || heights.height.size() != m) {
    heights.width = in.width;
    heights.font_size = b;
    heights.height.assign(m, -1.f);
    heights.drawn.assign(m, false);
  } else {
    const auto& kids = st.scroll.state().children;
    for (std::size_t i = 0; i < m && i < kids.size(); ++i)
      if (heights.drawn[i]) heights.height[i] = kids[i].height;
  }
  const float column = std::min(in.width - 2 * env.side_padding, 780.f);
  const float view_h =
      st.scroll.state().bounds.height > 0 ? st.scroll.state().bounds.height : w.size().height;
  const float top = -st.scroll.offset().y - view_h, bottom = -st.scroll.offset().y + 2 * view_h;

  std::vector<Element> rows;
  rows.reserve(m + 1);
  float y = 22;
  for (std::size_t i = 0; i < m; ++i) {
    const Block& blk = doc[i];
    bool last = i + 1 == m && n <= kMaxShownBlocks;
    float pad = (blk.is<Heading>() || blk.is<Rule>() || last) ? 0 : gap;
    if (heights.height[i] < 0) heights.height[i] = estimate_block_height(blk, b, column) + pad;
    float h = heights.height[i];
    bool visible = y + h >= top && y <= bottom;
    y += h;
    heights.drawn[i] = visible;
    // Ids restart per top-level block so they do not shift as rows come
    // into view and go out of it.
    env.next_element = i * 100000;
    if (!visible) {
      skip_block(blk, env);
      rows.push_back(div().w_full().flex_shrink_0().h(px(h)));
      continue;
    }
    bool wide = blk.is<CodeBlock>() || blk.is<Table>();
    int prev = i == 0 ? 0 : category(doc[i - 1]);
    rows.push_back(div().w_full().flex_shrink_0().flex_row().justify_center().pb(px(pad)).child(
        div()
            .flex_col()
            .w_full()
            .min_w(px(0))
            .max_w(px(wide ? 1080 : 780))
            .child(render_block(blk, i == 0, prev, false, 0, w, env))));
  }
  if (n > kMaxShownBlocks) {
    rows.push_back(div().w_full().flex_shrink_0().flex_row().justify_center().pt(px(12)).child(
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
                            " 段；切到「源码」可查看和编辑全文。"))));
  }
  *st.drawn_hits = env.hit_counter;
  return std::move(root).children(std::move(rows));
}

}  // namespace tarv::markdown::legacy
