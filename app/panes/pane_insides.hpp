#pragma once
// What the pane area draws inside its cards and in place of them: a
// pane's inside (its run's live terminal, what the run's state says, or
// that it is being started) and the empty wall's page with its offers
// (tile the runs the activity board puts first, add the current run, open
// the activity board, leave the wall) and its drop target. The window
// lends its sessions and selection, its live terminals, its scheme and the
// steps that belong to other areas.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "icons/icons.hpp"
#include "panes/drag_ghost.hpp"
#include "panes/empty_wall.hpp"
#include "panes/hosted_window.hpp"
#include "panes/pane_bar.hpp"
#include "panes/split_view.hpp"
#include "shell/theme.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/terminal_view.hpp"
#include "widgets/hover_tip.hpp"

namespace tarv::app::panes {

struct PaneInsides {
  template <class W>
  struct Host {
    std::function<std::uint8_t(const W&)> scheme;
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    // The record the selection keeps for a run the synced list lost.
    std::function<const std::optional<protocol::Session>&(const W&)> record;
    std::function<const std::optional<std::string>&(const W&)> selection;
    std::function<std::optional<ui::Entity<terminal::TerminalView>>(const W&, const std::string&)>
        live_view;
    // What a pane shows in place of its run's terminal while it has none:
    // the run starting, being attached, unconfirmed, or ended without a
    // kept screen (with its recovery).
    std::function<ui::Element(W&, const protocol::Session&, ui::Context<W>&)> empty_state;
    // The runs the activity board puts first, in its order: what tiling
    // puts on the wall.
    std::function<std::vector<std::string>(const W&)> wall_candidates;
    std::function<void(W&, std::vector<std::string>, ui::Context<W>&)> tile;
    std::function<void(W&, ui::Context<W>&)> open_activity;
    std::function<PaneState&(W&)> panes;
    std::function<const typename HostedWindow<W>::Host&()> pane_host;
    // A session's title and its status dot as the sidebar shows them.
    std::function<std::string(const W&, const protocol::Session&)> title;
    std::function<std::function<std::optional<ui::Element>()>(const W&, const protocol::Session&,
                                                              std::uint8_t)>
        status_dot;
    // The bar's commands: the zoom of the focused pane, a pane closed, its
    // ended session resumed, and the run's session menu at a window point
    // (its top right corner there).
    std::function<void(W&, ui::Context<W>&)> zoom;
    std::function<void(W&, const std::string&, ui::Context<W>&)> close_pane;
    std::function<void(W&, const std::string&, ui::Context<W>&)> restore;
    std::function<void(W&, const std::string&, ui::Window&, ui::Point, ui::Context<W>&)> menu;
    // Selects the run (unless it is selected) and asks for its terminal to
    // take the keyboard.
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_run;
  };

