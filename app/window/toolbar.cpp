/*
 * Builds the tool rail from a plain snapshot of the window's state. Small predicates turn the
 * snapshot into active flags and titles, `toolbar` puts these into buttons with badges and click
 * handlers, and `kept_toolbar` wraps the result in a cached part keyed by the text of
 * `toolbar_inputs`. No state is held here between calls, and a click just runs the caller's
 * action. An input that `toolbar` newly reads must also go into the key text, or the kept rail can
 * go on showing its old value.
 */
#include "window/toolbar.hpp"

#include "icons/icons.hpp"
#include "panes/dragged_session.hpp"
#include "sidebar/badges.hpp"
#include "sidebar/row_inputs.hpp"
#include "sidebar/sidebar_model.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"
#include "window/key_inputs.hpp"

namespace tarv::app::window {

namespace {

// The click handler keeps its own copy of `act`, because the element outlives the reference passed
// in.
ui::Element tool(const theme::Palette& c, icons::Icon icon, const char* id, std::string title,
                 bool active, const std::function<void()>& act) {
  return ui::tool_button(c, icons::document(icon), id, std::move(title), active)
      .on_click([act](const ui::ClickEvent&, ui::Window&) {
        // An unset action makes the click do nothing; calling an empty std::function would throw.
        if (act) act();
      });
}

// A button with its badge in the top right corner.
ui::Element badged(ui::Element button, std::optional<ui::Element> badge) {
  // The holder is there with or without a badge, so a badge that comes or goes does not change how
  // the button is nested.
  auto holder = ui::div().relative().flex_shrink_0().child(std::move(button));
  if (badge) holder = std::move(holder).child(std::move(*badge));
  return holder;
}

}  // namespace

// While this holds, the wall, files and changes buttons show as inactive even though their own
// inputs stay set.
bool covers_panes(const ToolbarInputs& in) { return in.settings_shown || in.archived_shown; }

bool activity_active(const ToolbarInputs& in) {
  return !in.settings_shown && in.sidebar_shown && in.activity_shown;
}

// Never true together with `activity_active`, as the two need opposite values of activity_shown.
// Both are false with the sidebar hidden or the settings page shown.
bool sessions_active(const ToolbarInputs& in) {
  return !in.settings_shown && in.sidebar_shown && !in.activity_shown;
}

std::string sessions_title(const ToolbarInputs& in, const keymap::Overrides& keys) {
  // The activity board also has sidebar_shown set, so it must be tested first or it would get the
  // folding title.
  const char* title = activity_active(in) ? "按项目查看会话"
                      : in.sidebar_shown  ? "收起会话列表"
                                          : "显示会话列表";
  return keymap::titled(title, keys, "toggle-sidebar");
}

std::string wall_title(const ToolbarInputs& in, const keymap::Overrides& keys) {
  // An open wall under the settings or archived page is titled as if closed, in step with the
  // button's active flag.
  const bool open = in.wall_open && !covers_panes(in);
  return keymap::titled(open ? "退出多项目分屏" : "并排看多个项目", keys, "toggle-wall");
}

ui::Element toolbar(const ToolbarInputs& in, const keymap::Overrides& keys, std::uint8_t scheme,
                    const ToolbarActions& actions) {
  const auto& c = theme::palette(scheme);
  const bool covered = covers_panes(in);

  auto activity = tool(c, icons::Icon::Activity, "tool-activity",
                       keymap::titled("全部进度与待确认", keys, "toggle-activity"),
                       activity_active(in), actions.activity);
  std::optional<ui::Element> activity_badge;
  // A count of zero leaves the optional empty, so no badge is added.
  if (in.needing > 0) activity_badge = sidebar::count_badge("tool-activity-badge", in.needing, c);

  auto wall = tool(c, icons::Icon::Wall, "tool-wall", wall_title(in, keys),
                   in.wall_open && !covered, actions.wall);
  if (in.wall_takes_drops) {
    // A session dragged here joins the wall.
    const auto accent = c.accent;
    // The drag style and the drop handler are attached only while drops are allowed; otherwise the
    // button just takes clicks. The style callback holds a copy of the accent colour, not a
    // reference into this call.
    wall = std::move(wall)
               .drag_over<panes::DraggedSession>([accent](ui::Style& s) {
                 s.background = ui::rgba(theme::tint(accent, 0x24));
                 s.border_widths = {1, 1, 1, 1};
                 s.border_color = ui::rgba(theme::tint(accent, 0xB3));
               })
               .on_drop<panes::DraggedSession>(
                   [drop = actions.wall_drop](const panes::DraggedSession& d, ui::Window&) {
                     if (drop) drop(d.launch);
                   });
  }
  std::optional<ui::Element> wall_badge;
  // This tests whether the optional is set, not its count: a layout with 0 panes still gets a
  // badge, unlike the two counts that must be above zero.
  if (in.wall_panes)
    wall_badge = sidebar::quiet_badge("tool-wall-badge", static_cast<unsigned>(*in.wall_panes), c);

  auto changes = tool(c, icons::Icon::Changes, "tool-changes",
                      keymap::titled(in.changes_title, keys, "toggle-changes"),
                      in.right_panel == HiddenPanel::Changes && !covered, actions.changes);
  std::optional<ui::Element> changes_badge;
  if (in.changes_count > 0)
    changes_badge =
        sidebar::quiet_badge("tool-changes-badge", static_cast<unsigned>(in.changes_count), c);

  // The empty flex_1 child takes up the spare height and so pushes the archived and settings
  // buttons to the bottom. The 40 px strip at the top moves the window when pressed. `activity`,
  // `wall` and `changes` are moved from here and must not be used afterwards.
  return ui::div()
      .id("toolbar")
      .flex_col()
      .w(ui::px(52))
      .h_full()
      .flex_shrink_0()
      .items_center()
      .gap(ui::rems(0.25f))
      .pb(ui::px(10))
      .child(ui::div()
                 .id("toolbar-title")
                 .w_full()
                 .h(ui::px(40))
                 .flex_shrink_0()
                 .flex_grow(0)
                 .on_mouse_down(ui::MouseButton::Left,
                                [](const ui::MouseDownEvent&, ui::Window& w) { w.start_move(); }))
      .child(tool(c, icons::Icon::Sessions, "tool-sessions", sessions_title(in, keys),
                  sessions_active(in), actions.sessions))
      .child(badged(std::move(activity), std::move(activity_badge)))
      .child(badged(std::move(wall), std::move(wall_badge)))
      .child(tool(c, icons::Icon::Search, "tool-search",
                  keymap::titled("搜索会话、项目和命令", keys, "quick-access"),
                  in.general_palette_open, actions.search))
      .child(ui::div().w(ui::px(20)).h(ui::px(1)).m_y(ui::rems(0.25f)).bg(ui::rgba(c.border)))
      .child(tool(c, icons::Icon::Files, "tool-files",
                  keymap::titled("查看项目文件", keys, "toggle-files"),
                  in.right_panel == HiddenPanel::Files && !covered, actions.files))
      .child(badged(std::move(changes), std::move(changes_badge)))
      .child(ui::div().flex_1())
      .child(tool(c, icons::Icon::Archive, "tool-archived",
                  in.archived_shown ? "返回会话" : "已归档会话", in.archived_shown,
                  actions.archived))
      .child(tool(c, icons::Icon::Settings, "tool-settings",
                  keymap::titled("设置", keys, "settings"), in.settings_shown, actions.settings));
}

std::string toolbar_inputs(const ToolbarInputs& in, const keymap::Overrides& keys,
                           std::uint8_t scheme) {
  sidebar::RowInputs text;
  // has_value goes in beside the count because an unset wall_panes and a count of 0 both add 0,
  // yet only the second draws a badge.
  text.add(std::int64_t{scheme})
      .add(in.settings_shown)
      .add(in.archived_shown)
      .add(in.activity_shown)
      .add(in.sidebar_shown)
      .add(in.general_palette_open)
      .add(in.wall_open)
      .add(in.wall_panes.has_value())
      .add(static_cast<std::int64_t>(in.wall_panes.value_or(0)))
      .add(static_cast<std::int64_t>(in.right_panel))
      .add(std::int64_t{in.needing})
      .add(in.changes_title)
      .add(std::int64_t{in.changes_count})
      .add(in.wall_takes_drops);
  // The titles carry shortcuts, so a changed key binding has to change this text as well.
  add_key_inputs(text, keys);
  return text.take();
}

ui::Element kept_toolbar(const ToolbarInputs& in, const keymap::Overrides& keys,
                         std::uint8_t scheme, ToolbarActions actions) {
  // The builder captures everything by value, since it may run after the caller's references are
  // gone.
  return ui::cached_part("toolbar", toolbar_inputs(in, keys, scheme),
                         [in, keys, scheme, actions = std::move(actions)](ui::Window&) {
                           return toolbar(in, keys, scheme, actions);
                         });
}

}  // namespace tarv::app::window
