/*
 * Builds the sidebar's element tree for one frame from the model's inputs, the view state and the
 * window's callbacks. `sidebar_frame` works out the groups, the project in view and its session
 * count, then arranges the same parts side by side, stacked or as a single list. The session list
 * and the project list build only rows near the viewport when the window gives them a list handle,
 * and every row in a plain scroll container otherwise. Session rows, and project rows that have an
 * input text, are cached by that text; their builders can run after the frame's context is gone,
 * so they hold copies of what they need.
 */
#include "sidebar/sidebar_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "icons/icons.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/project_view.hpp"
#include "sidebar/row_inputs.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/ui/variable_list.hpp"
#include "tarv/ui/window.hpp"
#include "tarv/version.hpp"
#include "widgets/buttons.hpp"
#include "widgets/list_lines.hpp"
#include "widgets/palette.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app::sidebar {

namespace {

// A text row of the list that runs a command: the more rows and the
// empty project's new-session row.
// A line the keyboard reaches when the window gives it a focus handle.
ui::Element focusable(ui::Element e, const std::string& id, const FrameActions& a) {
  // There may be no handle, either because `line_focus` is unset or because it answers none for
  // this id; the line then stays clickable but is not made a tab stop. The layer's own ring is
  // switched off because these lines draw `keyboard_border` instead.
  auto focus = a.line_focus ? a.line_focus(id) : std::nullopt;
  if (!focus) return e;
  return std::move(e).track_focus(*focus).tab_stop().focus_ring(false);
}

// Makes the frame shared by the list's command lines; the caller adds the click and the visible
// text. `label` is only the accessible name, so it can say more than the line shows, as it does
// for the empty project's row.
ui::Element command_row(const std::string& id, std::string label, const FrameActions& a,
                        const theme::Palette& c) {
  auto row = ui::div()
                 .id(ui::ElementId(id))
                 .role(ui::Role::Button)
                 .aria_label(std::move(label))
                 .m_x(ui::px(6))
                 .h(ui::px(32))
                 .pl(ui::px(28))
                 .flex_row()
                 .items_center()
                 .rounded(6)
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(c.text_faint))
                 .cursor_pointer()
                 .hover([fill = c.hover_fill, muted = c.text_muted](ui::Style& st) {
                   st.background = ui::rgba(fill);
                   st.text.color = ui::rgb(muted);
                 })
                 .focus_visible(keyboard_border(c.accent));
  return focusable(std::move(row), id, a);
}

ui::Element more_row(const std::string& id, std::string label,
                     const std::function<void(const std::string&)>& on_click,
                     const std::string& folder, const FrameActions& a, const theme::Palette& c) {
  // The label is used twice: copied here for the accessible name, then moved into the text below.
  // The copy is sure to come first, because C++17 evaluates an object expression before the
  // arguments of the call chained to it.
  return command_row(id, label, a, c)
      .on_click([on_click, folder](const ui::ClickEvent&, ui::Window&) {
        if (on_click) on_click(folder);
      })
      .child(ui::text(std::move(label)));
}

// The row of a project without sessions: a click starts one there.
ui::Element empty_project_row(const std::string& folder, const FrameActions& a,
                              const theme::Palette& c) {
  // A click comes after the frame's lines are gone, so the handler holds its own copies of the
  // callback and the folder.
  return command_row(empty_project_id(folder), "暂无会话，在此项目新建会话", a, c)
      .gap(ui::rems(0.25f))
      .on_click([open = a.new_session_in, folder](const ui::ClickEvent&, ui::Window&) {
        if (open) open(folder);
      })
      .child(ui::text("暂无会话 · 新建"));
}

// The list without any project: what to do first, and the button that
// does it.
ui::Element no_project(const FrameActions& a, const theme::Palette& c) {
  // Takes the place of the lines when `session_list` has no project to show. The button runs the
  // same command as the add button in the title strip.
  return ui::div()
      .id("sidebar-no-project")
      .p_x(ui::px(14))
      .p_y(ui::rems(0.5f))
      .flex_col()
      .gap(ui::rems(0.5f))
      .text_size(ui::rems(0.75f))
      .text_color(ui::rgb(c.text_muted))
      .child(ui::text(std::string(no_project_text)))
      .child(ui::div().flex_row().child(
          ui::labeled_button(c, icons::document(icons::Icon::FolderPlus), "添加项目文件夹…",
                             "empty-add-workspace")
              .on_click([add = a.add_project](const ui::ClickEvent&, ui::Window&) {
                if (add) add();
              })));
}

}  // namespace

float stacked_projects_height(float wanted, float window_height) {
  // Keeps 238 pixels for the rest of the window as long as that leaves at least 116 here. A wanted
  // 300 gives 262 in a window 500 high, but 116 in one 300 high, where only 62 would be left; a
  // wanted 50 is raised to 116.
  return std::min(std::max(wanted, 116.0f), std::max(window_height - 238, 116.0f));
}