  // A pane's inside; `focused` says whether its terminal holds the keyboard.
  // The single pane's title, state and buttons are the window header's.
  template <class W>
  static ui::Element content(const std::string& launch, ui::Window& window, bool& focused,
                             const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static ui::Element empty_wall(const Host<W>& host, W& w, ui::Context<W>& cx);
  // A card of the split view: its inside, with the bar when asked for.
  template <class W>
  static PaneCardParts card(const std::string& launch, bool with_bar, ui::Window& window,
                            const Host<W>& host, W& w, ui::Context<W>& cx);
};

// A pane's session menu hangs from its more button, to the left of the
// click as from the header's button: a pane at the window's right edge
// keeps its menu in view. A key press has no pointer: the menu opens under
// the button, its right edge on the button's.
ui::Point pane_menu_point(const std::string& launch, const ui::ClickEvent& e, ui::Window& w);

template <class W>
ui::Element PaneInsides::content(const std::string& launch, ui::Window& window, bool& focused,
                                 const Host<W>& host, W& w, ui::Context<W>& cx) {
  const auto& c = theme::palette(host.scheme(w));
  const protocol::Session* s = nullptr;
  for (const auto& session : host.sessions(w))
    if (session.launch_id == launch) s = &session;
  if (!s && host.record(w) && host.record(w)->launch_id == launch) s = &*host.record(w);
  auto body =
      ui::div().id(fmt::format("pane-body-{}", launch)).flex_1().min_h(ui::px(0)).flex_col();
  auto view = host.live_view(w, launch);
  if (view) {
    focused = view->read().owns_focus(window);
    body = std::move(body).child(ui::cached_view(*view));
  } else if (s) {
    body = std::move(body).child(host.empty_state(w, *s, cx));
  } else if (!launch.empty()) {
    // A run the synced list does not know yet: it is being started.
    body = std::move(body).items_center().justify_center().child(
        ui::div()
            .id(fmt::format("pane-starting-{}", launch))
            .text_size(ui::px(12.5f))
            .text_color(ui::rgb(c.text_muted))
            .child(ui::text("正在启动…")));
  }
  return body;
}

template <class W>
ui::Element PaneInsides::empty_wall(const Host<W>& host, W& w, ui::Context<W>& cx) {
  const auto scheme = host.scheme(w);
  const auto& c = theme::palette(scheme);
  HostedWindow<W> pw(host.pane_host(), w, cx);
  const std::vector<std::string> candidates = host.wall_candidates(w);
  const auto& panes = host.panes(w);
  EmptyWallInput in;
  in.offer = empty_wall_offer(panes.boards, host.selection(w), pw.sessions(), candidates);
  in.returns = panes.boards.wall_return.has_value();
  in.drop_mark = panes.empty_wall_mark;
  if (auto key = cx.app().keymap().keystroke_for("tarv::ToggleWall"))
    in.wall_key = ui::chord_label(ui::chord_for(*key));
  in.colors = {ui::rgb(c.accent),        ui::rgba(c.window_fill),   ui::rgb(c.panel_fill),
               ui::rgba(c.border),       ui::rgb(c.text_secondary), ui::rgb(c.text_primary),
               ui::rgb(c.text_secondary)};
  in.scheme = scheme;
  auto self = cx.weak_entity();
  const auto* h = &host;
  const auto with = [self, h](auto f) {
    return [self, h, f] {
      self.update([&](W& w, ui::Context<W>& cx) {
        HostedWindow<W> pw(h->pane_host(), w, cx);
        f(h->panes(w), pw);
      });
    };
  };
  EmptyWallActions act;
  act.button = [c](const std::string& id, const std::string& label, bool primary,
                   std::function<void()> click) {
    return ui::div()
        .id(id)
        .role(ui::Role::Button)
        .aria_label(label)
        .p_x(ui::px(12))
        .p_y(ui::px(6))
        .rounded(6)
        .cursor_pointer()
        .bg(primary ? ui::rgb(c.accent) : ui::rgba(c.hover_fill))
        .text_color(primary ? ui::rgba(c.window_fill) : ui::rgb(c.text_primary))
        .on_click([click](const ui::ClickEvent&, ui::Window&) {
          if (click) click();
        })
        .child(ui::text(label));
  };
  act.key_cap = [c](const std::string& keys) {
    return ui::div()
        .p_x(ui::px(4))
        .rounded(4)
        .border(1)
        .border_color(ui::rgba(c.border))
        .text_size(ui::px(11))
        .child(ui::text(keys));
  };
  act.wall_icon = [](ui::Rgba colour) {
    return ui::div().text_color(colour).child(icons::sized(icons::Icon::Wall, 20));
  };
  act.tile = [self, h, candidates] {
    self.update([&](W& w, ui::Context<W>& cx) { h->tile(w, candidates, cx); });
  };
  act.add_current = with([offer = in.offer](PaneState& p, HostedWindow<W>& pw) {
    if (offer.current) p.wall_add(pw, *offer.current);
  });
  act.activity = [self, h] {
    self.update([&](W& w, ui::Context<W>& cx) { h->open_activity(w, cx); });
  };
  act.leave = with([](PaneState& p, HostedWindow<W>& pw) { p.leave_wall(pw, std::nullopt); });
  act.drag_over = [self, h] {
    self.update([&](W& w, ui::Context<W>& cx) {
      if (h->panes(w).drag_over_empty_wall()) cx.notify();
    });
  };
  act.drop = [self, h](const std::string& launch) {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).drop_on_empty_wall(pw, launch);
    });
  };
  return empty_wall_page(in, act);
}

