#pragma once
// The window's chrome around the panes as the window runs it: the tool
// rail, the header strip above the body with the staged release's banner,
// the body row (a page, or the panes beside the right panel), the main
// column's status bar and floating notice bar, and the page of a window
// without a selected run. The views are this folder's stateless ones; here
// their inputs are read from the window and their clicks become commands.
// It owns the header's title-bar drag and the one-time notice after an
// installed update. The window lends a `Host`: where its state lives and
// the little the chrome asks of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "activity/board.hpp"
#include "changes/changes_view.hpp"
#include "files/right_panel_view.hpp"
#include "keymap/key_map.hpp"
#include "navigation/selection.hpp"
#include "operations/archive_undo.hpp"
#include "palette/command.hpp"
#include "palette/palette_state.hpp"
#include "panes/pane_state.hpp"
#include "settings/sections.hpp"
#include "settings/settings_scene.hpp"
#include "shell/readiness.hpp"
#include "shell/theme.hpp"
#include "sidebar/placement.hpp"
#include "sync/session_sync.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "updates/desktop_updates.hpp"
#include "updates/installed_notice.hpp"
#include "widgets/framed.hpp"
#include "window/getting_started.hpp"
#include "window/header_drag.hpp"
#include "window/notice_bar.hpp"
#include "window/scene_header.hpp"
#include "window/status_bar.hpp"
#include "window/success_notice.hpp"
#include "window/toolbar.hpp"
#include "window/update_banner.hpp"

namespace tarv::app::window {

// Below this width a chosen right panel gives its room to the panes.
inline constexpr float narrow_panel_width = 980;

inline HiddenPanel hidden_panel_of(std::optional<panes::RightPanel> p) {
  if (!p) return HiddenPanel::None;
  return *p == panes::RightPanel::Files ? HiddenPanel::Files : HiddenPanel::Changes;
}

class Chrome {
 public:
  template <class W>
  struct Host {
    std::function<Chrome&(W&)> self;
    // The same place as `self`'s header drag, for its window listeners.
    HeaderDrag::Self<W> drag;
    std::function<ui::App&(W&)> app;
    std::function<const sync::SessionData&(const W&)> data;
    std::function<const std::shared_ptr<client::CoreClient>&(const W&)> client;
    std::function<const protocol::Session*(const W&)> selected;
    // The status line and the tone its text was given with.
    std::function<std::string&(W&)> status;
    std::function<GivenTone&(W&)> tone;
    // The pages that cover the panes, the board and whether a pending
    // focus request goes to the selected terminal.
    std::function<settings::SettingsScene&(W&)> settings;
    std::function<bool(const W&)> archived_shown;
    std::function<void(W&)> hide_archived;
    std::function<activity::Board&(W&)> activity;
    std::function<bool&(W&)> focus_terminal;
    std::function<const PaletteState&(const W&)> palette;
    std::function<bool(const W&)> menu_open;
    std::function<panes::PaneState&(W&)> panes;
    std::function<const panes::Layout*(W&, ui::Context<W>&)> current_layout;
    std::function<void(W&, ui::Context<W>&)> leave_wall;
    std::function<const ui::Entity<files::RightPanelView>&(const W&)> right_panel;
    std::function<bool(const W&)> terminal_wide;
    std::function<sidebar::Placement(W&, ui::Window&)> placement;
    // The count of sessions that need the user, as of the list's change.
    std::function<std::size_t(W&)> needing;
    // Whether the window's folder is a known project, and that folder.
    std::function<bool(const W&)> known_place;
    std::function<std::string(const W&)> cwd;
    std::function<std::optional<std::string>(const W&, const protocol::Session&)> turn_time;
    std::function<bool(const W&)> busy;
    std::function<bool(const W&)> receipt_offered;
    std::function<const std::optional<protocol::CoreStatusResult>&(const W&)> core_status;
    std::function<bool(const W&)> undo_offered;
    // The session rename editor in the header, while one is open.
    std::function<std::optional<std::string>(const W&)> renaming;
    std::function<ui::Element(W&, ui::Window&, ui::Context<W>&)> rename_field;