std::string_view search_well_text(bool compact) {
  // Only the drawn text gets shorter; the accessible name in `search_well` stays the full one.
  return compact ? "搜索会话和项目" : "搜索会话、项目和命令";
}

std::string layout_tooltip(std::string_view title, std::uint8_t mode, bool side_by_side) {
  // Mode 1 asks for two columns. While they are not drawn, the tip says that the window is too
  // narrow for now, instead of naming a layout that is not on screen.
  if (mode == 1 && !side_by_side)
    return fmt::format("{} · 窗口偏窄暂按上下双区（右键选模式）", title);
  // A mode other than 1 or 2 reads as automatic.
  const char* name = mode == 1 ? "左右双栏" : mode == 2 ? "上下双区" : "自动";
  return fmt::format("{} · 当前：{}（右键选模式）", title, name);
}

namespace {

// The strip at the top of a column: a region that moves the window, then
// the buttons.
ui::Element title_strip(std::string id, float left, float right, std::vector<ui::Element> buttons) {
  // Only the stretching region before the buttons moves the window. The buttons are its siblings,
  // not its children, so a press on one does not pass through the region's handler.
  auto strip =
      ui::div()
          .h(ui::px(44))
          .flex_shrink_0()
          .pl(ui::px(left))
          .pr(ui::px(right))
          .flex_row()
          .items_center()
          .gap(ui::rems(0.25f))
          .child(ui::div()
                     .id(std::move(id))
                     .flex_1()
                     .h_full()
                     .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&,
                                                              ui::Window& w) { w.start_move(); }));
  // Each building call consumes the element and gives it back, so the result has to be assigned
  // again on every round.
  for (auto& b : buttons) strip = std::move(strip).child(std::move(b));
  return strip;
}

ui::Element click_button(const theme::Palette& c, std::string icon, std::string id,
                         std::string title, std::function<void()> action) {
  // An empty `action` is allowed: the button is drawn all the same and a click on it does nothing.
  return ui::icon_button(c, std::move(icon), ui::ElementId(std::move(id)), std::move(title))
      .on_click([action = std::move(action)](const ui::ClickEvent&, ui::Window&) {
        if (action) action();
      });
}

ui::Element add_button(const theme::Palette& c, const FrameActions& a) {
  return click_button(c, icons::document(icons::Icon::FolderPlus), "add-workspace",
                      a.add_project_title, a.add_project);
}

ui::Element layout_button(const theme::Palette& c, const FrameActions& a, const Frame& f) {
  const bool side = f.layout == Layout::SideBySide;
  // The icon and this fallback title tell where a click leads, so they name the other layout: side
  // by side, the button shows the downward split. The tip then adds the mode in force.
  const std::string title = a.layout_title.empty()
                                ? std::string(side ? "切换为上下双区" : "切换为左右双栏")
                                : a.layout_title;
  return ui::icon_button(c,
                         side ? icons::document(icons::Icon::SplitDown)
                              : icons::document(icons::Icon::SplitRight),
                         ui::ElementId("toggle-sidebar-layout"),
                         layout_tooltip(title, f.mode, side))
      .on_click([toggle = a.toggle_layout](const ui::ClickEvent&, ui::Window&) {
        if (toggle) toggle();
      })
      .on_mouse_down(ui::MouseButton::Right,
                     [menu = a.layout_menu](const ui::MouseDownEvent& m, ui::Window& w) {
                       // The press ends here, so that handlers further up do not answer the same
                       // right click with a menu of their own.
                       w.stop_propagation();
                       if (menu) menu(m.position, w);
                     });
}

ui::Element projects_label(const theme::Palette& c, std::size_t count) {
  // The count comes from the whole list of groups, not from the rows that happen to be built.
  return ui::div()
      .id("sidebar-projects-label")
      .h(ui::px(24))
      .flex_shrink_0()
      .p_x(ui::px(12))
      .flex_row()
      .items_center()
      .justify_between()
      .text_size(ui::px(11))
      .font_weight(600)
      .text_color(ui::rgb(c.text_faint))
      .child(ui::text("项目"))
      .child(ui::text(std::to_string(count)));
}

ui::Element search_well(const theme::Palette& c, const FrameActions& a, bool compact) {
  // The text's `min_w(0)` lets it become narrower than its content. Without it the ellipsis would
  // not appear, and in a narrow column the text would push the key hint out of the well.
  auto well = ui::div()
                  .id("quick-access")
                  .role(ui::Role::Button)
                  .aria_label("搜索会话、项目和命令")
                  .h(ui::px(30))
                  .flex_shrink_0()
                  .ml(ui::px(10))
                  .mr(ui::px(10))
                  .mb(ui::px(8))
                  .p_x(ui::px(10))
                  .flex_row()
                  .items_center()
                  .gap(ui::rems(0.5f))
                  .rounded(8)
                  .bg(ui::rgba(c.subtle_fill))
                  .border(1)
                  .border_color(ui::rgba(0))
                  .cursor_pointer()
                  .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
                  .on_click([open = a.open_palette](const ui::ClickEvent&, ui::Window&) {
                    if (open) open();
                  })
                  .child(ui::glyph(icons::document(icons::Icon::Search), c.text_faint))
                  .child(ui::div()
                             .flex_1()
                             .min_w(ui::px(0))
                             .whitespace_nowrap()
                             .text_ellipsis()
                             .text_size(ui::px(13))
                             .text_color(ui::rgb(c.text_faint))
                             .child(ui::text(std::string(search_well_text(compact)))));
  if (!a.quick_access_hint.empty()) well = std::move(well).child(ui::kbd(c, a.quick_access_hint));
  return well;
}

