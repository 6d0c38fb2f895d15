/*
 * Draws the strip above the panes from plain values and callbacks, keeping no state of its own. A
 * session is first worded into a HeaderSession; header_scene then picks one scene from the flags,
 * and scene_header fills a common row with that scene's parts. The kept variant runs the same
 * drawing behind a text key that header_inputs builds from the same values. What is drawn and what
 * goes into the key must therefore change together: a value that is drawn but not keyed would
 * leave an old strip on screen.
 */
#include "window/scene_header.hpp"

#include <fmt/format.h>

#include <utility>

#include "icons/icons.hpp"
#include "sidebar/row_inputs.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"
#include "window/key_inputs.hpp"

namespace tarv::app::window {

using ui::div;
using ui::Element;
using ui::px;

namespace {

// Adapts a plain action to a click handler. The action is captured by copy because the handler
// runs after the HeaderActions reference may be gone, and an unset action makes the click do
// nothing instead of throwing std::bad_function_call.
std::function<void(const ui::ClickEvent&, ui::Window&)> run(const std::function<void()>& f) {
  return [f](const ui::ClickEvent&, ui::Window&) {
    if (f) f();
  };
}

// A part of the strip that moves the window when dragged and maximizes or
// restores it on a double click, as a title bar does.
Element drag_area(const char* id, const HeaderActions& a) {
  // Growing with flex_1 takes the width the buttons leave over, and the zero minimum width lets
  // the area shrink below its content, so long text is clipped here and does not push the buttons
  // out of the strip.
  return div()
      .id(id)
      .flex_1()
      .min_w(px(0))
      .h_full()
      .flex_row()
      .items_center()
      .gap(px(8))
      .overflow_hidden()
      .on_mouse_down(ui::MouseButton::Left,
                     [press = a.title_press](const ui::MouseDownEvent& e, ui::Window& w) {
                       // The handler owns a copy of title_press, and without one a press on the
                       // area does nothing.
                       if (press) press(e, w);
                     });
}

Element key_cap(const theme::Palette& c) { return ui::kbd(c, "esc"); }

Element heading(std::string text) {
  return div().text_size(px(13)).font_weight(600).whitespace_nowrap().child(
      ui::text(std::move(text)));
}

// Shared by the settings and archived pages, so both have the same element ids and both close
// through close_page; the icon, title and tooltip tell them apart. The row comes in by value and
// is moved through the chain, so the caller must use the returned element.
Element page_bar(Element row, std::string icon, const char* title, const char* close_tip,
                 const theme::Palette& c, const HeaderActions& a) {
  return std::move(row)
      .child(ui::glyph(std::move(icon), c.text_secondary))
      .child(drag_area("scene-title", a).child(heading(title)))
      .child(key_cap(c))
      .child(ui::icon_button(c, icons::document(icons::Icon::Close), "scene-close", close_tip)
                 .on_click(run(a.close_page)));
}

// Leaves through leave_wall, not close_page, and has ids of its own. The hint beside the heading
// may shrink and end in an ellipsis when the strip is narrow.
Element empty_wall_bar(Element row, const theme::Palette& c, const HeaderActions& a) {
  return std::move(row)
      .child(ui::glyph(icons::document(icons::Icon::Wall), c.text_secondary))
      .child(drag_area("wall-empty-title", a)
                 .child(heading("多项目分屏"))
                 .child(div()
                            .min_w(px(0))
                            .text_size(px(12))
                            .text_color(ui::rgb(c.text_faint))
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .overflow_hidden()
                            .child(ui::text("· 拖入会话开始"))))
      .child(key_cap(c))
      .child(ui::icon_button(c, icons::document(icons::Icon::Close), "wall-empty-close",
                             "退出多项目分屏")
                 .on_click(run(a.leave_wall)));
}

Element project_bar(Element row, const HeaderInputs& in, const theme::Palette& c,
                    const HeaderActions& a) {
  auto area = drag_area("title-drag", a).text_size(px(13)).text_color(ui::rgb(c.text_secondary));
  // An empty name means no folder counts as a project, so a getting-started text takes the place
  // of the folder icon and name.
  if (in.project_name.empty())
    area = std::move(area).child(ui::text("开始使用"));
  else
    area =
        std::move(area)
            .child(ui::glyph(icons::document(icons::Icon::Folder), c.text_faint))
            .child(div().min_w(px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
                ui::text(in.project_name)));
  return std::move(row).child(std::move(area));
}

// A session's state as a pill: the dot and its tone's colour, or quiet
// secondary text for an idle or muted run.
Element status_chip(const std::string& label, protocol::Tone tone, std::uint8_t scheme) {
  const auto& c = theme::palette(scheme);
  auto chip = div()
                  .h(px(22))
                  .p_x(px(8))
                  .flex_row()
                  .items_center()
                  .gap(px(6))
                  .flex_shrink_0()
                  .rounded(9999)
                  .text_size(px(11.5f))
                  .font_weight(500)
                  .whitespace_nowrap();
  // A tone without a colour falls through to the quiet pill below, which has no dot; the label is
  // shown either way.
  if (auto colour = status::tone_colour(tone, scheme))
    return std::move(chip)
        .bg(ui::rgba(theme::tint(*colour, 0x1F)))
        .text_color(ui::rgb(*colour))
        .child(status::status_dot(tone, scheme, status::now_ms()))
        .child(ui::text(label));
  return std::move(chip)
      .bg(ui::rgba(theme::tint(c.text_primary, 0x0F)))
      .text_color(ui::rgb(c.text_secondary))
      .child(ui::text(label));
}

// Builds the left part of the session bar, which is also its drag area. An open wall shows its
// name and pane count in place of the session's project, title, status and reminders link,
// although a session is selected.
Element session_left(const HeaderInputs& in, const HeaderSession& s, std::uint8_t scheme,
                     const HeaderActions& a) {
  const auto& c = theme::palette(scheme);
  auto area = drag_area("title-drag", a);
  // header_scene sends an open wall without a layout to the empty-wall bar, so when this is
  // reached through scene_header the pane count is set and the fallback to 0 is not used.
  if (in.wall_open) {
    area = std::move(area)
               .child(ui::glyph(icons::document(icons::Icon::Wall), c.text_faint))
               .child(div().text_size(px(14)).font_weight(500).whitespace_nowrap().child(
                   ui::text("多项目分屏")))
               .child(div()
                          .text_size(px(13))
                          .text_color(ui::rgb(c.text_faint))
                          .child(ui::text(std::to_string(in.wall_panes.value_or(0)))));
  } else {
    // The project name is capped at 180 px and does not shrink, which leaves the title as the part
    // that gives way first.
    area =
        std::move(area)
            .child(div()
                       .max_w(px(180))
                       .flex_shrink_0()
                       .whitespace_nowrap()
                       .text_ellipsis()
                       .overflow_hidden()
                       .text_size(px(13))
                       .text_color(ui::rgb(c.text_faint))
                       .child(ui::text(s.project)))
            .child(div().text_size(px(13)).text_color(ui::rgb(c.text_muted)).child(ui::text("/")));
    // Editing needs both the flag and a field to draw. If rename_field is unset, the title button
    // stays in place even while renaming is set.
    if (in.renaming && a.rename_field) {
      area = std::move(area).child(div().w(px(320)).flex_shrink_0().child(a.rename_field()));
    } else {
      // The title acts as a button that the keyboard can reach too. Its own minimum width and that
      // of the text inside are both zero; without them the ellipsis could not set in below the
      // text's natural width.
      area = std::move(area).child(
          div()
              .id("rename-title")
              .role(ui::Role::Button)
              .aria_label(fmt::format("{}，重命名", s.title))
              .tab_stop(true)
              .focus_ring(false)
              .tooltip("重命名会话")
              .h(px(28))
              .max_w(px(420))
              .min_w(px(0))
              .p_x(px(6))
              .rounded(6)
              .flex_row()
              .items_center()
              .cursor_pointer()
              .hover([c](ui::Style& st) { st.background = ui::rgba(c.hover_fill); })
              .focus_visible([c](ui::Style& st) {
                // Stands in for the standard focus ring, switched off above. The palette is
                // captured by copy, since the style callbacks can run after this function has
                // returned.
                st.border_widths = {1, 1, 1, 1};
                st.border_color = ui::rgb(c.accent);
              })
              // A press on the title renames; it must not move the window.
              .stop_mouse_propagation()
              .on_click(run(a.rename))
              .child(div()
                         .min_w(px(0))
                         .text_size(px(14))
                         .font_weight(500)
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .overflow_hidden()
                         .child(ui::text(s.title))));
    }
    // The status and the reminders link keep their width; a long title is
    // what gives way (it truncates), so neither is drawn over the other.
    auto group = div()
                     .id("session-status")
                     .flex_row()
                     .items_center()
                     .gap(px(8))
                     .child(status_chip(s.status_label, s.tone, scheme));
    // Tool and turn time are separate options: an absent one adds no element, so no empty gap is
    // left between its neighbours.
    if (s.current_tool)
      group = std::move(group).child(div()
                                         .max_w(px(320))
                                         .min_w(px(0))
                                         .text_size(px(12))
                                         .text_color(ui::rgb(c.text_secondary))
                                         .whitespace_nowrap()
                                         .text_ellipsis()
                                         .overflow_hidden()
                                         .child(ui::text(*s.current_tool)));
    if (s.turn_time)
      group = std::move(group).child(div()
                                         .text_size(px(12))
                                         .text_color(ui::rgb(c.text_faint))
                                         .whitespace_nowrap()
                                         .child(ui::text(*s.turn_time)));
    // The tooltip sits on the whole group, so the guidance appears over the pill, the tool and the
    // time alike.
    if (s.guidance) group = std::move(group).tooltip(*s.guidance);
    area = std::move(area).child(std::move(group));
    // The link is a sibling of the status group, outside its tooltip. It lies inside the drag
    // area, so its press must not propagate, or it would also start a window move.
    if (s.offer_reminders)
      area = std::move(area).child(ui::text_button(c, "开启进度提醒", "status-settings")
                                       .flex_shrink_0()
                                       .whitespace_nowrap()
                                       .text_size(px(12))
                                       .text_color(ui::rgb(c.accent))
                                       .stop_mouse_propagation()
                                       .on_click(run(a.open_reminders)));
  }
  return area;
}

Element session_bar(Element row, const HeaderInputs& in, const HeaderSession& s,
                    const keymap::Overrides& keys, std::uint8_t scheme, const HeaderActions& a) {
  const auto& c = theme::palette(scheme);
  // The growing left part goes in first, which pushes the buttons added after it to the right
  // edge. Their order on screen is the order of the blocks below.
  row = std::move(row).child(session_left(in, s, scheme, a));
  if (s.needs_you)
    row = std::move(row).child(
        ui::labeled_button(c, icons::document(icons::Icon::Check), "标为已读", "acknowledge")
            .on_click(run(a.acknowledge)));
  if (s.restore_label)
    row = std::move(row).child(ui::labeled_button(c, icons::document(icons::Icon::Restore),
                                                  *s.restore_label, "restore-current")
                                   .on_click(run(a.restore)));
  // The pair holds the focused pane's place and the pane count, so {2, 4} reads "2/4 · 显示全部".
  if (in.zoom)
    row = std::move(row).child(
        ui::text_button(c, zoom_restore_label(in.zoom->first, in.zoom->second), "zoom-restore")
            .text_size(px(12))
            .text_color(ui::rgb(c.text_secondary))
            .tooltip(keymap::titled("显示全部分屏", keys, "zoom-pane"))
            .on_click(run(a.zoom)));
  if (s.takes_images)
    row = std::move(row).child(ui::icon_button(c, icons::document(icons::Icon::Photo),
                                               "header-insert-images", "发送图片或文件给当前会话")
                                   .on_click(run(a.insert_images)));
  // Both forms carry the same id and run the same toggle. Wide mode gets the labelled button so
  // that the way back is spelled out; otherwise a bare icon explains itself by its tooltip.
  if (in.terminal_wide)
    row = std::move(row).child(ui::labeled_button(c, icons::document(icons::Icon::Minimize),
                                                  "退出宽屏", "terminal-wide-toggle")
                                   .tooltip(keymap::titled("恢复左右侧栏", keys, "zoom-pane"))
                                   .on_click(run(a.toggle_wide)));
  else
    row = std::move(row).child(
        ui::icon_button(c, icons::document(icons::Icon::Maximize), "terminal-wide-toggle",
                        keymap::titled("宽屏看终端（临时收起左右栏）", keys, "zoom-pane"))
            .on_click(run(a.toggle_wide)));
  row = std::move(row).child(ui::icon_button(c, icons::document(icons::Icon::SplitRight),
                                             "split-right",
                                             keymap::titled("向右分屏", keys, "split-right"))
                                 .on_click(run(a.split_right)));
  // The menu needs the window and the point where the press began, which run() would drop, so this
  // button has a handler of its own. It copies the callback for the same lifetime reason.
  auto menu = a.session_menu;
  return std::move(row).child(ui::icon_button(c, icons::document(icons::Icon::More), "session-more",
                                              keymap::titled("会话操作", keys, "session-menu"))
                                  .on_click([menu](const ui::ClickEvent& e, ui::Window& w) {
                                    if (menu) menu(w, e.down.position);
                                  }));
}

}  // namespace

// The order of the tests is the priority. The empty wall must come before the session: with the
// wall open, no layout and a session selected, the result is EmptyWall. Once the wall has panes,
// the same input gives Session, or Project when nothing is selected.
HeaderScene header_scene(const HeaderInputs& in) {
  if (in.settings_shown) return HeaderScene::Settings;
  if (in.archived_shown) return HeaderScene::Archived;
  if (in.wall_open && !in.wall_panes) return HeaderScene::EmptyWall;
  if (in.session) return HeaderScene::Session;
  return HeaderScene::Project;
}

// Resolves a protocol session into finished wording, so that drawing and keying need no further
// lookups. The strings are owned copies and the result does not depend on the spans after the
// call.
HeaderSession header_session(const protocol::Session& s,
                             std::span<const protocol::Workspace> workspaces,
                             std::span<const protocol::Worktree> worktrees,
                             std::span<const api::Launcher> launchers, bool synced,
                             std::optional<std::string> turn_time) {
  const auto sig = display::signal(s, synced);
  const bool live =
      s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
  // The launch id is not drawn. It goes into the key, so that two sessions with identical wording
  // still give different texts.
  HeaderSession h;
  h.launch_id = s.launch_id;
  h.project = sidebar::project_name(workspaces, worktrees, s.cwd);
  h.title = activity::session_title(s, launchers);
  h.tone = sig.tone;
  h.status_label = std::string(sig.label);
  // A tool name is passed on in these two agent states; in any other state one still present in
  // the details is left out.
  if ((s.agent_state == domain::AgentState::Submitted ||
       s.agent_state == domain::AgentState::Running) &&
      s.details.current_tool)
    h.current_tool = *s.details.current_tool;
  h.turn_time = std::move(turn_time);
  if (auto guidance = status::status_guidance(s, synced)) h.guidance = std::string(*guidance);
  // All three must hold: before the sync the integration flag is not relied on, and a session
  // without a provider gets no offer.
  h.offer_reminders = synced && s.details.provider_id && !s.details.integration_enabled;
  h.needs_you = display::needs_you(s);
  // The label also decides whether the button exists. Without a provider the session can be run
  // again; with one it is resumed when can_resume is set, and otherwise the label offers a choice
  // of ways. These phases exclude the live ones, so restore_label and takes_images are never set
  // together.
  if (s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped)
    h.restore_label = !s.details.provider_id ? "重新运行"
                      : s.details.can_resume ? "恢复会话"
                                             : "恢复方式…";
  h.takes_images = live;
  return h;
}

std::string zoom_restore_label(std::size_t position, std::size_t panes) {
  return fmt::format("{}/{} · 显示全部", position, panes);
}

Element scene_header(const HeaderInputs& in, const keymap::Overrides& keys, std::uint8_t scheme,
                     const HeaderActions& actions) {
  const auto& c = theme::palette(scheme);
  // The row is common to every scene; the scene functions below append to it. The left padding
  // doubles from 16 to 32 px when the sidebar is not beside the panes.
  auto row = div()
                 .id("scene-header")
                 .h(px(44))
                 .flex_shrink_0()
                 .flex_row()
                 .items_center()
                 .gap(px(8))
                 .pl(px(in.extra_left ? 32 : 16))
                 .pr(px(10))
                 .text_color(ui::rgb(c.text_primary));
  switch (header_scene(in)) {
    case HeaderScene::Settings:
      return page_bar(std::move(row), icons::document(icons::Icon::Settings), "设置", "关闭设置", c,
                      actions);
    case HeaderScene::Archived:
      return page_bar(std::move(row), icons::document(icons::Icon::Archive), "已归档会话",
                      "返回会话", c, actions);
    case HeaderScene::EmptyWall: return empty_wall_bar(std::move(row), c, actions);
    case HeaderScene::Session:
      // The session may be dereferenced because header_scene returns Session only when it is set;
      // a change to that function must keep this.
      return session_bar(std::move(row), in, *in.session, keys, scheme, actions);
    case HeaderScene::Project: break;
  }
  return project_bar(std::move(row), in, c, actions);
}

namespace {

// Presence is keyed apart from the value: an absent field adds false and an empty string, a
// present but empty one adds true and an empty string, so the two do not look alike.
void add_optional_input(sidebar::RowInputs& text, const std::optional<std::string>& field) {
  text.add(field.has_value()).add(field.value_or(std::string()));
}

// Covers every field of HeaderSession. A new field that is drawn must be added here too, or a
// change in it alone would not redraw the kept strip.
void add_header_session(sidebar::RowInputs& text, const HeaderSession& s) {
  text.add(s.launch_id)
      .add(s.project)
      .add(s.title)
      .add(static_cast<std::int64_t>(s.tone))
      .add(s.status_label);
  add_optional_input(text, s.current_tool);
  add_optional_input(text, s.turn_time);
  add_optional_input(text, s.guidance);
  text.add(s.offer_reminders).add(s.needs_you);
  add_optional_input(text, s.restore_label);
  text.add(s.takes_images);
}

}  // namespace

std::optional<std::string> header_inputs(const HeaderInputs& in, const keymap::Overrides& keys,
                                         std::uint8_t scheme) {
  // No key means no keeping: the rename field changes through typing that none of these inputs
  // record.
  if (in.renaming) return std::nullopt;
  sidebar::RowInputs text;
  // The optional pane count, session and zoom each add a presence flag first, so an open wall with
  // 0 panes differs from one without a layout.
  text.add(std::int64_t{scheme})
      .add(in.settings_shown)
      .add(in.archived_shown)
      .add(in.wall_open)
      .add(in.wall_panes.has_value())
      .add(static_cast<std::int64_t>(in.wall_panes.value_or(0)))
      .add(in.terminal_wide)
      .add(in.session.has_value());
  if (in.session) add_header_session(text, *in.session);
  text.add(in.zoom.has_value());
  if (in.zoom)
    text.add(static_cast<std::int64_t>(in.zoom->first))
        .add(static_cast<std::int64_t>(in.zoom->second));
  text.add(in.project_name).add(in.extra_left);
  // The tooltips are built with the shortcut overrides, so a rebinding has to change the key as
  // well.
  add_key_inputs(text, keys);
  return text.take();
}

ui::Element kept_scene_header(const HeaderInputs& in, const keymap::Overrides& keys,
                              std::uint8_t scheme, HeaderActions actions) {
  auto inputs = header_inputs(in, keys, scheme);
  // While renaming, the strip is drawn directly on each call, with the actions of that call.
  if (!inputs) return scene_header(in, keys, scheme, actions);
  // The drawing callback can outlive this call, so it owns copies of the inputs and overrides, and
  // the actions are moved into it. A changed turn time changes the key and so draws the strip
  // again.
  return ui::cached_part("scene-header", std::move(*inputs),
                         [in, keys, scheme, actions = std::move(actions)](ui::Window&) {
                           return scene_header(in, keys, scheme, actions);
                         });
}

}  // namespace tarv::app::window
