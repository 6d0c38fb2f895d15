/*
 * Builds the element tree of one session row, along with the ids, pick mode, left bar and texts it
 * uses. session_row keeps no state: it reads the session, the RowContext and the RowVariant, and
 * reports clicks and menu requests through the context's callbacks by launch id. Title, time or
 * jump key, and menu button share one hover group, so they switch together. A row whose
 * session_row_inputs text is unchanged is placed again as drawn, so any new value read here has to
 * enter that text too, or the row goes stale.
 */
#include "sidebar/session_row.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "icons/icons.hpp"
#include "keymap/overrides.hpp"
#include "sidebar/organize.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

std::string row_id(std::string_view launch_id) { return fmt::format("session-{}", launch_id); }

std::string more_id(std::string_view launch_id) {
  return fmt::format("session-more-{}", launch_id);
}

// Modifiers are read from the press, so releasing the key before the button still counts. Control
// or platform wins over shift when both are held, and keyboard activation is plain whatever is
// held.
PickMode pick_mode(const ui::ClickEvent& click) {
  if (click.from_keyboard) return PickMode::Plain;
  const auto& held = click.down.modifiers;
  if (held.control || held.platform) return PickMode::Toggle;
  if (held.shift) return PickMode::Range;
  return PickMode::Plain;
}

// The colour is converted once and captured by value, so the style function does not depend on the
// caller's palette.
ui::StyleFn keyboard_border(std::uint32_t accent) {
  return [colour = ui::rgb(accent)](ui::Style& st) {
    st.border_widths = {1, 1, 1, 1};
    st.border_color = colour;
  };
}

// Being in a collapsed block is tested first, so such a row never shows the pane bar. Shifting a
// 24-bit colour left by 8 makes room for the alpha byte: 0x112233 with 0x40 becomes 0x11223340,
// about a quarter opaque, and 0x99 is 60 percent. Both bars are centred in the 32 px row: 8 + 16 +
// 8 and 9 + 14 + 9.
std::optional<LeftBar> left_bar(const RowVariant& variant, bool in_pane, bool selected,
                                std::uint8_t scheme) {
  const auto& c = theme::palette(scheme);
  if (variant.in_collapsed_block) return LeftBar{(c.warning << 8) | 0xff, 8, 16};
  if (in_pane) return LeftBar{(c.text_primary << 8) | (selected ? 0x99u : 0x40u), 9, 14};
  return std::nullopt;
}

// The place counts from one, so the first numbered row asks the keymap for "cmd-1".
std::string jump_label(std::size_t place) { return keymap::label(fmt::format("cmd-{}", place)); }

// A stash with a due time shows when it will remind instead of how old the activity is. The folded
// check matters as well: once the session no longer counts as folded at now_ms, the relative time
// comes back even if until_ms is still set. Without any activity the text is empty.
std::string time_text(const protocol::Session& s, std::int64_t now_ms) {
  const auto& stash = s.details.stashed;
  if (stash && stash->until_ms && display::folded(s, now_ms))
    return fmt::format("{} 提醒", organize::when(*stash->until_ms, now_ms));
  auto activity = display::activity_ms(s);
  return activity ? display::relative_time(now_ms, *activity) : std::string();
}

// Uses the same title and signal calls as the drawn row, so the accessible label agrees with what
// is seen.
std::string row_label(const protocol::Session& s, std::span<const api::Launcher> launchers,
                      bool synced) {
  return fmt::format("{}，{}，{}", activity::session_title(s, launchers),
                     display::signal(s, synced).label, display::physical(s));
}

namespace {

// Shown only while the row is hovered, in the time slot's place just left
// of the dot; it opens the menu without selecting the row.
ui::Element more_box(const std::string& launch, const std::string& group, const RowContext& cx,
                     const theme::Palette& c) {
  auto button =
      ui::icon_button(c, icons::document(icons::Icon::More), more_id(launch), "会话操作")
          .size(ui::px(24))
          .on_click([on_menu = cx.on_menu, launch](const ui::ClickEvent& click, ui::Window& w) {
            // Stopped before on_menu is checked, so with no menu callback the click does nothing
            // instead of reaching the row's own handler.
            w.stop_propagation();
            if (on_menu) on_menu(launch, click.up.position, w);
          });
  // Absolute, so it takes no width from the title. The right offset of 22 is the row's padding of
  // 8 plus the dot slot's 14, which puts the button's edge against the dot; a top of 4 centres its
  // 24 px in the row's 32.
  return ui::div()
      .absolute()
      .top(ui::px(4))
      .right(ui::px(22))
      .opacity(0)
      .group_hover(group, [](ui::Style& st) { st.opacity = 1; })
      .child(std::move(button));
}

}  // namespace