ui::Element active_project_bar(const theme::Palette& c, const FrameActions& a,
                               const std::string& folder, const std::string& name,
                               std::uint64_t count, bool side) {
  // The name is edited in this bar only outside the two-column layout; side by side it stays plain
  // text here. The test for `rename_field` comes first because it is called below without another
  // check.
  const bool renaming = !side && a.rename_field && a.renaming_project == folder;
  auto title = ui::div()
                   .id("sidebar-active-project-title")
                   .flex_1()
                   .min_w(ui::px(0))
                   .h_full()
                   .flex_row()
                   .items_center()
                   .gap(ui::px(6))
                   .on_mouse_down(
                       ui::MouseButton::Right,
                       [menu = a.project_menu, folder](const ui::MouseDownEvent& m, ui::Window& w) {
                         w.stop_propagation();
                         if (menu) menu(folder, m.position, w);
                       });
  // Side by side this bar is the top of its column, as high as the title strip at 44 pixels, so
  // its title also has to move the window. In the other layouts a strip further up does that, and
  // the title starts with a folder icon instead.
  if (side)
    title = std::move(title).on_mouse_down(
        ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w) { w.start_move(); });
  else
    title = std::move(title).child(
        ui::div()
            .flex_shrink_0()
            .text_color(ui::rgb(c.text_secondary))
            .child(ui::sized_icon(icons::document(icons::Icon::Folder), 13.5f)));
  if (renaming)
    title = std::move(title).child(ui::div().flex_1().min_w(ui::px(0)).child(a.rename_field()));
  else
    title = std::move(title).child(ui::div()
                                       .flex_1()
                                       .min_w(ui::px(0))
                                       .whitespace_nowrap()
                                       .text_ellipsis()
                                       .text_size(ui::px(side ? 13.5f : 12.5f))
                                       .font_weight(600)
                                       .text_color(ui::rgb(c.text_primary))
                                       .child(ui::text(name.empty() ? folder : name)));
  // The count is drawn only outside the two-column layout, and a count of 0 is left out rather
  // than shown as a number.
  if (!side && count > 0)
    title = std::move(title).child(ui::div()
                                       .flex_shrink_0()
                                       .text_size(ui::px(11))
                                       .text_color(ui::rgb(c.text_faint))
                                       .child(ui::text(std::to_string(count))));
  return ui::div()
      .id("sidebar-active-project")
      .h(ui::px(side ? 44 : 32))
      .flex_shrink_0()
      .pl(ui::px(12))
      .pr(ui::px(8))
      .flex_row()
      .items_center()
      .gap(ui::px(6))
      .child(std::move(title))
      .child(ui::icon_button(c, icons::document(icons::Icon::Plus),
                             ui::ElementId("active-project-new-session"), "在此项目新建会话")
                 .size(ui::px(24))
                 .on_click([open = a.new_session_in, folder](const ui::ClickEvent&, ui::Window&) {
                   if (open) open(folder);
                 }))
      .child(ui::icon_button(c, icons::document(icons::Icon::More),
                             ui::ElementId("active-project-more"), "项目操作")
                 .size(ui::px(24))
                 .on_click([menu = a.project_menu, folder](const ui::ClickEvent& e, ui::Window& w) {
                   // The click ends here, and the menu opens at the point where the mouse button
                   // was let go.
                   w.stop_propagation();
                   if (menu) menu(folder, e.up.position, w);
                 }));
}

ui::Element divider(float left, float right, const theme::Palette& c) {
  // Takes 9 pixels of height in all: the line itself and 4 above and below. It must not shrink, or
  // a crowded column could squeeze the single pixel away.
  return ui::div()
      .h(ui::px(1))
      .ml(ui::px(left))
      .mr(ui::px(right))
      .mt(ui::px(4))
      .mb(ui::px(4))
      .flex_shrink_0()
      .bg(ui::rgba(c.divider));
}

ui::Element hover_icon_button(const theme::Palette& c, icons::Icon icon, std::string id,
                              std::string tip,
                              std::function<void(const ui::ClickEvent&, ui::Window&)> click) {
  return ui::icon_button(c, icons::document(icon), ui::ElementId(std::move(id)), std::move(tip))
      .size(ui::px(24))
      .on_click([click = std::move(click)](const ui::ClickEvent& e, ui::Window& w) {
        // These buttons lie on a header with a click of its own. Without this stop, pressing one
        // would also fold the block or select its folder.
        w.stop_propagation();
        // Called without a test, so the caller must pass a real handler; an empty std::function
        // would throw. `worktree_header` passes lambdas that test the window's callback
        // themselves.
        click(e, w);
      });
}

