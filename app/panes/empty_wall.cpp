/*
 * Works out what an open wall without panes can offer, then builds the page from that offer.
 * empty_wall_offer applies the same active_wall_ids selection that tiling reads, and
 * empty_wall_page turns the result into buttons, key hints and a drop target. The page changes no
 * state itself: clicks, drags and drops go out through the callbacks in EmptyWallActions, and each
 * callback that builds an element is tested before use, so an unset one just leaves its element
 * out.
 */
#include "panes/empty_wall.hpp"

#include <utility>

#include "panes/split_view.hpp"
#include "widgets/framed.hpp"

namespace tarv::app::panes {

using ui::div;
using ui::Element;
using ui::px;
using ui::rems;

EmptyWallOffer empty_wall_offer(const Boards& boards, const std::optional<std::string>& selection,
                                const SessionList& sessions,
                                const std::vector<std::string>& candidates) {
  EmptyWallOffer o;
  // A set wall_return hides the selection even when its run is no longer live; in that case no
  // current run is offered.
  const std::optional<std::string> pick = boards.wall_return ? boards.wall_return : selection;
  if (pick && is_live(sessions, *pick)) o.current = pick;
  // The count the tile button states is what tiling will show.
  const std::vector<std::string> ids = active_wall_ids(sessions, candidates);
  o.candidates = ids.size();
  // One run is enough when it differs from the current one, and an absent current differs from any
  // id. With ids of just a, tiling is offered if current is b or unset, but not if it is a.
  o.tile = ids.size() >= 2 || (ids.size() == 1 && ids.front() != o.current);
  return o;
}

Element empty_wall_page(const EmptyWallInput& in, const EmptyWallActions& act) {
  const EmptyWallColors& c = in.colors;
  const bool mark = in.drop_mark;

  // While a drag is marked, the border takes the accent at alpha 179/255, about 0.7, and the icon
  // and title below change with it.
  Element tile = div()
                     .size(px(44))
                     .rounded(12)
                     .border(1)
                     .border_color(mark ? c.accent.with_alpha(0xB3 / 255.0f) : c.border_strong)
                     .bg(c.bg_sidebar)
                     .flex_row()
                     .items_center()
                     .justify_center();
  if (act.wall_icon) tile = std::move(tile).child(act.wall_icon(mark ? c.accent : c.fg_secondary));

  Element texts = div()
                      .flex_col()
                      .items_center()
                      .gap(rems(0.375f))
                      .child(div().text_size(px(15)).font_weight(600).child(
                          ui::text(mark ? "松手放入多项目分屏" : "多项目分屏还没有会话")))
                      .child(div()
                                 .text_size(px(12.5f))
                                 .text_color(c.fg_muted)
                                 .max_w(px(420))
                                 .child(ui::text("点击下方按钮一键放入会话，也可以从左侧会话列表拖"
                                                 "入或右键加入，并排查看多个项目。")));

  Element buttons = div().flex_row().flex_wrap().items_center().justify_center().gap(rems(0.5f));
  // Without a button builder the row stays empty, though the page still accepts drops.
  if (act.button) {
    const EmptyWallOffer& o = in.offer;
    if (o.tile)
      buttons = std::move(buttons).child(
          act.button("empty-wall-open-active",
                     "一键并排活跃会话（" + std::to_string(o.candidates) + "）", true, act.tile));
    // Only one of the first two buttons is primary: adding the current run takes that role when
    // tiling is not offered, and its label then drops the word for "only".
    if (o.current)
      buttons = std::move(buttons).child(act.button("empty-wall-add-current",
                                                    o.tile ? "只放入当前会话" : "把当前会话放进来",
                                                    !o.tile, act.add_current));
    buttons = std::move(buttons).child(
        act.button("empty-wall-activity", "从全部动态挑选", false, act.activity));
    buttons = std::move(buttons).child(act.button(
        "empty-wall-leave", in.returns ? "返回原会话" : "退出多项目分屏", false, act.leave));
  }

  Element hints = div()
                      .mt(rems(0.5f))
                      .flex_row()
                      .items_center()
                      .gap(rems(1))
                      .text_size(px(11.5f))
                      .text_color(c.fg_muted);
  // Pairs a key cap with its meaning; without a key_cap builder the text stands alone.
  const auto hint = [&](const std::string& keys, const char* what) {
    Element g = div().flex_row().items_center().gap(rems(0.375f));
    if (act.key_cap) g = std::move(g).child(act.key_cap(keys));
    return std::move(g).child(ui::text(what));
  };
  if (!in.wall_key.empty()) hints = std::move(hints).child(hint(in.wall_key, "退出多项目分屏"));
  hints = std::move(hints).child(hint("esc", "返回"));

  // The handlers below capture these copies rather than act, which is a reference and may be gone
  // by the time a drag event arrives.
  auto drag_over = act.drag_over;
  auto drop = act.drop;
  Element content = div()
                        .size_full()
                        .flex_col()
                        .items_center()
                        .justify_center()
                        .gap(rems(1))
                        .p_x(px(28))
                        .child(std::move(tile))
                        .child(std::move(texts))
                        .child(std::move(buttons))
                        .child(std::move(hints));
  Element page = div()
                     .id("empty-wall-drop")
                     .relative()
                     .flex_1()
                     .min_w(px(0))
                     .min_h(px(0))
                     .flex_col()
                     .on_drag_move<DraggedSession>(
                         [drag_over](const ui::DragMoveEvent&, const DraggedSession&, ui::Window&) {
                           if (drag_over) drag_over();
                         })
                     .on_drop<DraggedSession>([drop](const DraggedSession& d, ui::Window&) {
                       // Only the run's launch id is passed on; the title in the dragged session
                       // serves the drag ghost.
                       if (drop) drop(d.launch);
                     })
                     .child(theme::framed_with_bg(std::move(content), c.bg_window,
                                                  mark ? c.accent : c.border_pane, in.scheme));
  // Added last, after the framed content. The centre zone is used because the whole page is one
  // target, with no edges to split.
  if (mark) page = std::move(page).child(drop_hint(Zone::Center, c.accent));
  return page;
}

}  // namespace tarv::app::panes