// Works out the row's state first, then the container with its handlers, then the children from
// left to right. Any callback in the context may be empty, and the row then simply lacks that
// behaviour.
ui::Element session_row(const protocol::Session& s, const RowContext& cx,
                        const RowVariant& variant) {
  const auto& c = theme::palette(cx.scheme);
  auto status = display::signal(s, cx.synced);
  const bool selected = cx.selected_launch && *cx.selected_launch == s.launch_id;
  const bool emphasised = selected || display::needs_you(s) || s.details.marked_unread ||
                          status.tone == protocol::Tone::Working;
  // A run whose process ended and that has nothing unseen to show must not
  // pass for an idle live one: a quieter title, a hollow ring in the dot's
  // place and its status word on hover.
  const bool ended = domain::is_ended(s.phase) &&
                     (status.tone == protocol::Tone::Idle || status.tone == protocol::Tone::Muted);
  // Emphasis wins over ended for the title only: a selected row whose run ended has the primary
  // title colour but still gets the hollow ring.
  const auto title_colour = emphasised ? c.text_primary : ended ? c.text_muted : c.text_secondary;
  // A single pick is not marked; the fill starts with the second one.
  const bool picked = cx.picks.size() >= 2 &&
                      std::find(cx.picks.begin(), cx.picks.end(), s.launch_id) != cx.picks.end();
  // The launch id in the name keeps hovering one row from changing the others.
  auto group = fmt::format("session-hover-{}", s.launch_id);
  // A row found here shows its jump key in place of the time. The index is zero-based, so one
  // found at index 2 gets the label for place 3.
  const auto jump_at = std::find(cx.numbered.begin(), cx.numbered.end(), s.launch_id);
  // Neither a folded row nor a waiting row under a collapsed header takes
  // a drop or shows the drag's marks.
  const bool plain = !variant.in_folded_section && !variant.in_collapsed_block;
  const bool in_pane =
      std::find(cx.in_panes.begin(), cx.in_panes.end(), s.launch_id) != cx.in_panes.end();

  // The zero minimum width lets the title shrink below the length of its text, which the ellipsis
  // needs in a narrow row.
  auto title =
      ui::div()
          .id(fmt::format("session-title-{}", s.launch_id))
          .min_w(ui::px(0))
          .whitespace_nowrap()
          .text_ellipsis()
          .text_size(ui::px(13))
          .font_weight(emphasised ? 500 : 400)
          .text_color(ui::rgb(title_colour))
          .group_hover(group,
                       [text = c.text_primary](ui::Style& st) { st.text.color = ui::rgb(text); })
          .child(ui::text(activity::session_title(s, cx.launchers)));

  // Being relative makes the row the reference for the absolutely placed bar and menu button. The
  // height must stay equal to what line_height returns for a Row.
  auto row = ui::div()
                 .id(row_id(s.launch_id))
                 .group(group)
                 .role(ui::Role::Button)
                 .aria_label(row_label(s, cx.launchers, cx.synced))
                 .aria_selected(selected)
                 .relative()
                 .flex_row()
                 .items_center()
                 .h(ui::px(32))
                 .m_x(ui::px(6))
                 .pl(ui::px(6))
                 .pr(ui::px(8))
                 .gap(ui::px(6))
                 .rounded(6)
                 .flex_shrink_0()
                 .cursor_pointer()
                 .focus_visible(keyboard_border(c.accent));
  if (plain && cx.dragging == s.launch_id) row = std::move(row).opacity(0.45f);
  if (auto bar = left_bar(variant, in_pane, selected, cx.scheme))
    row = std::move(row).child(ui::div()
                                   .id(fmt::format("session-bar-{}", s.launch_id))
                                   .absolute()
                                   .left(ui::px(0))
                                   .top(ui::px(bar->top))
                                   .w(ui::px(2))
                                   .h(ui::px(bar->height))
                                   .rounded(9999)
                                   .bg(ui::rgba(bar->rgba)));
  // Hover fill is left off selected and picked rows, so the pointer does not replace the fill that
  // marks them.
  if (selected || picked)
    row = std::move(row).bg(ui::rgba(c.selected_fill));
  else
    row = std::move(row).hover(
        [fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
  // The agent state is checked too, so a tool name still on the record in another state is not
  // shown.
  if ((s.agent_state == domain::AgentState::Submitted ||
       s.agent_state == domain::AgentState::Running) &&
      s.details.current_tool)
    row = std::move(row).tooltip(fmt::format("{} · {}", status.label, *s.details.current_tool));
  else if (ended)
    row = std::move(row).tooltip(std::string(status.label));

  // The handlers run after this call has returned, so they capture copies of the id and the
  // callbacks, not references into s or cx.
  std::string launch = s.launch_id;
  // Dragging is offered on folded and waiting rows too; only dropping needs a plain row.
  if (cx.draggable) row = cx.draggable(std::move(row), s);
  if (cx.drop_target && plain) row = cx.drop_target(std::move(row), s);
  // Opens on the press, at the pointer, and stops the event so that no surrounding handler also
  // acts on it.
  if (cx.on_menu)
    row = std::move(row).on_mouse_down(
        ui::MouseButton::Right,
        [on_menu = cx.on_menu, launch](const ui::MouseDownEvent& m, ui::Window& w) {
          w.stop_propagation();
          on_menu(launch, m.position, w);
        });
  // When both callbacks are set only on_click runs. on_select is the fallback and gets neither the
  // pick mode nor the click count.
  return std::move(row)
      .on_click([on_select = cx.on_select, on_click = cx.on_click, launch](
                    const ui::ClickEvent& click, ui::Window&) {
        if (on_click)
          on_click(launch, pick_mode(click), click.click_count());
        else if (on_select)
          on_select(launch);
      })
      .child(ui::div()
                 .id(fmt::format("session-glyph-{}", s.launch_id))
                 .w(ui::px(16))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .text_color(ui::rgb(emphasised ? c.text_secondary : c.text_muted))
                 .child(icons::launcher_glyph(cx.marks, s.details.launcher_id, 14)))
      .child(ui::div()
                 .flex_1()
                 .min_w(ui::px(0))
                 .flex_row()
                 .items_center()
                 .gap(ui::rems(0.375f))
                 .child(std::move(title))
                 .when(s.details.pinned,
                       [&](ui::Element e) {
                         return std::move(e).child(
                             ui::div()
                                 .id(fmt::format("session-pin-{}", s.launch_id))
                                 .flex_shrink_0()
                                 .text_color(ui::rgb(c.text_muted))
                                 .child(ui::sized_icon(icons::document(icons::Icon::Pin), 11)));
                       }))
      .child(jump_at == cx.numbered.end()
                 ? ui::div()
                       .id(fmt::format("session-time-{}", s.launch_id))
                       .text_size(ui::px(11.5f))
                       .text_color(ui::rgb(c.text_muted))
                       .whitespace_nowrap()
                       .group_hover(group, [](ui::Style& st) { st.opacity = 0; })
                       .child(ui::text(time_text(s, cx.now_ms)))
                 : ui::div()
                       .id(fmt::format("session-jump-{}", s.launch_id))
                       .flex_shrink_0()
                       .group_hover(group, [](ui::Style& st) { st.opacity = 0; })
                       .child(ui::kbd(c, jump_label(static_cast<std::size_t>(
                                             jump_at - cx.numbered.begin() + 1)))))
      .child(ui::div()
                 .id(fmt::format("session-dot-{}", s.launch_id))
                 .aria_label(std::string(status.label))
                 .w(ui::px(14))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .child(ended ? status::ended_mark(cx.scheme)
                              : status::status_dot(status.tone, cx.scheme, cx.now_ms)))
      .child(more_box(s.launch_id, group, cx, c));
}

}  // namespace tarv::app::sidebar