template <class W>
PaneCardParts PaneInsides::card(const std::string& launch, bool with_bar, ui::Window& window,
                                const Host<W>& host, W& w, ui::Context<W>& cx) {
  PaneCardParts parts;
  parts.content = content(launch, window, parts.terminal_focused, host, w, cx);
  if (!with_bar) return parts;
  const protocol::Session* ps = nullptr;
  for (const auto& session : host.sessions(w))
    if (session.launch_id == launch) ps = &session;
  if (!ps) return parts;
  const auto scheme = host.scheme(w);
  const auto& c = theme::palette(scheme);
  auto self = cx.weak_entity();
  const auto* h = &host;
  PaneBarInput bar;
  bar.session.launch_id = launch;
  bar.session.title = ps->title;
  bar.session.ended =
      ps->phase == domain::LaunchPhase::Exited || ps->phase == domain::LaunchPhase::Stopped;
  bar.session.launcher_id = ps->details.launcher_id;
  bar.session.title_source = ps->details.title_source;
  bar.session.user_title = ps->details.user_title;
  bar.session.provider_id = ps->details.provider_id;
  bar.session.can_resume = ps->details.can_resume;
  bar.title = host.title(w, *ps);
  bar.selected = host.selection(w) == launch;
  bar.on_wall = host.panes(w).boards.wall_open;
  const HostedWindow<W> pw(host.pane_host(), w, cx);
  const Layout* l = host.panes(w).current_layout(pw);
  bar.zoomed = l && l->zoomed;
  bar.multi = l && l->len() > 1;
  bar.project = ps->cwd.substr(ps->cwd.find_last_of('/') + 1);
  bar.zoom_label = pw.titled(bar.zoomed ? "显示全部分屏" : "放大这个分屏", "zoom-pane");
  bar.colors = {ui::rgb(c.text_primary), ui::rgb(c.text_primary), ui::rgb(c.text_secondary),
                ui::rgb(c.text_muted),   ui::rgb(c.accent),       ui::rgba(c.border)};
  PaneBarParts bp;
  bp.launcher_glyph = [&app = cx.app()](const std::string& launcher, ui::Rgba color) {
    return ui::div().text_color(color).child(icons::launcher_glyph(app, launcher, 13));
  };
  bp.icon_button = [c](const std::string& id, icons::Icon icon, const std::string& label,
                       std::function<void(const ui::ClickEvent&, ui::Window&)> click) {
    return ui::div()
        .id(id)
        .role(ui::Role::Button)
        .aria_label(label)
        .w(ui::px(22))
        .h(ui::px(22))
        .rounded(4)
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .text_color(ui::rgb(c.text_secondary))
        .hover([c](ui::Style& st) { st.background = ui::rgba(c.hover_fill); })
        .tooltip(ui::tip(label, c))
        .on_click([click](const ui::ClickEvent& e, ui::Window& w) {
          if (click) click(e, w);
        })
        .child(icons::sized(icon, 14));
  };
  bp.status_dot = host.status_dot(w, *ps, scheme);
  const GhostColors ghost{ui::rgb(c.overlay_fill), ui::rgb(c.text_secondary),
                          ui::rgb(c.text_primary)};
  bp.ghost = [ghost](const DraggedSession& d) { return drag_ghost(d, ghost); };
  bp.toggle_zoom = [self, h] { self.update([&](W& w, ui::Context<W>& cx) { h->zoom(w, cx); }); };
  // The zoom applies to this pane's run: another run is selected first;
  // the selected one is left as it is (selecting it again would make
  // replies on their way for it stale).
  bp.zoom_button = [self, h, launch] {
    self.update([&](W& w, ui::Context<W>& cx) {
      h->select_run(w, launch, cx);
      h->zoom(w, cx);
    });
  };
  bp.close = [self, h, launch] {
    self.update([&](W& w, ui::Context<W>& cx) { h->close_pane(w, launch, cx); });
  };
  bp.restore = [self, h, launch] {
    self.update([&](W& w, ui::Context<W>& cx) { h->restore(w, launch, cx); });
  };
  // Leaves the wall for the run's own project, with this run selected.
  bp.open_in_project = [self, h, launch] {
    self.update([&](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(h->pane_host(), w, cx);
      h->panes(w).leave_wall(pw, launch);
    });
  };
  bp.more = [self, h, launch](const ui::ClickEvent& e, ui::Window& window) {
    self.update([&](W& w, ui::Context<W>& cx) {
      h->menu(w, launch, window, pane_menu_point(launch, e, window), cx);
    });
  };
  parts.bar = pane_bar(bar, bp);
  return parts;
}

}  // namespace tarv::app::panes
