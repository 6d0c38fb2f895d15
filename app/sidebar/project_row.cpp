/*
 * Builds a project's row as an element tree: folder icon, name or rename field, count, status dot,
 * and two buttons that take the place of count and dot on hover. The event callbacks hold their
 * own copies of the folder and handlers, since they run after project_row has returned, and a
 * handler that is not set is skipped. Rows with an id then pass through reorderable, and rows with
 * a focus handle also gain the keyboard route to the menu.
 */
#include "sidebar/project_row.hpp"

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "sidebar/reorder.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

// Also the key by which the menu action finds the row's bounds again, so both uses must go through
// this function.
std::string project_row_id(std::string_view folder) { return fmt::format("workspace-{}", folder); }

std::string project_row_label(const ProjectRowFacts& facts) {
  return fmt::format("{}，{} 个会话", facts.name.empty() ? facts.folder : facts.name, facts.count);
}

namespace {

// A registered project's row is dragged to reorder, takes other rows'
// drops, draws the drop line when it is the target and fades while dragged.
ui::Element reorderable(ui::Element row, const ProjectRowFacts& facts, bool renaming,
                        const theme::Palette& c, const FrameActions& actions) {
  // facts.id must be set here, which project_row tests before calling. The lambdas below capture
  // id by value and so own a copy of it.
  const auto& id = *facts.id;
  if (actions.dragging_project == id) row = std::move(row).opacity(0.45f);
  if (actions.dragging_project && actions.project_drop_target == id)
    row = std::move(row).child(drop_line(c, actions.project_drop_after, std::nullopt, 4));
  // While the name is being edited the row cannot be dragged, but it still takes drops from other
  // rows.
  if (!renaming)
    row = std::move(row).on_drag<DraggedWorkspace>(
        DraggedWorkspace{id, facts.name.empty() ? facts.folder : facts.name, facts.count},
        [c](const DraggedWorkspace& d, ui::Window&) -> ui::DragPreview {
          // The inner lambda copies the palette and the payload, because d is only a reference
          // passed to the outer call.
          return [c, d](ui::Window&) { return workspace_drag_ghost(c, d); };
        });
  return std::move(row)
      .on_drag_move<DraggedWorkspace>(
          [move = actions.project_drag_move, id](const ui::DragMoveEvent& e,
                                                 const DraggedWorkspace& d, ui::Window&) {
            // The row under the pointer comes first and the dragged project last, the reverse of
            // the order that the drop handler takes.
            if (move) move(id, e.position, e.bounds, d.id);
          })
      .on_drop<DraggedWorkspace>(
          [drop = actions.project_drop, id](const DraggedWorkspace& d, ui::Window&) {
            if (drop) drop(d.id, id);
          });
}

}  // namespace