    std::function<void(W&, const commands::Command&, ui::Context<W>&)> run;
    std::function<void(W&, std::optional<std::uint8_t> section, ui::Context<W>&)> open_settings;
    std::function<void(W&, const std::string& launch, ui::Window&, ui::Point, ui::Context<W>&)>
        session_menu;
    std::function<void(W&, ui::Context<W>&)> undo_archive;
    std::function<void(W&, ui::Context<W>&)> check_receipt;
    // The notice's close button: the status line and the undo offer go.
    std::function<void(W&, ui::Context<W>&)> dismiss_notice;
    std::function<void(W&, const std::vector<std::string>& paths, ui::Context<W>&)> drop_folders;
    // The body's pages and the pane area.
    std::function<ui::Element(W&, ui::Context<W>&)> archived_page;
    std::function<ui::Element(W&, ui::Window&, ui::Context<W>&)> pane_area;
    // The right panel told where the window is, and what its requests ask
    // of the window.
    std::function<void(W&, ui::Context<W>&)> place_right_panel;
    std::function<void(W&, const std::string& folder, const std::string& material, ui::Point,
                       ui::Context<W>&)>
        review_notes;
    std::function<void(W&, const std::string& root, const files::FilesEvent&, ui::Window&,
                       ui::Context<W>&)>
        files_event;
  };

  const HeaderDrag& header_drag() const { return header_drag_; }
  HeaderDrag& header_drag() { return header_drag_; }