// A worktree block's header line: its purpose as the title, a note when
// its folder is gone, the count and (collapsed only) the most urgent dot,
// which give way to the new-session and menu buttons while hovered.
ui::Element worktree_header(const Line& line, const std::string& cwd, const RowContext& row,
                            const FrameActions& a, const theme::Palette& c) {
  // A line of this kind must carry its worktree, which is dereferenced here without a test.
  const auto& w = *line.worktree;
  // The path makes the hover group's name the header's own, so pointing at one header does not
  // reveal the buttons of another.
  const auto group = "worktree-hover-" + w.path;
  auto header = ui::div()
                    .id("worktree-" + w.path)
                    .group(group)
                    .role(ui::Role::Button)
                    .aria_label(worktree_label(w, line.count, line.collapsed))
                    .aria_expanded(!line.collapsed)
                    .tooltip(worktree_tooltip(w))
                    .relative()
                    .h(ui::px(30))
                    .ml(ui::px(6))
                    .mr(ui::px(6))
                    .pl(ui::px(6))
                    .pr(ui::px(8))
                    .flex_row()
                    .items_center()
                    .gap(ui::rems(0.375f))
                    .flex_shrink_0()
                    .rounded(6)
                    .cursor_pointer()
                    .hover([fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); })
                    .focus_visible(keyboard_border(c.accent))
                    .on_click([toggle = a.toggle_group, select = a.select_project, path = w.path,
                               empty = line.count == 0](const ui::ClickEvent&, ui::Window&) {
                      // A block without sessions has nothing to fold, so a click selects its
                      // folder instead. `empty` is fixed when the header is drawn; a first session
                      // changes the click with the next render.
                      if (empty) {
                        if (select) select(path);
                      } else if (toggle) {
                        toggle(path);
                      }
                    })
                    .on_mouse_down(ui::MouseButton::Right,
                                   [menu = a.worktree_menu, path = w.path](
                                       const ui::MouseDownEvent& m, ui::Window& win) {
                                     win.stop_propagation();
                                     if (menu) menu(path, m.position, win);
                                   })
                    .child(ui::div()
                               .flex_shrink_0()
                               .text_color(ui::rgb(c.text_faint))
                               .child(ui::sized_icon(icons::document(icons::Icon::Branch), 13)))
                    .child(ui::div()
                               .flex_1()
                               .min_w(ui::px(0))
                               .whitespace_nowrap()
                               .text_ellipsis()
                               .text_size(ui::px(12.5f))
                               .font_weight(500)
                               .text_color(ui::rgb(w.path == cwd ? c.text_primary : c.text_muted))
                               .child(ui::text(w.purpose)));
  // The note takes the attention tone's colour in the current scheme, or the palette's warning
  // colour when that tone has none.
  if (w.missing)
    header = std::move(header).child(
        ui::div()
            .flex_shrink_0()
            .text_size(ui::px(11))
            .text_color(ui::rgb(
                status::tone_colour(protocol::Tone::Attention, row.scheme).value_or(c.warning)))
            .child(ui::text("文件夹已不在")));
  // Hidden by opacity, not removed, so it keeps its width and the title does not shift when the
  // pointer arrives.
  auto count = ui::div().flex_shrink_0().group_hover(group, [](ui::Style& st) { st.opacity = 0; });
  if (line.count > 0)
    count = std::move(count)
                .text_size(ui::px(11.5f))
                .text_color(ui::rgb(c.text_faint))
                .child(ui::text(std::to_string(line.count)));
  // The 14 pixel slot is there with or without a dot, so the counts of neighbouring headers stay
  // in line.
  auto dot = ui::div()
                 .w(ui::px(14))
                 .flex_shrink_0()
                 .flex_row()
                 .justify_center()
                 .group_hover(group, [](ui::Style& st) { st.opacity = 0; });
  // An open block's rows show their own dots below; the header speaks for them only while they are
  // folded away.
  if (line.collapsed && line.tone)
    dot = std::move(dot).child(status::status_dot(*line.tone, row.scheme, row.now_ms));
  // Laid over the count and the dot instead of beside them, so the title gets the same room with
  // and without hover. The 3 pixels from the top centre the 24 pixel buttons in the 30 pixel
  // header.
  auto buttons =
      ui::div()
          .absolute()
          .top(ui::px(3))
          .right(ui::px(3))
          .flex_row()
          .gap(ui::rems(0.125f))
          .opacity(0)
          .group_hover(group, [](ui::Style& st) { st.opacity = 1; })
          .child(hover_icon_button(
              c, icons::Icon::Plus, "new-in-worktree-" + w.path, "在此副本新建会话",
              [open = a.new_session_in, path = w.path](const ui::ClickEvent&, ui::Window&) {
                if (open) open(path);
              }))
          .child(hover_icon_button(
              c, icons::Icon::More, "worktree-more-" + w.path, "工作副本操作",
              [menu = a.worktree_menu, path = w.path](const ui::ClickEvent& e, ui::Window& win) {
                if (menu) menu(path, e.up.position, win);
              }));
  // The focus handle is looked up under the element's own id, as for the command rows and session
  // rows; the two have to stay equal.
  return focusable(
      std::move(header).child(std::move(count)).child(std::move(dot)).child(std::move(buttons)),
      "worktree-" + w.path, a);
}

