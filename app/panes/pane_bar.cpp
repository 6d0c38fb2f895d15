/*
 * Builds the strip above one pane from plain input data and a set of callbacks, keeping no state
 * between calls. The children go in from left to right: project, glyph, title, restore, hover
 * actions and status dot. Parts that depend on the wall, a split or an ended run are left out when
 * they don't apply. A missing callback drops its part or makes the click do nothing. Handlers run
 * after the call has returned, so they hold copies of the callbacks, not references into the
 * parts.
 */
#include "panes/pane_bar.hpp"

#include <memory>
#include <utility>

#include "tarv/ui/window.hpp"

namespace tarv::app::panes {

using ui::div;
using ui::Element;
using ui::px;

std::string bar_title(const BarSession& s, const std::vector<LauncherTitle>& launchers) {
  // A user title that is present but empty still counts as a rename, because only its presence is
  // tested.
  if (s.title_source == "launcher" && !s.user_title && !launchers.empty()) {
    for (const LauncherTitle& l : launchers)
      if (l.id == s.launcher_id && !l.title.empty()) return l.title;
  }
  // Also reached when no launcher has the id or the matching one has an empty title, so an unknown
  // launcher never blanks the bar.
  return s.title;
}

std::string restore_label(const BarSession& s) {
  // Without a provider id the value of can_resume doesn't matter: false and true both give the
  // rerun label.
  if (!s.provider_id) return "重新运行";
  return s.can_resume ? "恢复会话" : "恢复方式…";
}

Element pane_bar(const PaneBarInput& in, const PaneBarParts& parts) {
  const std::string& launch = in.session.launch_id;
  // The launch id keeps the group name distinct per run, so hovering one bar doesn't reveal the
  // actions of another.
  const std::string group = "pane-bar-" + launch;
  const PaneBarColors& c = in.colors;

  Element bar = div()
                    .id(group)
                    .group(group)
                    .h(px(30))
                    .flex_grow(0)
                    .flex_shrink_0()
                    .pl(px(12))
                    .pr(px(8))
                    .flex_row()
                    .items_center()
                    .gap(px(8))
                    .border_b(1)
                    .border_color(c.border_bar);
  if (parts.ghost) {
    auto ghost = parts.ghost;
    bar = std::move(bar).on_drag<DraggedSession>(
        DraggedSession{launch, std::make_shared<const std::string>(in.title)},
        [ghost](const DraggedSession& d, ui::Window&) { return ghost(d); });
  }
  if (in.multi) bar = std::move(bar).tooltip("拖到另一个分屏：中间互换，边缘移到那一侧");
  auto zoom = parts.toggle_zoom;
  bar = std::move(bar).on_mouse_down(ui::MouseButton::Left,
                                     [zoom](const ui::MouseDownEvent& e, ui::Window&) {
                                       // Exactly 2, not 2 or more: presses counted 1, 2, 3 toggle
                                       // the zoom once, where a looser test would toggle it back
                                       // on the third.
                                       if (e.click_count == 2 && zoom) zoom();
                                     });

  if (in.on_wall) {
    bar = std::move(bar)
              .child(div()
                         .flex_grow(0)
                         .flex_shrink_0()
                         .max_w(px(140))
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .overflow_hidden()
                         .text_size(px(12))
                         .text_color(c.fg_muted)
                         .child(ui::text(in.project)))
              .child(div().text_size(px(12)).text_color(c.fg_faint).child(ui::text("/")));
  }
  if (parts.launcher_glyph)
    bar = std::move(bar).child(
        parts.launcher_glyph(in.session.launcher_id, in.selected ? c.fg_secondary : c.fg_muted));
  // Takes the width left over; the zero minimum lets it shrink below its text, so a long title is
  // cut with an ellipsis instead of pushing the actions out.
  bar = std::move(bar).child(div()
                                 .flex_1()
                                 .min_w(px(0))
                                 .whitespace_nowrap()
                                 .text_ellipsis()
                                 .overflow_hidden()
                                 .text_size(px(12.5f))
                                 .font_weight(500)
                                 .text_color(in.selected ? c.fg_primary : c.fg_secondary)
                                 .child(ui::text(in.title)));
  if (in.session.ended) {
    auto restore = parts.restore;
    bar = std::move(bar).child(div()
                                   .id("pane-restore-" + launch)
                                   .text_size(px(12))
                                   .text_color(c.accent)
                                   .cursor_pointer()
                                   .on_click([restore](const ui::ClickEvent&, ui::Window&) {
                                     if (restore) restore();
                                   })
                                   .child(ui::text(restore_label(in.session))));
  }

  Element actions =
      div()
          .id("pane-actions-" + launch)
          .flex_row()
          .items_center()
          .gap(ui::rems(0.125f))
          .invisible()
          .group_hover(group, [](ui::Style& s) { s.visibility = ui::Visibility::Visible; });
  if (parts.icon_button) {
    // Appends at once, so the order of the calls is the order on screen: on the wall with several
    // panes it is open, zoom, more, close.
    const auto button = [&](const std::string& id, icons::Icon icon, const std::string& label,
                            std::function<void()> act) {
      // The card below must not also take the press (it would select).
      actions = std::move(actions).child(div().stop_mouse_propagation().child(
          parts.icon_button(id + launch, icon, label, [act](const ui::ClickEvent&, ui::Window&) {
            if (act) act();
          })));
    };
    if (in.on_wall) button("pane-open-", icons::Icon::Open, "到项目里打开", parts.open_in_project);
    if (in.multi)
      button("pane-zoom-", in.zoomed ? icons::Icon::Minimize : icons::Icon::Maximize, in.zoom_label,
             parts.zoom_button);
    // Added without the helper because its callback needs the click event and the window, which
    // the helper's actions don't receive.
    auto more = parts.more;
    actions = std::move(actions).child(
        parts.icon_button("pane-more-" + launch, icons::Icon::More, "会话操作",
                          [more](const ui::ClickEvent& e, ui::Window& w) {
                            if (more) more(e, w);
                          }));
    button("pane-close-", icons::Icon::Close,
           in.on_wall ? "移出多项目分屏（会话继续运行）" : "关闭分屏（会话继续运行）", parts.close);
  }
  bar = std::move(bar).child(std::move(actions));

  // The 14 px slot is added even without a dot, so the title and actions don't shift when a dot
  // comes or goes.
  Element status = div().w(px(14)).flex_grow(0).flex_shrink_0().flex_row().justify_center();
  if (parts.status_dot) {
    if (auto dot = parts.status_dot()) status = std::move(status).child(std::move(*dot));
  }
  return std::move(bar).child(std::move(status));
}

}  // namespace tarv::app::panes