  // The hosts are the window's static tables: the callbacks below keep a
  // pointer to them, never a copy.
  template <class W>
  static HiddenPanel narrow_hidden_panel(const Host<W>& host, W& w, ui::Window& window);
  template <class W>
  static ui::Element toolbar(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  template <class W>
  static ui::Element header(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  // The notice after an installed update, on the first quiet synced frame.
  template <class W>
  static void offer_installed_notice(const Host<W>& host, W& w);
  // The main column: the header, the body, then the status bar (or its
  // strip), with the notice bar floating over its bottom.
  template <class W>
  static ui::Element main_column(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  // The page of a pane without a terminal: for the pane's run when it has
  // one (`ended_without_screen`: its last screen was not kept), else the
  // getting-started page.
  template <class W>
  static ui::Element getting_started(const Host<W>& host, W& w, ui::Context<W>& cx,
                                     const protocol::Session* session = nullptr,
                                     bool ended_without_screen = false);

 private:
  template <class W>
  static ui::Element body(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  template <class W>
  static ui::Element right_panel(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx);
  static std::uint8_t scheme_of(ui::App& app) {
    if (auto* d = app.try_global<theme::Display>()) return d->scheme;
    return 1;
  }
  static const updates::Updater* process_updater(ui::App& app) {
    auto* global = app.try_global<std::shared_ptr<updates::DesktopUpdates>>();
    return global && *global ? &(*global)->updater() : nullptr;
  }
  template <class W, class F>
  static std::function<void()> on_window(ui::WeakEntity<W> self, F f) {
    return [self, f] { self.update([&](W& w, ui::Context<W>& cx) { f(w, cx); }); };
  }
  template <class W>
  static std::function<void()> command(const Host<W>* h, ui::WeakEntity<W> self,
                                       commands::Command c) {
    return on_window(self, [h, c](W& w, ui::Context<W>& cx) { h->run(w, c, cx); });
  }

  HeaderDrag header_drag_;
  updates::InstalledNotice installed_notice_;
};

template <class W>
HiddenPanel Chrome::narrow_hidden_panel(const Host<W>& host, W& w, ui::Window& window) {
  if (host.settings(w).shown() || host.archived_shown(w)) return HiddenPanel::None;
  if (window.size().width >= narrow_panel_width) return HiddenPanel::None;
  return hidden_panel_of(host.right_panel(w).read().current());
}

template <class W>
ui::Element Chrome::toolbar(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  const auto& palette = host.palette(w);
  const auto& panes = host.panes(w);
  const auto& right = host.right_panel(w);
  ToolbarInputs in;
  in.settings_shown = host.settings(w).shown();
  in.archived_shown = host.archived_shown(w);
  in.activity_shown = host.activity(w).open;
  in.sidebar_shown = host.placement(w, window).shown();
  in.general_palette_open = palette.open && palette.mode == palette::PaletteMode::General;
  in.wall_open = panes.boards.wall_open;
  if (panes.boards.wall) in.wall_panes = panes.boards.wall->root.leaf_count();
  in.right_panel = hidden_panel_of(right.read().current());
  in.needing = host.needing(w);
  std::optional<changes::ChangeSummary> summary;
  if (auto view = right.read().changes_view()) summary = view->read().summary();
  in.changes_title = changes::tool_title(summary);
  if (summary) in.changes_count = static_cast<unsigned>(summary->count);
  in.wall_takes_drops = !palette.open && !host.menu_open(w);

  auto self = cx.weak_entity();
  ToolbarActions a;
  // The sessions button leaves a covering page or the board before it
  // hides anything, so it first brings the list back into view.
  a.sessions = on_window(
      self, [h, shown = in.sidebar_shown, board = activity_active(in)](W& w, ui::Context<W>& cx) {
        if (h->settings(w).shown() || h->archived_shown(w)) {
          activity::leave(h->activity(w));
          h->settings(w).close();
          h->hide_archived(w);
          h->focus_terminal(w) = true;
          cx.notify();
          if (shown) return;
        } else if (board) {
          activity::leave(h->activity(w));
          h->focus_terminal(w) = true;
          cx.notify();
          return;
        }
        h->run(w, commands::ToggleSidebar{}, cx);
      });
  a.activity = command(h, self, commands::ToggleActivity{});
  a.wall = command(h, self, commands::ToggleWall{});
  a.wall_drop = [h, self](const std::string& launch) {
    self.update([&](W& w, ui::Context<W>& cx) {
      const auto* s = selection::find_launch(h->data(w).sessions, launch);
      if (s && !s->details.archived) h->run(w, commands::WallAdd{launch}, cx);
    });
  };
  a.search = command(h, self, commands::QuickAccess{});
  a.files = command(h, self, commands::ToggleFiles{});
  a.changes = command(h, self, commands::ToggleChanges{});
  a.archived = command(h, self, commands::ToggleArchived{});
  a.settings = on_window(self, [h](W& w, ui::Context<W>& cx) {
    if (h->settings(w).shown()) {
      h->settings(w).close();
      cx.notify();
      return;
    }
    h->run(w, commands::OpenSettings{}, cx);
  });
  auto& app = host.app(w);
  return window::kept_toolbar(in, keymap::current(app), scheme_of(app), std::move(a));
}

// The strip above the body: what the window shows and its commands.
template <class W>
ui::Element Chrome::header(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  const auto& panes = host.panes(w);
  HeaderInputs in;
  in.settings_shown = host.settings(w).shown();
  in.archived_shown = host.archived_shown(w);
  in.wall_open = panes.boards.wall_open;
  if (panes.boards.wall) in.wall_panes = panes.boards.wall->root.leaf_count();
  in.terminal_wide = host.terminal_wide(w);
  in.extra_left = !host.placement(w, window).column;
  const auto& data = host.data(w);
  if (host.known_place(w))
    in.project_name = sidebar::project_name(data.workspaces, data.worktrees, host.cwd(w));
  if (const panes::Layout* l = host.current_layout(w, cx); l && l->zoomed) {
    const auto leaves = l->collect();
    auto at = std::find(leaves.begin(), leaves.end(), l->focus);
    const std::size_t place =
        at == leaves.end() ? 1 : static_cast<std::size_t>(at - leaves.begin()) + 1;
    in.zoom = std::pair{place, leaves.size()};
  }
  const protocol::Session* s = host.selected(w);
  if (s) {
    in.renaming = host.renaming(w) == s->session_id;
    in.session = header_session(*s, data.workspaces, data.worktrees, data.launchers, data.synced,
                                host.turn_time(w, *s));
  }

  auto self = cx.weak_entity();
  HeaderActions a;
  a.close_page = on_window(self, [h](W& w, ui::Context<W>& cx) {
    h->settings(w).close();
    h->hide_archived(w);
    h->focus_terminal(w) = true;
    cx.notify();
  });
  a.leave_wall = on_window(self, [h](W& w, ui::Context<W>& cx) {
    h->leave_wall(w, cx);
    h->focus_terminal(w) = true;
    cx.notify();
  });
  if (s) {
    const auto launch = s->launch_id;
    a.rename = command(h, self, commands::RenameSession{launch});
    a.rename_field = [h, &w, &window, &cx] { return h->rename_field(w, window, cx); };
    a.open_reminders = on_window(
        self, [h](W& w, ui::Context<W>& cx) { h->open_settings(w, std::uint8_t{0}, cx); });
    a.acknowledge = command(h, self, commands::Acknowledge{launch});
    a.restore = command(h, self, commands::RestoreSession{launch});
    a.zoom = command(h, self, commands::ZoomPane{});
    a.insert_images = command(h, self, commands::InsertImages{launch});
    a.toggle_wide = command(h, self, commands::ToggleTerminalWide{});
    a.split_right = command(h, self, commands::SplitNew{false});
    a.session_menu = [h, self, launch](ui::Window& win, ui::Point at) {
      self.update([&](W& w, ui::Context<W>& cx) {
        // The button sits at the window's right edge: the menu hangs to
        // its left. A keyboard press has no pointer: it opens under the
        // button.
        if (at.x <= 0 && at.y <= 0)
          if (auto b = win.find("session-more"))
            at = {b->bounds.x + b->bounds.width, b->bounds.y + b->bounds.height};
        h->session_menu(w, launch, win, at, cx);
      });
    };
  }
  const auto drag = host.drag;
  a.title_press = [self, drag](const ui::MouseDownEvent& e, ui::Window& win) {
    self.update([&](W& w, ui::Context<W>& cx) { drag(w).on_press(e, win, drag, cx); });
  };
  if (host.self(w).header_drag_.armed()) HeaderDrag::watch(window, drag, cx);
  auto& app = host.app(w);
  auto strip = kept_scene_header(in, keymap::current(app), scheme_of(app), std::move(a));
  // A staged release is offered beside the header, except on the settings
  // page, which shows it in its own section.
  const auto* updater = process_updater(app);
  const auto ready = updater ? updater->ready_version() : std::nullopt;
  if (!ready || host.settings(w).shown()) return strip;
  auto banner = update_banner(*ready, scheme_of(app), [h, self] {
    self.update([&](W& w, ui::Context<W>& cx) {
      h->open_settings(w, settings::section_index("updates"), cx);
    });
  });
  return header_with_banner(std::move(strip), std::move(banner));
}

template <class W>
void Chrome::offer_installed_notice(const Host<W>& host, W& w) {
  auto& status = host.status(w);
  if (auto text = host.self(w).installed_notice_.take(host.data(w).synced, status.empty(),
                                                      process_updater(host.app(w)))) {
    status = std::move(*text);
    host.tone(w).reset();
  }
}

template <class W>
ui::Element Chrome::main_column(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  const auto* h = &host;
  const auto scheme = scheme_of(host.app(w));
  auto self = cx.weak_entity();
  const auto& client = host.client(w);
  const bool ready = client && client->connection_state() == client::ConnectionState::Ready;
  const auto& data = host.data(w);
  const bool busy = host.busy(w);

  StatusBarInputs bar;
  if (client) bar.connection = client->connection_state();
  bar.synced = data.synced;
  bar.in_flight = busy;
  bar.listed = !data.sessions.empty();
  bar.needing = host.needing(w);
  const auto* selected = host.selected(w);
  if (selected) {
    bar.phase = selected->phase;
    bar.exit_code = selected->exit_code;
    bar.physical = std::string(display::physical(*selected));
  }
  bar.hidden = narrow_hidden_panel(host, w, window);
  StatusBarActions bar_actions;
  bar_actions.open_activity = command(h, self, commands::OpenActivity{});
  bar_actions.refresh = command(h, self, commands::RefreshSessions{});
  bar_actions.reconnect = command(h, self, commands::Reconnect{});

  NoticeInputs notice;
  notice.text = host.status(w);
  notice.explicit_tone = host.tone(w);
  notice.undo_offered = host.undo_offered(w);
  notice.receipt_offered = host.receipt_offered(w);
  if (const auto& last = host.core_status(w))
    notice.core_needs_restart = last->image_health == "stale" || last->image_health == "severed" ||
                                last->stale_holders != 0;
  notice.agent_restartable = selected && selected->details.provider_id &&
                             !selected->details.archived &&
                             (selected->phase == domain::LaunchPhase::Starting ||
                              selected->phase == domain::LaunchPhase::Running);
  notice.reconnect_offered = !busy && !ready;
  notice.status_bar_shown = status_bar_shown(bar);
  notice.dragging = window.is_dragging();
  NoticeActions notice_actions;
  notice_actions.show_permissions = command(h, self, commands::ShowPermissions{});
  notice_actions.restart_core = command(h, self, commands::RestartCore{});
  // The bar offers the restart for the selected run only; the command names
  // it, so the click acts on that run whatever is selected when it lands.
  if (selected)
    notice_actions.restart_agent = command(h, self, commands::RestartSession{selected->launch_id});
  notice_actions.undo = on_window(self, [h](W& w, ui::Context<W>& cx) { h->undo_archive(w, cx); });
  notice_actions.check_receipt =
      on_window(self, [h](W& w, ui::Context<W>& cx) { h->check_receipt(w, cx); });
  notice_actions.reconnect = command(h, self, commands::Reconnect{});
  notice_actions.dismiss =
      on_window(self, [h](W& w, ui::Context<W>& cx) { h->dismiss_notice(w, cx); });

  auto column =
      ui::div()
          .id("main-column")
          .relative()
          .flex_col()
          .flex_1()
          .min_w(ui::px(0))
          .h_full()
          .child(header(host, w, window, cx))
          .child(ui::div().flex_row().flex_1().min_h(ui::px(0)).child(body(host, w, window, cx)))
          .child(status_bar(bar, scheme, bar_actions));
  if (auto floating = notice_bar(notice, scheme, notice_actions))
    column = std::move(column).child(std::move(*floating));
  return column;
}

// The body row: a page, or the panes with the chosen right panel, which a
// narrow window keeps out of view (the status bar says so).
template <class W>
ui::Element Chrome::body(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  // A page in place of the panes sits in the same card a pane does.
  const auto page = [&](ui::Element content) {
    const auto scheme = scheme_of(host.app(w));
    const auto& c = theme::palette(scheme);
    return ui::div().flex_1().min_w(ui::px(0)).min_h(ui::px(0)).h_full().child(
        theme::framed_with_bg(std::move(content), c.window_fill >> 8, c.border, scheme));
  };
  auto& scene = host.settings(w);
  const bool settings = scene.shown() && scene.view();
  const bool archived_open = host.archived_shown(w);
  auto area = settings        ? page(ui::view(*scene.view(), window))
              : archived_open ? page(host.archived_page(w, cx))
                              : host.pane_area(w, window, cx);
  auto panel = right_panel(host, w, window, cx);
  // The widened files panel takes the pane area's place; the panes stay,
  // out of view, so their terminals run on.
  const bool wide = host.terminal_wide(w);
  const bool files_page =
      !settings && !archived_open && !wide && host.right_panel(w).read().files_widened();
  if (files_page) area = ui::div().hidden().child(std::move(area));
  auto row = ui::div().flex_row().flex_1().min_w(ui::px(0)).h_full().child(std::move(area));
  if (wide || narrow_hidden_panel(host, w, window) != HiddenPanel::None)
    return std::move(row).child(ui::div().hidden().child(std::move(panel)));
  return std::move(row).child(std::move(panel));
}

template <class W>
ui::Element Chrome::right_panel(const Host<W>& host, W& w, ui::Window& window, ui::Context<W>& cx) {
  host.place_right_panel(w, cx);
  const auto* h = &host;
  auto self = cx.weak_entity();
  auto panel = host.right_panel(w);
  panel.update([&](files::RightPanelView& r, auto&) {
    r.to_status = [h, self](std::string text) {
      self.update([&](W& w, ui::Context<W>& cx) {
        h->status(w) = std::move(text);
        h->tone(w).reset();
        cx.notify();
      });
    };
    r.review_notes = [h, self](const std::string& folder, const std::string& material,
                               ui::Point at) {
      self.update([&](W& w, ui::Context<W>& cx) { h->review_notes(w, folder, material, at, cx); });
    };
    r.to_window = [h, self, &window](const std::string& root, const files::FilesEvent& e) {
      self.update([&](W& w, ui::Context<W>& cx) { h->files_event(w, root, e, window, cx); });
    };
  });
  return ui::view(panel, window);
}

template <class W>
ui::Element Chrome::getting_started(const Host<W>& host, W& w, ui::Context<W>& cx,
                                    const protocol::Session* session, bool ended_without_screen) {
  const auto* h = &host;
  auto& app = host.app(w);
  const auto& client = host.client(w);
  const auto& data = host.data(w);
  EmptyInputs in;
  in.session = session;
  in.ended_without_screen = session && ended_without_screen;
  in.readiness = readiness::get(app);
  in.folder_is_project = host.known_place(w);
  // A check needs a working connection: asked while reconnecting it could
  // only fail.
  in.has_client = client && client->connection_state() == client::ConnectionState::Ready;
  in.session_count = data.sessions.size();
  in.launchers = &data.launchers;
  in.list_known = data.synced || !data.workspaces.empty() || !data.sessions.empty();
  auto self = cx.weak_entity();
  // The check runs after this frame; it marks itself running at once, so
  // later frames do not ask again while it runs.
  if (wants_readiness_check(in))
    app.defer([client, &app] { readiness::check_unless_fresh(client, app); });
  EmptyActions a;
  if (session) a.restore = command(h, self, commands::RestoreSession{session->launch_id});
  a.add_workspace = command(h, self, commands::AddWorkspace{});
  a.new_session = command(h, self, commands::NewSession{});
  a.search = command(h, self, commands::QuickAccess{});
  a.recheck = command(h, self, commands::RecheckReadiness{});
  a.type_in_shell = [h, self](const std::string& title, const std::string& text) {
    command(h, self, commands::TypeInShell{title, text})();
  };
  a.start_agent = [h, self](const std::string& launcher) {
    command(h, self, commands::StartAgent{launcher})();
  };
  a.drop_folders = [h, self](const std::vector<std::string>& paths) {
    self.update([&](W& w, ui::Context<W>& cx) { h->drop_folders(w, paths, cx); });
  };
  return terminal_empty_state(in, keymap::current(app), scheme_of(app), a);
}

}  // namespace tarv::app::window