// The new worktree's purpose, asked at the top of the list: the caption,
// then the input. A press anywhere outside the box closes it unsent.
ui::Element purpose_box(const FrameActions& a, const theme::Palette& c) {
  auto box =
      ui::div()
          .id("worktree-purpose-box")
          .m_x(ui::px(6))
          .p_y(ui::px(4))
          .p_x(ui::px(8))
          .flex_col()
          .gap(ui::rems(0.25f))
          .child(ui::div()
                     .text_size(ui::px(11.5f))
                     .text_color(ui::rgb(c.text_muted))
                     .child(ui::text(std::string(purpose_caption))))
          // A press on the caption is inside the box too: the box
          // has to be hit itself, not only its input.
          .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&) {})
          .on_mouse_down_out([close = a.close_purpose](const ui::MouseDownEvent&, ui::Window&) {
            if (close) close();
          });
  // The input has to be a child of the box: a press on it then counts as inside and does not close
  // the box. Without a field only the caption is drawn.
  if (a.purpose_field) box = std::move(box).child(a.purpose_field());
  return box;
}

// The row context as the kept rows' builders read it: they run once the
// list's render has returned, so it owns what the frame's context only
// pointed at.
struct KeptRowContext {
  // Its `launchers` and `picks` are spans into the two vectors below. A plain copy of this struct
  // would leave them pointing into the original, so it is made once on the heap and passed on by
  // shared pointer.
  RowContext row;
  std::vector<api::Launcher> launchers;
  std::vector<std::string> picks;
};

std::shared_ptr<const RowContext> keep_row_context(const RowContext& row) {
  auto kept = std::make_shared<KeptRowContext>();
  // This copies the callbacks, strings and numbers, but the two spans still point at the frame's
  // data until they are set again below.
  kept->row = row;
  kept->launchers.assign(row.launchers.begin(), row.launchers.end());
  kept->picks.assign(row.picks.begin(), row.picks.end());
  // Set only after both vectors are filled, since filling them gives them the storage these spans
  // view. `marks` remains a plain pointer, so the marks themselves have to outlive the kept rows.
  kept->row.launchers = kept->launchers;
  kept->row.picks = kept->picks;
  // The returned pointer addresses the context but shares ownership of the whole struct, so the
  // vectors live as long as any builder still holds it.
  return {kept, &kept->row};
}

// A session's row kept by its inputs: drawn again only when what it shows
// changed, otherwise placed as the last frame laid it out. Its line is the
// wrapper, which the list measures and the worktree block indents.
ui::Element kept_session_row(const protocol::Session& s,
                             const std::shared_ptr<const RowContext>& row,
                             const RowVariant& variant, bool in_worktree, const FrameActions& a) {
  auto id = row_id(s.launch_id);
  auto focus = a.line_focus ? a.line_focus(id) : std::nullopt;
  // This text decides whether the row is drawn again. Whatever `session_row` comes to show has to
  // be part of it, or the cached row goes on showing the old state.
  auto inputs = session_row_inputs(s, *row, variant, in_worktree);
  // A row with a focus handle is built differently from one without, so gaining or losing it has
  // to change the inputs too.
  inputs.push_back(focus ? 'f' : '-');
  // The builder can run after this call has returned, so it captures a copy of the session and a
  // share of the context, never a reference into the frame.
  auto part = ui::cached_part(id, std::move(inputs), [s, row, variant, focus](ui::Window&) {
    auto e = session_row(s, *row, variant);
    if (!focus) return e;
    return std::move(e).track_focus(*focus).tab_stop().focus_ring(false);
  });
  return ui::div().flex_col().pl(ui::px(in_worktree ? 12 : 0)).child(std::move(part));
}

