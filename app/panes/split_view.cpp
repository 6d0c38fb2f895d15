/*
 * Turns the pane state into an element tree, built anew on each call of `pane_area`. That function
 * chooses between the empty wall's page, one zoomed card, the whole split tree and a lone card
 * without a bar. For a tree, `node` walks down from the root, ending in `pane_card` at a leaf and
 * putting a `gap` between the two sides of a split. The mouse and drag handlers run after these
 * functions have returned, so they hold copies of the callbacks, names and paths and no reference
 * to `in` or `act`.
 */
#include "panes/split_view.hpp"

#include <utility>

#include "tarv/ui/window.hpp"
#include "widgets/framed.hpp"

namespace tarv::app::panes {

namespace {

using ui::div;
using ui::Element;
using ui::px;

// `act.card` is called unchecked, so it must be set; the gesture callbacks may be empty. `launch`
// is empty when the lone card has no selection to show.
Element pane_card(const SplitViewInput& in, const SplitViewActions& act, const std::string& launch,
                  bool with_bar) {
  PaneCardParts parts = act.card(launch, with_bar);
  const bool selected = in.selection == launch;
  // The first match wins: a flash beats the other two. A card with a bar then shows the selection,
  // while the lone card, which has nothing to be told apart from, shows the terminal's focus. An
  // unset `flash` or `selection` equals no name, not even the empty one.
  ui::Rgba border = in.colors.border_pane;
  if (in.flash == launch)
    border = in.colors.accent;
  else if (with_bar && selected)
    border = in.colors.border_pane_selected;
  else if (!with_bar && parts.terminal_focused)
    border = in.colors.border_pane_focused;

  // The zero minimums let a card shrink below its content's own size; without them wide content
  // could push the split off its ratio.
  Element card = div().flex_col().flex_1().min_w(px(0)).min_h(px(0));
  if (with_bar && parts.bar) card = std::move(card).child(std::move(*parts.bar));
  card = std::move(card).child(
      div().flex_col().flex_1().min_w(px(0)).min_h(px(0)).child(std::move(parts.content)));

  auto press = act.card_press;
  auto drag_move = act.drag_move;
  auto drop = act.drop;
  Element framed =
      div()
          .id("pane-" + launch)
          .relative()
          .flex_col()
          .flex_1()
          .min_w(px(0))
          .min_h(px(0))
          // Seen before the terminal inside, which keeps its presses for
          // selection and mouse reports.
          .capture_mouse_down(ui::MouseButton::Left,
                              [press, launch](const ui::MouseDownEvent&, ui::Window&) {
                                // The lone card without a selection has no run to report, so its
                                // presses are dropped. The two drag handlers below do pass its
                                // empty name on.
                                if (press && !launch.empty()) press(launch);
                              })
          .on_drag_move<DraggedSession>([drag_move, launch](const ui::DragMoveEvent& e,
                                                            const DraggedSession& d,
                                                            ui::Window& w) {
            if (drag_move) drag_move(d.launch, launch, e.bounds, e.position, w);
          })
          .on_drop<DraggedSession>([drop, launch](const DraggedSession& d, ui::Window& w) {
            if (drop) drop(d.launch, launch, w.mouse_position());
          })
          .child(theme::framed_with_bg(std::move(card), in.colors.bg_window, border, in.scheme));
  // Added after the framed card so that it lies on top; its absolute edges are measured from this
  // `relative()` box.
  if (in.drop_hint && in.drop_hint->first == launch)
    framed = std::move(framed).child(drop_hint(in.drop_hint->second, in.colors.accent));
  return framed;
}

Element gap(const SplitViewInput& in, const SplitViewActions& act, const BoardKey& board, Axis axis,
            const SplitPath& path) {
  const bool row = axis == Axis::Row;
  // The board is compared along with the path, since two boards can both have a split at the same
  // path.
  const bool dragged =
      in.drag && *in.drag && (*in.drag)->board == board && (*in.drag)->path == path;
  const ui::Rgba strong = in.colors.accent.with_alpha(0x99 / 255.0f);
  Element line = div().rounded(9999);
  line = row ? std::move(line).w(px(2)).h_full() : std::move(line).h(px(2)).w_full();
  if (dragged) line = std::move(line).bg(strong);
  // The hover group is the wider strip below, so the thin line lights up as soon as the pointer is
  // anywhere in the gap.
  line =
      std::move(line).group_hover("split-gap", [strong](ui::Style& s) { s.background = strong; });

  // Neither grows nor shrinks: the gap keeps its thickness, and the two sides share what is left.
  Element hit = div()
                    .id(gap_id(path))
                    .group("split-gap")
                    .flex_grow(0)
                    .flex_shrink_0()
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .cursor(row ? ui::Cursor::ResizeLeftRight : ui::Cursor::ResizeUpDown);
  hit = row ? std::move(hit).w(px(pane_gap)).h_full() : std::move(hit).h(px(pane_gap)).w_full();
  auto press = act.gap_press;
  return std::move(hit)
      .on_mouse_down(ui::MouseButton::Left,
                     [press, board, path](const ui::MouseDownEvent& e, ui::Window& w) {
                       if (press) press(board, path, e.click_count, w);
                     })
      .stop_mouse_propagation()
      .child(std::move(line));
}

// `path` leads from the root to `n`, false for a first child and true for a second; the root's is
// empty. A gap gets the path of the split it divides, so the split that is the root's second child
// has the gap "split-gap-1". A node that is no leaf must be a split with both children set.
Element node(const SplitViewInput& in, const SplitViewActions& act, const BoardKey& board,
             const Node& n, const SplitPath& path) {
  if (const Leaf* l = n.as_leaf()) return pane_card(in, act, l->launch, true);
  const Split& s = *n.as_split();
  // With a zero basis the space is shared by the grow factors alone, and these add up to 1. At
  // ratio 0.25 a row 1008 pixels wide loses 8 to the gap and gives its sides 250 and 750.
  const auto side = [&](const Node& child, bool second, float grow) {
    // Extends a copy, because the gap and the other side still need the split's own path.
    SplitPath p = path;
    p.push_back(second);
    return div()
        .flex_grow(grow)
        .flex_shrink(1)
        .flex_basis(px(0))
        .min_w(px(0))
        .min_h(px(0))
        .flex_row()
        .child(node(in, act, board, child, p));
  };
  Element box = div().flex_1().min_w(px(0)).min_h(px(0));
  box = s.axis == Axis::Row ? std::move(box).flex_row() : std::move(box).flex_col();
  return std::move(box)
      .child(side(*s.first, false, s.ratio))
      .child(gap(in, act, board, s.axis, path))
      .child(side(*s.second, true, 1 - s.ratio));
}

}  // namespace

// An edge zone pins three sides and sets the remaining extent to half the card: on a card 400
// pixels wide, `Left` runs from 6 to 206. `Center` pins four sides and needs no size.
Element drop_hint(Zone zone, ui::Rgba accent) {
  Element e = div()
                  .absolute()
                  .rounded(8)
                  .bg(accent.with_alpha(0x2E / 255.0f))
                  .border(1)
                  .border_color(accent.with_alpha(0xB3 / 255.0f));
  const ui::Length edge = px(6);
  switch (zone) {
    case Zone::Center: return std::move(e).top(edge).bottom(edge).left(edge).right(edge);
    case Zone::Left: return std::move(e).top(edge).bottom(edge).left(edge).w(ui::percent(50));
    case Zone::Right: return std::move(e).top(edge).bottom(edge).right(edge).w(ui::percent(50));
    case Zone::Top: return std::move(e).top(edge).left(edge).right(edge).h(ui::percent(50));
    case Zone::Bottom: return std::move(e).bottom(edge).left(edge).right(edge).h(ui::percent(50));
  }
  // Reached just for a value outside the enum; the box then has neither place nor size.
  return e;
}

// Unique within one tree but not across boards, as the board is not part of it. The root's gap is
// the bare prefix, and second then first gives "split-gap-10".
std::string gap_id(const SplitPath& path) {
  std::string id = "split-gap-";
  for (bool second : path) id.push_back(second ? '1' : '0');
  return id;
}

// `in.boards` must not be null.
Element pane_area(const SplitViewInput& in, const SplitViewActions& act) {
  auto settle = act.drag_settle;
  // The area, not a card, settles the drag: a drag released over the
  // sidebar, cancelled or carried out of the window reaches no card, and
  // the area hears it while cached, without rendering again.
  Element area = div()
                     .flex_row()
                     .flex_1()
                     .min_w(px(0))
                     .min_h(px(0))
                     .relative()
                     .on_drag_move<DraggedSession>([settle](const ui::DragMoveEvent& e,
                                                            const DraggedSession&, ui::Window& w) {
                       const auto size = w.size();
                       // The far edges are exclusive: in a window 900 wide, x 899 is inside and x
                       // 900 is outside.
                       const bool inside = e.position.x >= 0 && e.position.y >= 0 &&
                                           e.position.x < size.width && e.position.y < size.height;
                       if (settle) settle(true, inside);
                     })
                     .on_drag_end<DraggedSession>([settle](const DraggedSession&, ui::Window&) {
                       if (settle) settle(false, true);
                     });
  if (!in.sidebar_left) area = std::move(area).ml(px(8));
  if (!in.right_panel_shown) area = std::move(area).mr(px(8));
  auto laid_out = act.laid_out;
  // Absolute, so the measuring canvas fills the area without taking room from the cards in the
  // row.
  area = std::move(area).child(
      div().absolute().inset_0().child(ui::canvas(
                                           [laid_out](ui::Bounds b, ui::Window&) {
                                             if (laid_out) laid_out(b);
                                           },
                                           nullptr)
                                           .size_full()));

  const Boards& boards = *in.boards;
  // Must come before the lookup below: an open wall without a layout yields none, and the selected
  // run would be shown in place of the wall's page.
  if (boards.wall_open && !boards.wall)
    return std::move(area).child(act.empty_wall ? act.empty_wall() : div());
  const auto key = current_board(boards, in.selection, in.selected);
  const Layout* layout = current_layout(boards, in.selection, in.selected);
  if (key && layout) {
    // Zoom hides the other panes and the gaps without touching the tree, so the arrangement is
    // there again once the flag is off.
    if (layout->zoomed) return std::move(area).child(pane_card(in, act, layout->focus, true));
    return std::move(area).child(node(in, act, *key, layout->root, {}));
  }
  return std::move(area).child(pane_card(in, act, in.selection.value_or(""), false));
}

}  // namespace tarv::app::panes
