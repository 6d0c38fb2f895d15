#include "sidebar/session_row.hpp"

#include <fmt/format.h>

#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

std::string row_id(std::string_view launch_id) { return fmt::format("session-{}", launch_id); }

std::string row_label(const protocol::Session& s, std::span<const api::Launcher> launchers,
                      bool synced) {
  return fmt::format("{}，{}，{}", activity::session_title(s, launchers),
                     display::signal(s, synced).label, display::physical(s));
}

ui::Element session_row(const protocol::Session& s, const RowContext& cx) {
  const auto& c = theme::palette(cx.scheme);
  auto status = display::signal(s, cx.synced);
  const bool selected = cx.selected_launch && *cx.selected_launch == s.launch_id;
  const bool emphasised = selected || display::needs_you(s) || s.details.marked_unread ||
                          status.tone == protocol::Tone::Working;
  auto activity = display::activity_ms(s);
  std::string when = activity ? display::relative_time(cx.now_ms, *activity) : std::string();
  auto group = fmt::format("session-hover-{}", s.launch_id);

  auto title =
      ui::div()
          .id(fmt::format("session-title-{}", s.launch_id))
          .min_w(ui::px(0))
          .whitespace_nowrap()
          .text_ellipsis()
          .text_size(ui::px(13))
          .font_weight(emphasised ? 500 : 400)
          .text_color(ui::rgb(emphasised ? c.text_primary : c.text_secondary))
          .group_hover(group,
                       [text = c.text_primary](ui::Style& st) { st.text.color = ui::rgb(text); })
          .child(ui::text(activity::session_title(s, cx.launchers)));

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
                 .cursor_pointer();
  if (selected)
    row = std::move(row).bg(ui::rgba(c.selected_fill));
  else
    row = std::move(row).hover(
        [fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
  if ((s.agent_state == domain::AgentState::Submitted ||
       s.agent_state == domain::AgentState::Running) &&
      s.details.current_tool)
    row = std::move(row).tooltip(fmt::format("{} · {}", status.label, *s.details.current_tool));

  auto on_select = cx.on_select;
  std::string launch = s.launch_id;
  if (cx.draggable) row = cx.draggable(std::move(row), s);
  return std::move(row)
      .on_click([on_select, launch](const ui::ClickEvent&, ui::Window&) {
        if (on_select) on_select(launch);
      })
      .child(ui::div()
                 .w(ui::px(16))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(emphasised ? c.text_secondary : c.text_muted))
                 .child(ui::text(s.details.provider_id ? "✦" : "›")))
      .child(ui::div()
                 .flex_1()
                 .min_w(ui::px(0))
                 .flex_row()
                 .items_center()
                 .gap(ui::rems(0.375f))
                 .child(std::move(title))
                 .when(s.details.pinned,
                       [faint = c.text_muted](ui::Element e) {
                         return std::move(e).child(ui::div()
                                                       .text_size(ui::px(11))
                                                       .text_color(ui::rgb(faint))
                                                       .child(ui::text("📌")));
                       }))
      .child(ui::div()
                 .text_size(ui::px(11.5f))
                 .text_color(ui::rgb(c.text_muted))
                 .whitespace_nowrap()
                 .child(ui::text(when)))
      .child(ui::div()
                 .id(fmt::format("session-dot-{}", s.launch_id))
                 .aria_label(std::string(status.label))
                 .w(ui::px(14))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .child(status::status_dot(status.tone, cx.scheme, cx.now_ms)));
}

}  // namespace tarv::app::sidebar