ui::Element line_element(const Line& line, const std::string& cwd, const RowContext& row,
                         const std::shared_ptr<const RowContext>& kept, const FrameActions& actions,
                         const theme::Palette& c) {
  // The same 12 pixels that `kept_session_row` adds by itself. Session rows therefore do not pass
  // through here, or they would be indented twice.
  auto indent = [&](ui::Element e) {
    if (!line.in_worktree) return e;
    return ui::div().flex_col().pl(ui::px(12)).child(std::move(e));
  };
  switch (line.kind) {
    case LineKind::PurposeInput: return purpose_box(actions, c);
    case LineKind::Row: {
      // On a session's line `collapsed` speaks of the worktree header above it: the row is still
      // listed because it waits for the user.
      const RowVariant variant{line.folded, line.collapsed};
      return kept_session_row(*line.session, kept, variant, line.in_worktree, actions);
    }
    // Inside a worktree block the line starts at 24 pixels: the 12 of an ordinary divider and the
    // 12 of the block's indent.
    case LineKind::Divider: return line.in_worktree ? divider(24, 14, c) : divider(12, 12, c);
    case LineKind::BlockDivider: return divider(12, 12, c);
    case LineKind::More: {
      // A command other than the two tested here falls to `show_more`. Whichever is chosen is
      // called with the line's folder.
      const auto& on_click = line.command == MoreCommand::LoadMore       ? actions.load_more
                             : line.command == MoreCommand::ToggleFolded ? actions.toggle_folded
                                                                         : actions.show_more;
      return indent(more_row(line.id, line.label, on_click, line.folder, actions, c));
    }
    case LineKind::EmptyProject: return empty_project_row(line.folder, actions, c);
    case LineKind::WorktreeHeader: return worktree_header(line, cwd, row, actions, c);
  }
  // Each case above returns, so this empty element is reached only by a kind the switch does not
  // name.
  return ui::div();
}

std::uint64_t line_key(const Line& line) {
  // A 64-bit FNV-1a hash: each byte is xored in and the result multiplied by the prime, wrapping
  // around as unsigned arithmetic does.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](std::string_view bytes) {
    for (unsigned char ch : bytes) h = (h ^ ch) * 0x100000001B3ull;
    // Closes each part with a byte that UTF-8 text never contains, so that the parts "ab", "c" and
    // the parts "a", "bc" do not run together into the same input.
    h = (h ^ 0xff) * 0x100000001B3ull;
  };
  mix(std::string_view(reinterpret_cast<const char*>(&line.kind), 1));
  mix(line.folder);
  mix(line.id);
  // The session counts by its launch id and not by its position, so a row that moves within its
  // folder keeps its key. The label is left out: a more row whose text changes is still the same
  // line to the list.
  if (line.session) mix(line.session->launch_id);
  return h;
}

// The session list of the project in view, only the lines near the
// viewport built: its own rows, then one block per worktree (a collapsed
// block keeps only the rows waiting for the user).
ui::Element session_list(const Inputs& in, const State& st, const RowContext& row,
                         const FrameActions& actions, const std::optional<std::string>& project) {
  const auto& c = theme::palette(row.scheme);
  if (!project)
    return ui::div()
        .id("sidebar-list")
        .flex_col()
        .flex_1()
        .min_h(ui::px(0))
        .child(no_project(actions, c));
  ListFacts facts{actions.counts, actions.unloaded, actions.loading, actions.purpose_for};
  // The lines point at sessions and worktrees of the window's lists, so they are worked out anew
  // for each frame and not kept between frames.
  auto lines =
      std::make_shared<const std::vector<Line>>(session_lines(in, st, facts, project, row.now_ms));
  ui::Element list;
  // Made once here and shared by all the cached rows of this list, instead of copying the
  // launchers and picks for each row.
  const auto kept = keep_row_context(row);
  if (actions.session_list) {
    // A copy of the handle: the list keeps its heights by line.
    auto state = *actions.session_list;
    std::vector<std::uint64_t> ids;
    ids.reserve(lines->size());
    for (const auto& l : *lines) ids.push_back(line_key(l));
    // Tells the list which lines there are now, before any is built. The keys let it recognise
    // lines it has already measured; `line_height` gives a height for a position in the new list.
    widgets::set_lines(state, std::move(ids),
                       [&](std::size_t i) { return line_height((*lines)[i]); });
    ui::ListOptions options;
    options.inset_bottom = 8;
    // The line builder borrows this frame's locals by reference. Whatever can run later, the
    // cached rows' builders, goes through `kept`, which owns its data.
    list = ui::variable_list(
        "sidebar-list", state,
        [&](std::size_t i) { return line_element((*lines)[i], in.cwd, row, kept, actions, c); },
        std::move(options));
  } else {
    // Without a list handle every line is built. The lines must not shrink, or the column would
    // squeeze them into its height instead of scrolling. The padding of 8 matches the inset of the
    // other branch.
    list = ui::div().id("sidebar-list").flex_col().overflow_y_scroll().pb(ui::px(8));
    if (actions.session_scroll) list = std::move(list).track_scroll(*actions.session_scroll);
    for (const auto& l : *lines)
      list = std::move(list).child(line_element(l, in.cwd, row, kept, actions, c).flex_shrink_0());
  }
  // Applies to both branches: the list takes the height its neighbours leave and may be smaller
  // than its content. Each pointer move over it is reported to `engage`, not only the first.
  return std::move(list).flex_1().min_h(ui::px(0)).on_mouse_move(
      [engage = actions.engage](const ui::MouseMoveEvent&, ui::Window&) {
        if (engage) engage();
      });
}

