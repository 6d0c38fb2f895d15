#include "sidebar/sidebar_view.hpp"

#include <fmt/format.h>

#include "sidebar/navigation.hpp"
#include "tarv/ui/window.hpp"
#include "tarv/version.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {

namespace {

constexpr std::string_view loading_label = "正在加载更早会话…";

ui::Element more_row(ui::ElementId id, std::string label,
                     const std::function<void(const std::string&)>& on_click,
                     const std::string& folder, const theme::Palette& c) {
  return ui::div()
      .id(std::move(id))
      .role(ui::Role::Button)
      .aria_label(label)
      .h(ui::px(32))
      .pl(ui::px(34))
      .flex_row()
      .items_center()
      .text_size(ui::px(12))
      .text_color(ui::rgb(c.text_muted))
      .cursor_pointer()
      .on_click([on_click, folder](const ui::ClickEvent&, ui::Window&) {
        if (on_click) on_click(folder);
      })
      .child(ui::text(std::move(label)));
}

// The project row's menu: a right click opens it at the pointer, and so
// does its project-actions button (shown while the row is hovered) at the
// click; the menu key on the focused row opens it under the row's left end.
ui::Element with_project_menu(ui::Element row, ui::ElementId id, std::size_t index,
                              const std::string& folder, const FrameActions& actions,
                              const theme::Palette& c) {
  if (!actions.project_menu) return row;
  const auto group = fmt::format("project-row-{}", index);
  auto button = ui::icon_button(c, "icons/more.svg",
                                ui::ElementId("project-actions", std::int64_t(index)), "项目操作")
                    .size(ui::px(22))
                    .on_click([menu = actions.project_menu, folder](const ui::ClickEvent& click,
                                                                    ui::Window& w) {
                      w.stop_propagation();
                      menu(folder, click.up.position, w);
                    });
  row = std::move(row).relative().group(group).child(
      ui::div()
          .absolute()
          .top(ui::px(3))
          .right(ui::px(8))
          .opacity(0)
          .group_hover(group, [](ui::Style& st) { st.opacity = 1; })
          .child(std::move(button)));
  if (auto focus = actions.project_focus ? actions.project_focus(folder) : std::nullopt)
    row = std::move(row).track_focus(*focus).tab_stop().on_action(
        "tarv::SessionMenu", [menu = actions.project_menu, id, folder](ui::Window& w) {
          auto at = w.find(id);
          menu(folder,
               at ? ui::Point{at->bounds.x + 12, at->bounds.y + at->bounds.height} : ui::Point{},
               w);
        });
  return std::move(row).on_mouse_down(
      ui::MouseButton::Right,
      [menu = actions.project_menu, folder](const ui::MouseDownEvent& m, ui::Window& w) {
        w.stop_propagation();
        menu(folder, m.position, w);
      });
}

}  // namespace

ui::Element sidebar_frame(const Inputs& in, const State& st, const RowContext& row,
                          const FrameActions& actions) {
  const auto& c = theme::palette(row.scheme);
  auto list = ui::div()
                  .id("sidebar-list")
                  .flex_col()
                  .flex_1()
                  .min_h(ui::px(0))
                  .overflow_y_scroll()
                  .pb(ui::px(8))
                  .on_mouse_move([engage = actions.engage](const ui::MouseMoveEvent&, ui::Window&) {
                    if (engage) engage();
                  });
  auto all = groups(in);
  for (std::size_t gi = 0; gi < all.size(); ++gi) {
    const auto& g = all[gi];
    const bool collapsed = st.collapsed.contains(g.folder);
    auto folder = g.folder;
    const bool renaming = actions.rename_field && actions.renaming_project == g.folder;
    list = std::move(list).child(with_project_menu(
        ui::div()
            .id(ui::ElementId("project", static_cast<std::int64_t>(gi)))
            .role(ui::Role::Button)
            .aria_label(g.name)
            .aria_expanded(!collapsed)
            .flex_row()
            .items_center()
            .h(ui::px(28))
            .p_x(ui::px(12))
            .mt(ui::px(gi == 0 ? 4 : 10))
            .text_size(ui::px(12))
            .font_weight(600)
            .text_color(ui::rgb(c.text_secondary))
            .cursor_pointer()
            .on_click([toggle = actions.toggle_group, folder, renaming](const ui::ClickEvent&,
                                                                        ui::Window&) {
              if (toggle && !renaming) toggle(folder);
            })
            .child(
                renaming
                    ? actions.rename_field()
                    : ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().child(
                          ui::text(g.name))),
        ui::ElementId("project", static_cast<std::int64_t>(gi)), gi, folder, actions, c));
    if (collapsed) continue;
    auto capped = drawn_group_rows(in, st, g.folder, row.now_ms);
    if (capped.rows.empty())
      list = std::move(list).child(ui::div()
                                       .h(ui::px(32))
                                       .pl(ui::px(34))
                                       .flex_row()
                                       .items_center()
                                       .text_size(ui::px(12))
                                       .text_color(ui::rgb(c.text_muted))
                                       .child(ui::text("还没有会话")));
    for (const auto* s : capped.rows) list = std::move(list).child(session_row(*s, row));
    const std::uint64_t unloaded = actions.unloaded ? actions.unloaded(folder) : 0;
    if (capped.hidden > 0) {
      // The hidden rows and the service's older ones are shown together.
      list = std::move(list).child(more_row(ui::ElementId("group-more-" + folder),
                                            fmt::format("展开其余 {} 个", capped.hidden + unloaded),
                                            actions.show_more, folder, c));
    } else {
      if (unloaded > 0) {
        // Nothing local is hidden, but the service holds older sessions.
        const bool loading = actions.loading && actions.loading(folder);
        list = std::move(list).child(more_row(
            ui::ElementId("group-load-more-" + folder),
            loading ? std::string(loading_label) : fmt::format("加载更早的 {} 个", unloaded),
            actions.load_more, folder, c));
      }
      // The cap is lifted on a group that exceeds it: offer to fold it again.
      if (capped.capped)
        list = std::move(list).child(more_row(ui::ElementId("group-more-" + folder), "收起其余会话",
                                              actions.show_more, folder, c));
    }
  }
  return ui::div()
      .id("sidebar")
      .flex_col()
      .w(ui::px(actions.width))
      .flex_shrink_0()
      .h_full()
      .bg(ui::rgb(c.panel_fill))
      .border_r(1)
      .border_color(ui::rgba(c.border))
      .child(std::move(list))
      .child(ui::div()
                 .id("version")
                 .p_x(ui::px(12))
                 .pb(ui::px(6))
                 .text_size(ui::px(10.5f))
                 .text_color(ui::rgb(c.text_muted))
                 .child(ui::text("TARV-vezu " + std::string(tarv::version))));
}

}  // namespace tarv::app::sidebar