ui::Element project_row(const ProjectRowFacts& facts, const RowContext& row,
                        const FrameActions& actions) {
  const auto& c = theme::palette(row.scheme);
  // The folder in the group name ties the hover effects to this row; with a shared name, hovering
  // one row would reveal the buttons of others.
  const auto group = fmt::format("project-hover-{}", facts.folder);
  // Needs both a field to draw and a matching folder, so rename_field can be called below without
  // another test.
  const bool renaming = actions.rename_field && actions.renaming_project == facts.folder;
  const bool marked = facts.tone.has_value() || facts.holds_selection;
  const auto folder = facts.folder;
  const auto menu = actions.project_menu;
  // The zero minimum width lets the name shrink below its text width, so a long one ends in an
  // ellipsis instead of pushing the count and dot out of the row.
  auto name = renaming
                  ? ui::div().flex_1().min_w(ui::px(0)).child(actions.rename_field())
                  : ui::div()
                        .flex_1()
                        .min_w(ui::px(0))
                        .whitespace_nowrap()
                        .text_ellipsis()
                        .text_size(ui::px(12.5f))
                        .font_weight(facts.in_view ? 600
                                     : marked      ? 500
                                                   : 400)
                        .text_color(ui::rgb(facts.in_view ? c.text_primary : c.text_secondary))
                        .group_hover(group, [colour = c.text_primary](
                                                ui::Style& st) { st.text.color = ui::rgb(colour); })
                        .child(ui::text(facts.name.empty() ? facts.folder : facts.name));
  // Placed absolutely, the buttons take no width from the name. They are hidden by opacity alone
  // and so stay in the tree while invisible.
  auto buttons =
      ui::div()
          .absolute()
          .top(ui::px(4))
          .right(ui::px(3))
          .flex_row()
          .gap(ui::px(2))
          .opacity(0)
          .group_hover(group, [](ui::Style& st) { st.opacity = 1; })
          .child(ui::icon_button(c, icons::document(icons::Icon::Plus),
                                 ui::ElementId("new-in-" + folder), "在此项目新建会话")
                     .size(ui::px(22))
                     .on_click([open = actions.new_session_in, folder](const ui::ClickEvent&,
                                                                       ui::Window& w) {
                       // Keeps the click from also reaching the row's own on_click, which would
                       // handle it as a click on the project.
                       w.stop_propagation();
                       if (open) open(folder);
                     }))
          .child(ui::icon_button(c, icons::document(icons::Icon::More),
                                 ui::ElementId("workspace-more-" + folder), "项目操作")
                     .size(ui::px(22))
                     .on_click([menu, folder](const ui::ClickEvent& click, ui::Window& w) {
                       w.stop_propagation();
                       if (menu) menu(folder, click.up.position, w);
                     }));
  // Fades instead of removing, so the element keeps its width and the name does not shift when the
  // pointer enters the row.
  auto hides_on_hover = [&](ui::Element e) {
    return std::move(e).flex_shrink_0().group_hover(group, [](ui::Style& st) { st.opacity = 0; });
  };
  auto element =
      ui::div()
          .id(project_row_id(folder))
          .group(group)
          .role(ui::Role::Button)
          .aria_label(project_row_label(facts))
          .relative()
          .h(ui::px(30))
          .m_x(ui::px(5))
          .pl(ui::px(7))
          .pr(ui::px(6))
          .flex_row()
          .items_center()
          .gap(ui::px(5))
          .flex_shrink_0()
          .rounded(6)
          .cursor_pointer()
          .focus_visible(keyboard_border(c.accent))
          .when(facts.in_view,
                [&](ui::Element e) { return std::move(e).bg(ui::rgba(c.selected_fill)); })
          .when(!facts.in_view,
                [&](ui::Element e) {
                  // Only rows out of view get the hover fill, so it cannot replace the selected
                  // fill of the project in view.
                  return std::move(e).hover(
                      [fill = c.hover_fill](ui::Style& st) { st.background = ui::rgba(fill); });
                })
          .when(facts.holds_selection && !facts.in_view,
                [&](ui::Element e) {
                  // A thin bar at the left edge marks the project that holds the selection while
                  // another one is in view. The shift makes room for an alpha byte: 0x112233
                  // becomes 0x11223355, about one third opaque.
                  return std::move(e).child(ui::div()
                                                .absolute()
                                                .left(ui::px(0))
                                                .top(ui::px(8))
                                                .w(ui::px(2))
                                                .h(ui::px(14))
                                                .rounded(9999)
                                                .bg(ui::rgba((c.text_primary << 8) | 0x55)));
                })
          .child(ui::div()
                     .flex_shrink_0()
                     .text_color(ui::rgb(facts.in_view ? c.text_primary
                                         : marked      ? c.text_secondary
                                                       : c.text_faint))
                     .child(ui::sized_icon(icons::document(icons::Icon::Folder), 13.5f)))
          .child(std::move(name))
          .child(hides_on_hover(ui::div()
                                    .text_size(ui::px(11))
                                    .text_color(ui::rgb(c.text_faint))
                                    .when(facts.count > 0,
                                          [&](ui::Element e) {
                                            // A count of zero draws no text here, though the row's
                                            // spoken label still states it.
                                            return std::move(e).child(
                                                ui::text(std::to_string(facts.count)));
                                          })))
          .child(hides_on_hover(ui::div()
                                    .w(ui::px(14))
                                    .flex_row()
                                    .justify_center()
                                    .when(facts.tone.has_value(),
                                          [&](ui::Element e) {
                                            // The slot around the dot is 14 px wide with or
                                            // without a tone, so the counts of different rows line
                                            // up.
                                            return std::move(e).child(status::status_dot(
                                                *facts.tone, row.scheme, row.now_ms));
                                          })))
          .child(std::move(buttons))
          .on_click([click = actions.project_click, folder, renaming](const ui::ClickEvent& e,
                                                                      ui::Window&) {
            // While renaming, clicks on the row are ignored, so placing the caret in the field
            // does not switch projects.
            if (!click || renaming) return;
            // Alt is read from the press, not the release, and only for mouse clicks. An alt
            // double-click passes true and 2, while keyboard activation passes false and 1.
            click(folder, !e.from_keyboard && e.down.modifiers.alt,
                  e.from_keyboard ? 1 : e.click_count());
          })
          .on_mouse_down(ui::MouseButton::Right,
                         [menu, folder](const ui::MouseDownEvent& m, ui::Window& w) {
                           w.stop_propagation();
                           if (menu) menu(folder, m.position, w);
                         });
  // Only a row with an id can be reordered, because the drag payload and both handlers identify
  // projects by it.
  if (facts.id) element = reorderable(std::move(element), facts, renaming, c, actions);
  // The focus lookup may be unset or may return nothing for this folder; in either case the row
  // gets no tab stop and no menu action.
  if (auto focus = actions.project_focus ? actions.project_focus(folder) : std::nullopt)
    element = std::move(element).track_focus(*focus).tab_stop().focus_ring(false).on_action(
        "tarv::SessionMenu", [menu, folder](ui::Window& w) {
          // The bounds are looked up when the action runs, so the menu opens where the row is
          // then, 12 px in from its left edge and just under it. If the row is not found, a
          // default point is used.
          auto at = w.find(project_row_id(folder));
          if (menu)
            menu(folder,
                 at ? ui::Point{at->bounds.x + 12, at->bounds.y + at->bounds.height} : ui::Point{},
                 w);
        });
  return element;
}

}  // namespace tarv::app::sidebar