std::optional<std::string> project_id(const Inputs& in, std::string_view folder) {
  // Groups that come from a session's folder or from the current folder need not be registered
  // projects, and those get no id.
  for (const auto& w : in.workspaces)
    if (w.path == folder) return w.id;
  return std::nullopt;
}

ui::Element projects_scroll(const Inputs& in, const State& st, const RowContext& row,
                            const FrameActions& actions, std::span<const ProjectGroup> all,
                            const std::optional<std::string>& in_view,
                            const std::optional<std::string>& holds) {
  // Being static, the empty table lets `counts` be a plain reference whether or not the window has
  // counts to give.
  static const protocol::FolderSessionCounts no_counts;
  const auto& counts = actions.counts ? *actions.counts : no_counts;
  auto facts = [&, all](std::size_t i) {
    const auto& g = all[i];
    // Both ways take the same inputs. The window's own `project_facts` is asked when there is one;
    // otherwise the count and the dot are worked out again for each row built.
    const auto shown =
        actions.project_facts
            ? actions.project_facts->of(in, st, counts, actions.catalogue, g.folder, row.now_ms)
            : project_facts(in, st, counts, g.folder, row.now_ms);
    // An empty optional never equals a folder, so with no project in view, or none holding the
    // selection, no row is marked.
    return ProjectRowFacts{.folder = g.folder,
                           .name = g.name,
                           .id = project_id(in, g.folder),
                           .in_view = in_view == g.folder,
                           .holds_selection = holds == g.folder,
                           .count = shown.count,
                           .tone = shown.tone};
  };
  // Rows kept by their inputs (see kept_session_row), a pixel between them.
  const auto kept_row = keep_row_context(row);
  // The cached rows' builders can run after this call, while `actions` belongs to the caller. One
  // copy for the frame serves all of them.
  const auto kept_actions = std::make_shared<const FrameActions>(actions);
  auto line = [&, n = all.size()](std::size_t i) {
    auto f = facts(i);
    // When there are no inputs the row cannot be cached, and it is drawn at once from the frame's
    // own context and actions.
    auto inputs = project_row_inputs(f, row, actions);
    auto id = project_row_id(f.folder);
    auto drawn = inputs ? ui::cached_part(id, std::move(*inputs),
                                          [f, kept_row, kept_actions](ui::Window&) {
                                            return project_row(f, *kept_row, *kept_actions);
                                          })
                        : project_row(f, row, actions);
    // The pixel between two rows belongs to the upper one, so the last row has none.
    return ui::div().flex_col().pb(ui::px(i + 1 < n ? 1 : 0)).child(std::move(drawn));
  };
  if (!actions.projects_list) {
    auto list =
        ui::div().id("sidebar-projects-scroll").overflow_y_scroll().pt(ui::px(2)).pb(ui::px(6));
    if (actions.projects_scroll) list = std::move(list).track_scroll(*actions.projects_scroll);
    for (std::size_t i = 0; i < all.size(); ++i) list = std::move(list).child(line(i));
    return std::move(list).flex_1().min_h(ui::px(0)).flex_col();
  }
  // Only the rows near the viewport are built (and their counts and dots
  // worked out).
  auto state = *actions.projects_list;
  std::vector<std::uint64_t> ids;
  ids.reserve(all.size());
  // Keyed by folder and not by position, so the list still knows a row when the order of the
  // projects changes.
  for (const auto& g : all) ids.push_back(std::hash<std::string>{}(g.folder));
  // Has to agree with the padding `line` adds: 30 pixels for a row and 1 for the gap, so three
  // projects take 31, 31 and 30.
  widgets::set_lines(state, std::move(ids),
                     [n = all.size()](std::size_t i) { return i + 1 < n ? 31.0f : 30.0f; });
  ui::ListOptions options;
  options.inset_top = projects_list_inset;
  options.inset_bottom = 6;
  return ui::variable_list("sidebar-projects-scroll", state, line, std::move(options))
      .flex_1()
      .min_h(ui::px(0));
}

ui::Element version_line(const theme::Palette& c) {
  return ui::div()
      .id("version")
      .flex_shrink_0()
      .p_x(ui::px(12))
      .pb(ui::px(6))
      .text_size(ui::px(10.5f))
      .text_color(ui::rgb(c.text_muted))
      .child(ui::text("TARV-vezu " + std::string(tarv::version)));
}

}  // namespace

