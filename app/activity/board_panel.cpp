/*
 * Turns a triage projection, the board's state and the window's facts into the element tree of the
 * activity panel, from the header and filters down to a scrolling list of sections.
 * `activity_panel` bundles its arguments in a `Panel`; `lines` decides which section heads and
 * cards exist and in what order, and `sections` hands them to a variable-height list that builds a
 * line when asked for it. Nothing here changes the board: clicks go out through the callbacks in
 * `PanelActions`, which may be empty and are tested before use. A change shows once the caller
 * renders again with a new projection.
 */
#include "activity/board_panel.hpp"

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/ui/variable_list.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/list_lines.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::activity {

namespace {

using icons::Icon;

// One click handler that stops the press from reaching the card below.
ui::Element quick_button(ui::Element e, std::function<void()> act) {
  // There are two stops because two events could reach the card: the mouse press is held back by
  // the element itself, and the click is held back in the handler. Without the second, pressing
  // the check or wall button would also run the card's own click and open the run.
  return std::move(e).stop_mouse_propagation().on_click(
      [act = std::move(act)](const ui::ClickEvent&, ui::Window& w) {
        w.stop_propagation();
        if (act) act();
      });
}

// The plain section marker, seven pixels wide. Sections pass a lower opacity when they hold
// nothing to look at. `flex_shrink_0` keeps the dot round when the row gets narrow.
ui::Element dot(std::uint32_t colour, float opacity) {
  return ui::div()
      .w(ui::px(7))
      .h(ui::px(7))
      .flex_shrink_0()
      .rounded(9999)
      .bg(ui::rgb(colour))
      .opacity(opacity);
}

// Everything one render needs, held by reference. The panel is a local of `activity_panel`, so
// event handlers must not capture `this` or these references: they run after the call has
// returned. That is why the handlers below copy the callback, the launch id and the colour they
// use.
struct Panel {
  const TriageProjection& p;
  const Board& board;
  const PanelContext& cx;
  const PanelActions& actions;
  const theme::Palette& c;

  // All three conditions count. A run in the unread section that has been read stays there because
  // it is frozen, and this marks it as such. If the same run finishes another turn and is unread
  // again, it stops being seen and is drawn as unread, although its id is still in the frozen set.
  bool seen(const Session& s, TriageBucket bucket) const {
    return bucket == TriageBucket::Unread && !is_unread(s, cx.synced) &&
           board.frozen.contains(s.launch_id);
  }

  // Builds one card: a meta line, a title line and an optional context block, with the quick
  // buttons laid over the top right corner. The bucket is passed in rather than worked out from
  // the session, since it says which section the card stands in, and a frozen run can stand in the
  // unread section without being unread.
  ui::Element card(const Session& s, TriageBucket bucket) const {
    const auto tone = display::signal(s, cx.synced).tone;
    const bool unread = is_unread(s, cx.synced);
    const bool is_seen = seen(s, bucket);
    // While the window says the selection is not shown, no card counts as current, even if a
    // launch is selected. The current card gets the selected fill and the side bar, and it is not
    // faded when seen.
    const bool current =
        cx.selection_shown && cx.selected_launch && *cx.selected_launch == s.launch_id;
    const bool in_wall = cx.in_wall && cx.in_wall(s.launch_id);
    // Emphasis gives the stronger text colours and the heavier title. It covers the current card,
    // unread runs and those that wait or work; seen, read and idle cards stay quiet unless one of
    // them is current.
    const bool emphasised =
        current || unread || bucket == TriageBucket::Attention || bucket == TriageBucket::Working;
    // Decides whether the check button appears. It asks whether there is a turn to mark or a mark
    // set by hand, which is a different question from `unread` above, so the button does not
    // depend on the card looking unread.
    const bool readable = display::read_turn(s).has_value() || s.details.marked_unread;
    // The hover group ties the card to its parts: hovering the card hides the age and shows the
    // quick buttons. The card and both `group_hover` calls must use this same string, and the
    // launch id in it keeps one card's hover from acting on another run's card.
    const auto group = fmt::format("activity-row-{}", s.launch_id);

    auto meta =
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(6))
            .text_size(ui::px(11.5f))
            .text_color(ui::rgb(c.text_faint))
            .child(ui::div()
                       .id(fmt::format("activity-glyph-{}", s.launch_id))
                       .flex_shrink_0()
                       .text_color(ui::rgb(emphasised ? c.text_secondary : c.text_muted))
                       .child(icons::launcher_glyph(cx.marks, s.details.launcher_id, 13)))
            .child(ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
                ui::text(sidebar::project_name(cx.workspaces, s.cwd))));
    if (in_wall)
      meta = std::move(meta).child(ui::div()
                                       .id(fmt::format("activity-in-wall-{}", s.launch_id))
                                       .flex_shrink_0()
                                       .text_color(ui::rgb(c.accent))
                                       .child(icons::sized(Icon::Wall, 10.5f)));
    // The seen chip takes the place of the age: the age below is skipped for a seen card, so the
    // line does not carry both.
    if (is_seen) {
      meta = std::move(meta).child(ui::div()
                                       .h(ui::px(15))
                                       .p_x(ui::px(4))
                                       .rounded(4)
                                       .bg(ui::rgba(c.subtle_fill))
                                       .text_size(ui::px(10))
                                       .child(ui::text("已查看")));
    }
    // A working run shows how long its turn has taken so far.
    if (auto took =
            bucket == TriageBucket::Working && cx.turn_time ? cx.turn_time(s) : std::nullopt)
      meta = std::move(meta).child(ui::div()
                                       .id(fmt::format("activity-turn-time-{}", s.launch_id))
                                       .text_size(ui::px(11))
                                       .text_color(ui::rgb(c.working))
                                       .whitespace_nowrap()
                                       .child(ui::text(std::move(*took))));
    // The age is left out when the session has no activity time. It is hidden on hover rather than
    // removed, so it keeps its width and the meta line does not shift under the pointer.
    if (auto at = is_seen ? std::nullopt : display::activity_ms(s)) {
      // The quick actions stand over the meta line's end while the card is
      // hovered: the age gives them its place rather than showing through.
      meta = std::move(meta).child(
          ui::div()
              .id(fmt::format("activity-age-{}", s.launch_id))
              .group_hover(group, [](ui::Style& st) { st.visibility = ui::Visibility::Hidden; })
              .text_size(ui::px(11))
              .text_color(ui::rgb(c.text_muted))
              .whitespace_nowrap()
              .child(ui::text(display::relative_time(cx.now_ms, *at))));
    }

    // Idle and muted runs get no dot and no room for one, so their titles start at the left edge.
    // Other tones reserve a fixed 14 pixels, which lines their titles up with one another.
    auto title = ui::div().flex_row().items_center().gap(ui::px(2));
    if (tone != protocol::Tone::Idle && tone != protocol::Tone::Muted)
      title = std::move(title).child(ui::div()
                                         .w(ui::px(14))
                                         .flex_shrink_0()
                                         .child(status::status_dot(tone, cx.scheme, cx.now_ms)));
    // `flex_1` with a minimum width of zero lets a long title shrink below its natural width and
    // end in an ellipsis. Without the zero minimum it could push the row wider than the card.
    title = std::move(title).child(
        ui::div()
            .flex_1()
            .min_w(ui::px(0))
            .whitespace_nowrap()
            .text_ellipsis()
            .text_size(ui::px(13))
            .font_weight(emphasised ? 500 : 400)
            .text_color(ui::rgb(emphasised ? c.text_primary : c.text_secondary))
            .child(ui::text(session_title(s, cx.launchers))));

    auto body = ui::div().flex_col().gap(ui::px(3)).child(std::move(meta)).child(std::move(title));
    // A run without context keeps just its two lines. For a waiting run the text is what the user
    // has to answer, so it goes in a tinted, bordered box; in other sections it is faint text
    // under an optional badge. Both are clamped to two lines, which bounds the card's height.
    if (auto context = card_context(s, bucket, cx.synced, cx.scheme)) {
      if (bucket == TriageBucket::Attention) {
        body = std::move(body).child(ui::div()
                                         .p_y(ui::px(4))
                                         .p_x(ui::px(7))
                                         .rounded(5)
                                         .bg(ui::rgba(theme::tint(c.warning, 0x16)))
                                         .border(1)
                                         .border_color(ui::rgba(theme::tint(c.warning, 0x30)))
                                         .text_size(ui::px(11.5f))
                                         .line_height(ui::px(15.5f))
                                         .line_clamp(2)
                                         .child(ui::text(context->text)));
      } else {
        auto column = ui::div().flex_col().gap(ui::px(3));
        if (context->badge)
          column = std::move(column).child(
              ui::div().flex_row().child(ui::pill(context->badge->first, context->badge->second)));
        if (!context->text.empty())
          column = std::move(column).child(ui::div()
                                               .text_size(ui::px(11.5f))
                                               .line_height(ui::px(15.5f))
                                               .line_clamp(2)
                                               .text_color(ui::rgb(c.text_faint))
                                               .child(ui::text(context->text)));
        body = std::move(body).child(std::move(column));
      }
    }

    // The buttons are laid out but invisible until the card is hovered. Being absolute they take
    // no space in the flow, so showing them does not change the card's height, which the list has
    // measured. They are placed against the card, which is why the card itself is `relative`.
    auto quick =
        ui::div()
            .absolute()
            .top(ui::px(-1))
            .right(ui::px(17))
            .flex_row()
            .invisible()
            .group_hover(group, [](ui::Style& st) { st.visibility = ui::Visibility::Visible; });
    if (readable) {
      auto launch = s.launch_id;
      quick = std::move(quick).child(quick_button(
          ui::div()
              .id(fmt::format("activity-read-{}", s.launch_id))
              .group(fmt::format("activity-read-btn-{}", s.launch_id))
              .role(ui::Role::Button)
              .aria_label("标为已读")
              .tooltip("标为已读")
              .w(ui::px(20))
              .h(ui::px(20))
              .rounded(4)
              .flex_row()
              .items_center()
              .justify_center()
              .text_color(ui::rgb(c.text_faint))
              .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
              .child(icons::sized(Icon::Check, 11.5f)),
          [mark = actions.mark_read, launch] {
            if (mark) mark(launch);
          }));
    }
    {
      // The wall button is there on each card, whatever its bucket. Its label, tooltip and colour
      // follow `in_wall`, and when the run is already on the wall it keeps a tinted fill instead
      // of a hover fill.
      auto wall = ui::div()
                      .id(fmt::format("activity-wall-{}", s.launch_id))
                      .group(fmt::format("activity-wall-btn-{}", s.launch_id))
                      .role(ui::Role::Button)
                      .aria_label(card_wall_label(in_wall))
                      .tooltip(card_wall_tooltip(in_wall))
                      .w(ui::px(20))
                      .h(ui::px(20))
                      .rounded(4)
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .text_color(ui::rgb(in_wall ? c.accent : c.text_muted))
                      .child(icons::sized(Icon::Wall, 11));
      if (in_wall)
        wall = std::move(wall).bg(ui::rgba((c.accent << 8) | 0x22));
      else
        wall = std::move(wall).hover(
            [fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
      // The handler passes `in_wall` as it was when the card was drawn, so the receiver learns
      // which state the user saw and clicked on, not just that a toggle was asked for.
      quick = std::move(quick).child(quick_button(
          std::move(wall), [toggle = actions.toggle_wall, launch = s.launch_id, in_wall] {
            if (toggle) toggle(launch, in_wall);
          }));
    }

    auto e = ui::div()
                 .id(fmt::format("activity-card-{}", s.launch_id))
                 .group(group)
                 .role(ui::Role::Button)
                 .aria_label(fmt::format("{}，{}", session_title(s, cx.launchers),
                                         display::signal(s, cx.synced).label))
                 .aria_selected(current)
                 .relative()
                 .pt(ui::px(7))
                 .pb(ui::px(7))
                 .pl(ui::px(10))
                 .pr(ui::px(8))
                 .rounded(7)
                 .cursor_pointer()
                 .child(std::move(body))
                 .child(std::move(quick));
    // The current card gets no hover fill, as that would replace its selected fill while the
    // pointer rests on it.
    if (current)
      e = std::move(e).bg(ui::rgba(c.selected_fill));
    else
      e = std::move(e).hover(
          [fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
    if (is_seen && !current) e = std::move(e).opacity(0.72f);
    // The bar on the left edge marks the current card and waiting ones. A card that is both gets
    // the warning colour, so selecting a waiting run does not hide that it still needs an answer;
    // its selected fill shows the selection.
    if (current || bucket == TriageBucket::Attention)
      e = std::move(e).child(
          ui::div()
              .absolute()
              .left(ui::px(2))
              .top(ui::px(8))
              .bottom(ui::px(8))
              .w(ui::px(2))
              .rounded(9999)
              .bg(ui::rgb(bucket == TriageBucket::Attention ? c.warning : c.accent)));
    // The drag source takes the finished card and gives back the element to go on with, so the
    // result must be assigned. The menu and click handlers are attached after it, to the element
    // that is returned.
    if (actions.draggable) e = actions.draggable(std::move(e), s);
    // The right press is stopped here so that it opens the card's menu and does nothing in the
    // elements around it. The position is passed on as the event gives it, for placing the menu.
    if (actions.menu)
      e = std::move(e).on_mouse_down(
          ui::MouseButton::Right,
          [menu = actions.menu, launch = s.launch_id](const ui::MouseDownEvent& m, ui::Window& w) {
            w.stop_propagation();
            menu(launch, m.position, w);
          });
    return std::move(e).on_click(
        [select = actions.select, launch = s.launch_id](const ui::ClickEvent&, ui::Window&) {
          if (select) select(launch);
        });
  }

  // A small text button for a section's head. `label` is what assistive tools read and can be
  // longer than the visible `text`. It returns a plain element, so a caller can still chain more
  // onto it, as the mark-all button does with its tooltip.
  ui::Element header_button(std::string id, std::string text, std::string label,
                            std::function<void()> act) const {
    return ui::div()
        .id(std::move(id))
        .role(ui::Role::Button)
        .aria_label(std::move(label))
        .h(ui::px(20))
        .p_x(ui::px(6))
        .rounded(5)
        .flex_row()
        .items_center()
        .text_size(ui::px(11))
        .text_color(ui::rgb(c.text_faint))
        .cursor_pointer()
        .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
        .on_click([act = std::move(act)](const ui::ClickEvent&, ui::Window&) {
          if (act) act();
        })
        .child(ui::text(std::move(text)));
  }

  // Builds a section's head and, when the list is empty, the hint under it. The cards are not
  // children of this element: `add_cards` queues them as separate lines, so a long section need
  // not be built as a whole. `count` is passed apart from the list because the unread section
  // counts fewer runs than it shows once some are seen.
  ui::Element section(std::string id, std::string title, unsigned count, TriageBucket bucket,
                      const std::vector<const Session*>& list, std::string empty) const {
    ui::Element marker = ui::div();
    // The first two markers dim when the list is empty, but the unread one goes by `count`. A
    // section holding three seen runs and no unread one therefore shows a dim dot above its three
    // cards. The working marker becomes the same status dot the cards use while something runs.
    switch (bucket) {
      case TriageBucket::Attention: marker = dot(c.warning, list.empty() ? 0.35f : 1); break;
      case TriageBucket::Working:
        marker = list.empty() ? dot(c.accent, 0.35f)
                              : status::status_dot(protocol::Tone::Working, cx.scheme, cx.now_ms);
        break;
      default: marker = dot(c.success, count == 0 ? 0.35f : 1); break;
    }
    auto head = ui::div()
                    .h(ui::px(24))
                    .p_x(ui::px(6))
                    .flex_row()
                    .items_center()
                    .gap(ui::px(6))
                    .child(std::move(marker))
                    .child(ui::div()
                               .text_size(ui::px(11.5f))
                               .font_weight(600)
                               .text_color(ui::rgb(c.text_secondary))
                               .child(ui::text(std::move(title))))
                    .child(ui::div()
                               .text_size(ui::px(11))
                               .text_color(ui::rgb(c.text_faint))
                               .child(ui::text(std::to_string(count))))
                    .child(ui::div().flex_1());
    // One button at most stands here. While there are results to mark read the head offers that;
    // once none is left and seen entries remain, the same place offers to fold those away. The
    // list is copied into the handler, so a click marks the runs this render knew of, not ones
    // that finish between the render and the click.
    if (bucket == TriageBucket::Unread) {
      if (!p.readable.empty())
        head = std::move(head).child(
            header_button("activity-mark-all-read", "全部已读", "全部标为已读",
                          [mark = actions.mark_all_read, list = p.readable] {
                            if (mark) mark(list);
                          })
                .tooltip("将未读完成结果全部标为已读（不影响待处理请求）"));
      else if (p.has_frozen)
        head = std::move(head).child(header_button("activity-flush-frozen", "收起已看",
                                                   "收起已看条目", actions.flush_frozen));
    }
    // The section's cards follow its head as lines of their own.
    auto out = ui::div().id(std::move(id)).flex_col().child(std::move(head));
    if (list.empty())
      return std::move(out).child(ui::div()
                                      .p_y(ui::px(10))
                                      .p_x(ui::px(8))
                                      .text_size(ui::px(11.5f))
                                      .text_color(ui::rgb(c.text_muted))
                                      .child(ui::text(std::move(empty))));
    return out;
  }

  // Builds just the clickable head of the read or idle section. The count is the full list's, so
  // it tells how many runs are there even while folded. The cards are added by `lines` when
  // `expanded` is set, and the click changes nothing here: the callback flips the flag and a later
  // render shows the result.
  ui::Element folded_section(std::string id, std::string title, bool expanded,
                             const std::vector<const Session*>& list,
                             const std::function<void()>& toggle) const {
    auto head = ui::div()
                    .id(std::move(id))
                    .role(ui::Role::Button)
                    .aria_label(fmt::format("{}，{} 个会话{}", title, list.size(),
                                            expanded ? "，已展开" : "，已折叠"))
                    .aria_expanded(expanded)
                    .h(ui::px(26))
                    .p_x(ui::px(6))
                    .rounded(6)
                    .flex_row()
                    .items_center()
                    .gap(ui::px(5))
                    .text_color(ui::rgb(c.text_faint))
                    .cursor_pointer()
                    .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
                    .on_click([toggle](const ui::ClickEvent&, ui::Window&) {
                      if (toggle) toggle();
                    })
                    .child(icons::sized(expanded ? Icon::ChevronDown : Icon::ChevronRight, 11.5f))
                    .child(ui::div()
                               .text_size(ui::px(11.5f))
                               .font_weight(500)
                               .child(ui::text(std::move(title))))
                    .child(ui::div()
                               .text_size(ui::px(11))
                               .text_color(ui::rgb(c.text_muted))
                               .child(ui::text(std::to_string(list.size()))));
    return head;
  }

  // One status filter with its count. The pill stays clickable at a count of zero, so an empty
  // section can still be chosen and show its hint.
  ui::Element status_pill(StatusFilter filter, std::string id, std::string label,
                          unsigned count) const {
    const bool selected = board.status == filter;
    const bool all = filter == StatusFilter::All;
    auto e = ui::div()
                 .id(std::move(id))
                 .role(ui::Role::Button)
                 .aria_label(fmt::format("{} {}", label, count))
                 .aria_selected(selected)
                 .h(ui::px(23))
                 .p_x(ui::px(7))
                 .rounded(6)
                 .flex_row()
                 .items_center()
                 .gap(ui::px(4))
                 .flex_shrink_0()
                 .text_size(ui::px(11.5f))
                 .cursor_pointer()
                 .on_click([set = actions.set_status, filter](const ui::ClickEvent&, ui::Window&) {
                   if (set) set(filter);
                 });
    // The dot appears when something waits, whether or not this pill is selected, so waiting runs
    // are noticed under another filter too. The palette's warning colour stands in if the tone has
    // no colour in this scheme.
    if (filter == StatusFilter::Attention && count > 0)
      e = std::move(e).child(ui::div().w(ui::px(6)).h(ui::px(6)).rounded(9999).bg(
          ui::rgb(status::tone_colour(protocol::Tone::Attention, cx.scheme).value_or(c.warning))));
    e = std::move(e).child(ui::text(std::move(label)));
    // The pill for all runs leaves out a zero, while the others show theirs: with nothing active
    // the row reads as a bare first pill followed by three zeros.
    if (!all || count > 0)
      e = std::move(e).child(ui::div()
                                 .text_size(ui::px(10.5f))
                                 .text_color(ui::rgb(c.text_faint))
                                 .child(ui::text(std::to_string(count))));
    // Returning early keeps the hover fill and the fading below off the selected pill. An empty
    // filter that is selected thus stays at full strength.
    if (selected)
      return std::move(e)
          .bg(ui::rgba(c.selected_fill))
          .text_color(ui::rgb(c.text_primary))
          .font_weight(500);
    e = std::move(e)
            .text_color(ui::rgb(c.text_secondary))
            .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
    if (count == 0 && !all) e = std::move(e).opacity(0.55f);
    return e;
  }

  // One project filter. An empty `path` is the chip for all projects: comparing optionals makes it
  // selected exactly when no project filter is set, and clicking it passes the empty value on,
  // which clears the filter. An empty `count` leaves the number out, which differs from a count of
  // zero.
  ui::Element project_chip(ui::ElementId id, std::string label, std::optional<unsigned> count,
                           std::optional<std::string> path) const {
    const bool selected = board.project == path;
    auto e = ui::div()
                 .id(std::move(id))
                 .role(ui::Role::Button)
                 .aria_label(label)
                 .aria_selected(selected)
                 .h(ui::px(22))
                 .p_x(ui::px(7))
                 .rounded(5)
                 .flex_row()
                 .items_center()
                 .gap(ui::px(3))
                 .flex_shrink_0()
                 .text_size(ui::px(11))
                 .cursor_pointer()
                 .on_click([set = actions.set_project, path](const ui::ClickEvent&, ui::Window&) {
                   if (set) set(path);
                 })
                 .child(ui::div()
                            .max_w(ui::px(110))
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .child(ui::text(std::move(label))));
    if (count)
      e = std::move(e).child(ui::div()
                                 .text_size(ui::px(10.5f))
                                 .text_color(ui::rgb(c.text_muted))
                                 .child(ui::text(std::to_string(*count))));
    if (selected)
      return std::move(e)
          .bg(ui::rgba(c.selected_fill))
          .text_color(ui::rgb(c.text_primary))
          .font_weight(500);
    return std::move(e)
        .text_color(ui::rgb(c.text_faint))
        .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
  }

  // The top row, with the jump to the next pending run and the wall button. The empty stretch on
  // the left is the handle for dragging the window, so it must fill the height and the width the
  // buttons leave.
  ui::Element header() const {
    const bool any = !p.urgent.empty();
    auto next = ui::div()
                    .id("activity-vezu-urgent")
                    .role(ui::Role::Button)
                    .aria_label("下一条待处理")
                    .h(ui::px(26))
                    .p_x(ui::px(6))
                    .rounded(6)
                    .flex_row()
                    .items_center()
                    .gap(ui::px(2))
                    .text_size(ui::px(11.5f))
                    .child(ui::text("下一条"))
                    .child(icons::sized(Icon::ChevronRight, 12));
    // With nothing pending the button stays in place but faded, with a tooltip that says why, and
    // has no click handler. Keeping it there stops the row from shifting as runs come and go.
    if (any)
      next = std::move(next)
                 .tooltip(fmt::format("跳到下一条待处理或未读完成（共 {} 条）", p.urgent.size()))
                 .text_color(ui::rgb(c.text_secondary))
                 .cursor_pointer()
                 .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
                 .on_click([go = actions.next_urgent](const ui::ClickEvent&, ui::Window&) {
                   if (go) go();
                 });
    else
      next = std::move(next)
                 .tooltip("当前没有等待介入或未读完成的会话")
                 .text_color(ui::rgb(c.text_muted))
                 .opacity(0.45f);
    return ui::div()
        .h(ui::px(44))
        .flex_shrink_0()
        .pl(ui::px(14))
        .pr(ui::px(8))
        .flex_row()
        .items_center()
        .gap(ui::rems(0.25f))
        .child(ui::div()
                   .id("activity-sidebar-title")
                   .flex_1()
                   .h_full()
                   .on_mouse_down(ui::MouseButton::Left,
                                  [](const ui::MouseDownEvent&, ui::Window& w) { w.start_move(); }))
        .child(std::move(next))
        .child(wall_button());
  }

  // Lays the sessions that most need the user out on the wall.
  ui::Element wall_button() const {
    // The projection has already chosen these runs; the button shows how many there are and hands
    // the same list over on a click. With none it is faded and gets neither a count nor a click
    // handler.
    const auto n = p.wall.size();
    auto button = ui::div()
                      .id("activity-open-wall")
                      .role(ui::Role::Button)
                      .aria_label(wall_button_label(n))
                      .tooltip(wall_button_tooltip(n))
                      .h(ui::px(28))
                      .p_x(ui::px(6))
                      .rounded(6)
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .gap(ui::rems(0.25f))
                      .text_size(ui::px(11.5f))
                      .child(ui::div()
                                 .text_color(ui::rgb(n > 0 ? c.text_secondary : c.text_faint))
                                 .child(icons::sized(Icon::Wall, 14)));
    if (n == 0) return std::move(button).opacity(0.45f);
    return std::move(button)
        .child(ui::div()
                   .id("activity-open-wall-count")
                   .text_size(ui::px(11))
                   .text_color(ui::rgb(c.text_muted))
                   .child(ui::text(std::to_string(n))))
        .cursor_pointer()
        .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
        .on_click([open = actions.open_wall, wall = p.wall](const ui::ClickEvent&, ui::Window&) {
          if (open) open(wall);
        });
  }

  ui::Element title_row() const {
    auto row = ui::div()
                   .h(ui::px(24))
                   .flex_shrink_0()
                   .p_x(ui::px(12))
                   .mb(ui::px(2))
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .text_size(ui::px(11.5f))
                   .font_weight(600)
                   .text_color(ui::rgb(c.text_secondary))
                   .child(ui::text("会话动态"));
    if (p.working_count > 0)
      row = std::move(row).child(ui::div()
                                     .text_size(ui::px(11))
                                     .font_weight(400)
                                     .text_color(ui::rgb(c.text_faint))
                                     .child(ui::text(fmt::format("{} 运行中", p.working_count))));
    return row;
  }

  // Wraps the search input it is handed, without knowing what kind of element that is. The clear
  // button appears when the query is not empty, and it tests the board's query rather than the
  // input's text, so the two have to be kept in step by whoever handles `clear_search`.
  ui::Element search_well(ui::Element input) const {
    auto well =
        ui::div()
            .h(ui::px(30))
            .flex_shrink_0()
            .m_x(ui::px(10))
            .mb(ui::px(6))
            .p_x(ui::px(9))
            .rounded(8)
            .bg(ui::rgba(c.subtle_fill))
            .flex_row()
            .items_center()
            .gap(ui::rems(0.375f))
            .child(
                ui::div().text_color(ui::rgb(c.text_faint)).child(icons::sized(Icon::Search, 13)))
            .child(ui::div().flex_1().min_w(ui::px(0)).child(std::move(input)));
    if (board.query.empty()) return well;
    return std::move(well).child(
        ui::div()
            .id("activity-search-clear")
            .role(ui::Role::Button)
            .aria_label("清除搜索")
            .w(ui::px(18))
            .h(ui::px(18))
            .rounded(4)
            .flex_row()
            .items_center()
            .justify_center()
            .text_color(ui::rgb(c.text_faint))
            .cursor_pointer()
            .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
            .on_click([clear = actions.clear_search](const ui::ClickEvent&, ui::Window&) {
              if (clear) clear();
            })
            .child(icons::sized(Icon::Close, 11)));
  }

  // The status pills, then the project chips below when they are of use. Both rows scroll
  // sideways, so many projects or a narrow column do not squeeze or wrap them.
  ui::Element filters() const {
    auto pills =
        ui::div()
            .id("activity-status-pills")
            .w_full()
            .flex_row()
            .items_center()
            .gap(ui::px(3))
            .overflow_x_scroll()
            .child(status_pill(StatusFilter::All, "activity-status-all", "全部", p.active_count))
            .child(status_pill(StatusFilter::Attention, "activity-status-attention", "需要你",
                               p.attention_count))
            .child(status_pill(StatusFilter::Working, "activity-status-working", "运行",
                               p.working_count))
            .child(status_pill(StatusFilter::Unread, "activity-status-unread", "未读",
                               p.unread_count));
    auto block = ui::div()
                     .flex_col()
                     .flex_shrink_0()
                     .p_x(ui::px(10))
                     .pb(ui::px(6))
                     .gap(ui::px(4))
                     .child(std::move(pills));
    // With fewer than two projects there is nothing to choose between, so the chips are left out.
    // A set project filter keeps them, even with one project or none in the list, because the chip
    // for all projects is how the user gets out of it.
    if (p.projects.size() < 2 && !board.project) return block;
    auto chips =
        ui::div()
            .id("activity-project-chips")
            .w_full()
            .flex_row()
            .items_center()
            .gap(ui::px(3))
            .overflow_x_scroll()
            .child(project_chip("activity-filter-all", "全部项目", std::nullopt, std::nullopt));
    // The chip's id is a shared name plus its index, which keeps the chips of one row apart. The
    // path, not the index, is what a click sends.
    for (std::size_t i = 0; i < p.projects.size(); ++i)
      chips = std::move(chips).child(
          project_chip(ui::ElementId("activity-filter", static_cast<std::int64_t>(i)),
                       p.projects[i].name, p.projects[i].count, p.projects[i].path));
    return std::move(block).child(std::move(chips));
  }

  ui::Element empty_state() const {
    // The status is not looked at, because `lines` shows this state under the status for all runs
    // and nowhere else. What can have emptied the list by choice is then the query or the project,
    // and in that case the text says so and a button resets the filters.
    const bool filtered = !board.query.empty() || board.project;
    auto e = ui::div()
                 .flex_col()
                 .items_center()
                 .p_y(ui::px(28))
                 .p_x(ui::px(10))
                 .gap(ui::rems(0.5f))
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(c.text_faint))
                 .child(ui::text(filtered ? "当前筛选条件下没有会话" : "暂时没有活跃会话"));
    if (!filtered) return e;
    return std::move(e).child(
        ui::text_button(c, "清除筛选", "activity-reset-filters")
            .on_click([reset = actions.reset_filters](const ui::ClickEvent&, ui::Window&) {
              if (reset) reset();
            }));
  }

  // The board's lines: each section's head, then its cards (those of a
  // folded section only while it is open).
  struct Line {
    // Makes the element on demand. Building is put off so that a list of many runs costs little
    // for the lines that are not drawn.
    std::function<ui::Element()> build;
    // Identifies the line from one render to the next, so it must depend on what the line shows
    // and not on its position.
    std::uint64_t key = 0;
    // The height assumed for the line, in pixels, without the gap above a section.
    float estimate = 24;
    // Set on section heads and on the empty state; `sections` puts a gap above such a line unless
    // it is the first.
    bool starts_section = false;
  };

  // A 64-bit FNV-1a hash over both parts. The byte 0xff is mixed in after each part as a
  // separator: it does not occur in UTF-8 text, so "ab" with "c" and "a" with "bc" feed different
  // bytes. Without it both pairs would hash the same run of letters and two lines could share a
  // key.
  static std::uint64_t key_of(std::string_view a, std::string_view b = {}) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (auto part : {a, b}) {
      for (unsigned char ch : part) h = (h ^ ch) * 0x100000001B3ull;
      h = (h ^ 0xff) * 0x100000001B3ull;
    }
    return h;
  }

  // Queues a card line for each session. The key joins the section's id with the launch, so a run
  // that moves from working to unread becomes a new line rather than keeping what was known of the
  // old one, whose height may differ. The two pixels of padding belong to the line, so they are
  // part of its height.
  void add_cards(std::vector<Line>& lines, const std::vector<const Session*>& list,
                 TriageBucket bucket, std::string_view section) const {
    for (const auto* s : list)
      lines.push_back(
          {[this, s, bucket] { return ui::div().flex_col().pt(ui::px(2)).child(card(*s, bucket)); },
           key_of(section, s->launch_id), 50, false});
  }

  // Lists the lines in display order: waiting, working, unread, then the two folded sections. The
  // local helpers push a section's head and then its cards, and the code after them decides which
  // sections take part.
  std::vector<Line> lines() const {
    std::vector<Line> out;
    const auto unread_count = unread_shown(p, cx.synced);
    // The builders run after this helper has returned. The ids and texts are string literals, so
    // copying their pointers is enough. The list is captured by reference, which works because it
    // names a vector in the projection and not a local copy; passing a temporary here would leave
    // the builder with a dangling reference.
    auto add_section = [&](const char* id, const char* title, unsigned count, TriageBucket bucket,
                           const std::vector<const Session*>& list, const char* empty) {
      // An empty section is a head of 24 pixels plus its hint, hence the larger estimate of 60.
      out.push_back({[=, this, &list] { return section(id, title, count, bucket, list, empty); },
                     key_of(id), list.empty() ? 60.0f : 24.0f, true});
      add_cards(out, list, bucket, id);
    };
    auto attention = [&] {
      add_section("activity-sec-attention", "需要你", static_cast<unsigned>(p.attention.size()),
                  TriageBucket::Attention, p.attention, "没有等待授权或回答的会话");
    };
    auto working = [&] {
      add_section("activity-sec-working", "运行中", static_cast<unsigned>(p.working.size()),
                  TriageBucket::Working, p.working, "当前没有运行中的会话");
    };
    auto unread = [&] {
      add_section("activity-sec-unread", "未读完成", unread_count, TriageBucket::Unread, p.unread,
                  "没有未读完成的会话");
    };
    // Pushes the head whether or not the section is open, and the cards when it is. As above, the
    // list and the callback are held by reference and must be the projection's and the actions'
    // own members.
    auto folded = [&](const char* id, const char* title, bool expanded, TriageBucket bucket,
                      const std::vector<const Session*>& list,
                      const std::function<void()>& toggle) {
      out.push_back(
          {[=, this, &list, &toggle] { return folded_section(id, title, expanded, list, toggle); },
           key_of(id), 26, true});
      if (expanded) add_cards(out, list, bucket, id);
    };
    // Under a single status its section is shown even when empty, so the user reads its hint
    // instead of a blank panel. The folded sections are left out.
    switch (board.status) {
      case StatusFilter::Attention: attention(); return out;
      case StatusFilter::Working: working(); return out;
      case StatusFilter::Unread: unread(); return out;
      case StatusFilter::All: break;
    }
    // The folded sections count as content: with nothing active but some idle runs, the panel
    // shows the idle head rather than the empty state.
    if (p.attention.empty() && p.working.empty() && p.unread.empty() && p.read.empty() &&
        p.idle.empty()) {
      out.push_back({[this] { return empty_state(); }, key_of("empty"), 90, true});
      return out;
    }
    // Under all statuses an empty section is skipped, so the hints passed to `add_section` are
    // seen when its status is chosen by itself.
    if (!p.attention.empty()) attention();
    if (!p.working.empty()) working();
    if (!p.unread.empty()) unread();
    if (!p.read.empty())
      folded("activity-toggle-read", "已查看", board.show_read, TriageBucket::Read, p.read,
             actions.toggle_read);
    if (!p.idle.empty())
      folded("activity-toggle-idle", "空闲", board.show_idle, TriageBucket::Idle, p.idle,
             actions.toggle_idle);
    return out;
  }

  // Only the lines near the viewport are built.
  ui::Element sections() const {
    // The lines are worked out once here, and the keys, estimates and builders below all use the
    // same indexes into them.
    auto all = lines();
    // The window can lend a list state through the context. Without one a fresh state is made for
    // this render, so no scroll position is carried over from the last.
    auto state = cx.list ? *cx.list : ui::ListState(50);
    std::vector<std::uint64_t> ids;
    ids.reserve(all.size());
    for (const auto& l : all) ids.push_back(l.key);
    // The estimate adds the same ten pixels that the builder below puts above a section that is
    // not first. The two conditions have to stay the same: a second section's head with cards is
    // estimated at 24 + 10 = 34 pixels, the first one's at 24.
    widgets::set_lines(state, std::move(ids), [&](std::size_t i) {
      return all[i].estimate + (all[i].starts_section && i > 0 ? 10 : 0);
    });
    ui::ListOptions options;
    options.inset_top = 2;
    options.inset_bottom = 12;
    return ui::variable_list(
               "activity-sidebar-scroll", state,
               [&](std::size_t i) {
                 auto e = all[i].build();
                 // Ten pixels between sections.
                 if (all[i].starts_section && i > 0)
                   return ui::div().flex_col().pt(ui::px(10)).child(std::move(e));
                 return e;
               },
               std::move(options))
        .flex_1()
        .min_h(ui::px(0))
        .p_x(ui::px(6));
  }
};

}  // namespace

std::string wall_button_label(std::size_t n) {
  return n == 0 ? std::string("铺进多项目分屏") : fmt::format("铺进多项目分屏 ({})", n);
}

std::string wall_button_tooltip(std::size_t n) {
  if (n == 0) return "当前没有等待介入、运行中或未读完成的会话";
  return fmt::format("将最需要关注的 {} 个会话一键铺进多项目分屏（最多 {} 格）", n,
                     wall_button_limit);
}

std::string card_wall_label(bool in_wall) { return in_wall ? "移出多项目分屏" : "加入多项目分屏"; }

std::string card_wall_tooltip(bool in_wall) {
  return in_wall ? "已在多项目分屏中 · 点击移出" : "加入多项目分屏";
}

// Counts the runs in the unread section that are still unread. Runs kept there as seen are left
// out: with three cards of which one was marked read, the head says 2 above three cards.
unsigned unread_shown(const TriageProjection& projection, bool synced) {
  unsigned n = 0;
  for (const auto* s : projection.unread)
    if (is_unread(*s, synced)) ++n;
  return n;
}

ui::Element activity_panel(const TriageProjection& projection, const Board& board,
                           const PanelContext& cx, const PanelActions& actions,
                           ui::Element search) {
  // The palette is looked up once per render and shared by reference with the methods that draw.
  const auto& c = theme::palette(cx.scheme);
  Panel panel{projection, board, cx, actions, c};
  // The header, title, search and filter rows refuse to shrink, and the section list takes the
  // height that is left and scrolls within it. The fixed width with no shrinking keeps the panel
  // at the size the window gave it.
  return ui::div()
      .id("activity-sidebar")
      .flex_col()
      .w(ui::px(cx.width))
      .flex_shrink_0()
      .h_full()
      .bg(ui::rgb(c.panel_fill))
      .border_r(1)
      .border_color(ui::rgba(c.border))
      .child(panel.header())
      .child(panel.title_row())
      .child(panel.search_well(std::move(search)))
      .child(panel.filters())
      .child(panel.sections());
}

}  // namespace tarv::app::activity