ui::Element sidebar_frame(const Inputs& in, const State& st, const RowContext& row,
                          const FrameActions& actions, const Frame& frame) {
  const auto& c = theme::palette(row.scheme);
  static const protocol::FolderSessionCounts no_counts;
  const auto& counts = actions.counts ? *actions.counts : no_counts;
  // Worked out once and handed on. `projects_scroll` only views this vector, so it must stay
  // unchanged until the tree is built.
  const auto all = groups(in);
  const auto in_view = project_in_view(in, st, all);
  const auto holds = terminal_project_root(in, all);
  // Stays empty when no group matches the folder in view; the project bar then shows the folder
  // itself.
  std::string name;
  for (const auto& g : all)
    if (in_view == g.folder) name = g.name;
  const auto count = in_view ? project_session_count(in, counts, *in_view) : 0;
  auto column = ui::div()
                    .id("sidebar")
                    .flex_col()
                    .flex_shrink_0()
                    .h_full()
                    .bg(ui::rgb(c.panel_fill))
                    .border_r(1)
                    .border_color(ui::rgba(c.border));

  if (frame.layout == Layout::SideBySide) {
    auto projects = ui::div()
                        .id("sidebar-projects-column")
                        .w(ui::px(frame.projects_width))
                        .h_full()
                        .flex_shrink_0()
                        .flex_col()
                        .child(title_strip("sidebar-projects-title", 12, 6,
                                           [&] {
                                             // Filled one by one because an initializer list would
                                             // copy the elements instead of moving them.
                                             std::vector<ui::Element> b;
                                             b.push_back(layout_button(c, actions, frame));
                                             b.push_back(add_button(c, actions));
                                             return b;
                                           }()))
                        .child(projects_label(c, all.size()))
                        .child(projects_scroll(in, st, row, actions, all, in_view, holds));
    auto sessions = ui::div()
                        .id("sidebar-sessions-column")
                        .w(ui::px(frame.thread_width))
                        .h_full()
                        .flex_shrink_0()
                        .flex_col();
    // The top of this column has to move the window in either case: the project bar does so by its
    // title, and without a project an empty strip takes its place.
    if (in_view)
      sessions =
          std::move(sessions).child(active_project_bar(c, actions, *in_view, name, count, true));
    else
      sessions = std::move(sessions).child(title_strip("sidebar-title", 0, 0, {}));
    // Below 236 pixels the search well uses its shorter text; at 236 the full one is back.
    sessions = std::move(sessions)
                   .child(search_well(c, actions, frame.thread_width < 236))
                   .child(session_list(in, st, row, actions, in_view))
                   .child(version_line(c));
    // The total includes the pixel between the columns where the splitter sits: 200 and 280 make
    // 481.
    return std::move(column)
        .flex_row()
        .w(ui::px(frame.projects_width + 1 + frame.thread_width))
        .child(std::move(projects))
        .child(ui::inner_vertical_splitter(c, "sidebar-projects-col-handle", frame.handle_dragged,
                                           actions.projects_handle))
        .child(std::move(sessions));
  }

  column = std::move(column).w(ui::px(frame.width));
  if (frame.layout == Layout::Stacked) {
    std::vector<ui::Element> buttons;
    buttons.push_back(layout_button(c, actions, frame));
    buttons.push_back(add_button(c, actions));
    // The wanted height is limited again on every frame, so a low window squeezes this area
    // without altering the value passed in, and a taller one gives the height back.
    auto area = ui::div()
                    .id("sidebar-projects-area")
                    .flex_col()
                    .flex_shrink_0()
                    .min_h(ui::px(0))
                    .h(ui::px(stacked_projects_height(frame.projects_height, frame.window_height)))
                    .child(projects_label(c, all.size()))
                    .child(projects_scroll(in, st, row, actions, all, in_view, holds));
    // Takes what the project area leaves. `min_h(0)` lets it be lower than its content, so the
    // list inside scrolls instead of pushing the version line out.
    auto sessions = ui::div().id("sidebar-sessions-area").flex_col().flex_1().min_h(ui::px(0));
    if (in_view)
      sessions =
          std::move(sessions).child(active_project_bar(c, actions, *in_view, name, count, false));
    sessions = std::move(sessions).child(session_list(in, st, row, actions, in_view));
    // The splitter uses the same `projects_handle` and drag flag as the one side by side; a frame
    // holds only one of the two.
    return std::move(column)
        .child(title_strip("sidebar-title", 14, 8, std::move(buttons)))
        .child(search_well(c, actions, false))
        .child(std::move(area))
        .child(ui::horizontal_splitter(c, "sidebar-projects-split-handle", frame.handle_dragged,
                                       actions.projects_handle))
        .child(std::move(sessions))
        .child(version_line(c));
  }

  std::vector<ui::Element> buttons;
  // With a project in view, its bar further down has a new-session button for that folder, so the
  // strip offers the general one only when there is none.
  if (!in_view)
    buttons.push_back(click_button(c, icons::document(icons::Icon::Plus), "open-launcher",
                                   actions.new_session_title, actions.new_session));
  buttons.push_back(add_button(c, actions));
  column = std::move(column).child(title_strip("sidebar-title", 14, 8, std::move(buttons)));
  if (!in_view) column = std::move(column).child(projects_label(c, 0));
  column = std::move(column).child(search_well(c, actions, false));
  // This layout draws no list of projects, so the bar is what names the project whose sessions
  // follow.
  if (in_view)
    column = std::move(column).child(active_project_bar(c, actions, *in_view, name, count, false));
  return std::move(column)
      .child(session_list(in, st, row, actions, in_view))
      .child(version_line(c));
}

}  // namespace tarv::app::sidebar
