// The window's chrome around the panes: the tool rail, and the main
// column's status bar and notice bar. The views live in window/; here the
// root hands them its state and turns their clicks into commands.
#include <algorithm>

#include "activity/board.hpp"
#include "changes/changes_view.hpp"
#include "keymap/key_map.hpp"
#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "settings/sections.hpp"
#include "shell/platform.hpp"
#include "shell/readiness.hpp"
#include "sidebar/navigation.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "updates/desktop_updates.hpp"
#include "window/getting_started.hpp"
#include "window/notice_bar.hpp"
#include "window/scene_header.hpp"
#include "window/status_bar.hpp"
#include "window/toolbar.hpp"
#include "window/update_banner.hpp"

namespace tarv::app {

namespace {

// Below this width a chosen right panel gives its room to the panes.
constexpr float narrow_panel_width = 980;

// Returns 1 when no theme::Display global has been set, so callers get a usable scheme without
// checking first.
std::uint8_t scheme_of(ui::App& app) {
  if (auto* d = app.try_global<theme::Display>()) return d->scheme;
  return 1;
}

// Maps everything other than Files to Changes, so a further kind of right panel would be shown as
// Changes until it gets its own case here.
window::HiddenPanel panel_of(std::optional<panes::RightPanel> p) {
  if (!p) return window::HiddenPanel::None;
  return *p == panes::RightPanel::Files ? window::HiddenPanel::Files : window::HiddenPanel::Changes;
}

// Wraps a desktop method call as a click callback that can outlive the frame. The weak handle and
// f are copied in, so f must not hold references to locals of the render. The desktop and context
// reach it as arguments when the click comes, not when the frame is drawn.
template <class F>
std::function<void()> on_desktop(ui::WeakEntity<Desktop> self, F f) {
  return [self, f] { self.update([&](Desktop& d, ui::Context<Desktop>& cx) { f(d, cx); }); };
}

// The command is copied with its arguments, so a click runs what the drawn frame showed: a button
// built for one launch still names that launch if the selection has moved since.
std::function<void()> command(ui::WeakEntity<Desktop> self, commands::Command c) {
  return on_desktop(self, [c](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
}

// Null both when the global was never set and when it holds an empty pointer, so callers must test
// the result. The pointer is borrowed from the shared object and is fetched again for each use.
const updates::Updater* process_updater(ui::App& app) {
  auto* global = app.try_global<std::shared_ptr<updates::DesktopUpdates>>();
  return global && *global ? &(*global)->updater() : nullptr;
}

}  // namespace

// A covering page counts as hiding nothing, whatever the width. The limit itself counts as wide:
// with Files chosen, a width of 980 gives None and 979 gives Files. The status bar takes the
// result as its hidden panel.
window::HiddenPanel Desktop::narrow_hidden_panel(ui::Window& window) const {
  if (settings_scene_.shown() || archived_sessions_.shown()) return window::HiddenPanel::None;
  if (window.size().width >= narrow_panel_width) return window::HiddenPanel::None;
  return panel_of(right_panel_.read().current());
}

ui::Element Desktop::render_toolbar(ui::Window& window, ui::Context<Desktop>& cx) {
  window::ToolbarInputs in;
  in.settings_shown = settings_scene_.shown();
  in.archived_shown = archived_sessions_.shown();
  in.activity_shown = activity_.open;
  in.sidebar_shown = sidebar_placement(window).shown();
  in.general_palette_open = palette_.open && palette_.mode == palette::PaletteMode::General;
  in.wall_open = panes_.boards.wall_open;
  // Without a wall layout the pane count keeps its default; a wall can exist while it is not open,
  // so the two are read separately.
  if (panes_.boards.wall) in.wall_panes = panes_.boards.wall->root.leaf_count();
  in.right_panel = panel_of(right_panel_.read().current());
  in.needing = list_summary().needing;
  // Stays empty until a changes view exists. The title is asked for either way, but the count is
  // filled in only from a real summary, which keeps "not known" apart from a count of zero.
  std::optional<changes::ChangeSummary> summary;
  if (auto view = right_panel_.read().changes_view()) summary = view->read().summary();
  in.changes_title = changes::tool_title(summary);
  if (summary) in.changes_count = static_cast<unsigned>(summary->count);
  // An open palette or menu lies over the window, so the wall button takes no drops while one is
  // up.
  in.wall_takes_drops = !palette_.open && !menu_open();

  auto self = cx.weak_entity();
  window::ToolbarActions a;
  // The sessions button leaves a covering page or the board before it
  // hides anything, so it first brings the list back into view.
  a.sessions = on_desktop(self, [shown = in.sidebar_shown, board = window::activity_active(in)](
                                    Desktop& d, ui::Context<Desktop>& cx) {
    // The pages are checked at the click, while shown and board are what the frame drew. With
    // settings open and the sidebar visible, the click closes settings and stops, since toggling
    // would hide the list. With the sidebar hidden, it goes on to the toggle below, which brings
    // the list back.
    if (d.settings_scene_.shown() || d.archived_sessions_.shown()) {
      activity::leave(d.activity_);
      d.settings_scene_.close();
      d.archived_sessions_.set_shown(false);
      d.focus_terminal_ = true;
      cx.notify();
      if (shown) return;
    } else if (board) {
      // Leaving the board is the whole click, whether or not the sidebar is shown, so the toggle
      // is not reached.
      activity::leave(d.activity_);
      d.focus_terminal_ = true;
      cx.notify();
      return;
    }
    d.run_command(commands::ToggleSidebar{}, cx);
  });
  a.activity = command(self, commands::ToggleActivity{});
  a.wall = command(self, commands::ToggleWall{});
  a.wall_drop = [self](const std::string& launch) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // The dropped launch is looked up at the drop, not when the drag began: a session that has
      // gone or been archived meanwhile is ignored without a message.
      const auto* s = selection::find_launch(d.connection_.data().sessions, launch);
      if (s && !s->details.archived) d.run_command(commands::WallAdd{launch}, cx);
    });
  };
  a.search = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    d.palette(cx).open(palette::PaletteMode::General, std::nullopt);
  });
  a.files = command(self, commands::ToggleFiles{});
  a.changes = command(self, commands::ToggleChanges{});
  a.archived = command(self, commands::ToggleArchived{});
  a.settings = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    // Asked at the click rather than taken from the frame, so the one button both opens and closes
    // the page.
    if (d.settings_scene_.shown()) {
      d.settings_scene_.close();
      cx.notify();
      return;
    }
    d.run_command(commands::OpenSettings{}, cx);
  });
  return window::toolbar(in, keymap::current(app_), scheme_of(app_), a);
}

// The strip above the body: what the window shows and its commands.
ui::Element Desktop::render_header(ui::Window& window, ui::Context<Desktop>& cx) {
  window::HeaderInputs in;
  in.settings_shown = settings_scene_.shown();
  in.archived_shown = archived_sessions_.shown();
  in.wall_open = panes_.boards.wall_open;
  if (panes_.boards.wall) in.wall_panes = panes_.boards.wall->root.leaf_count();
  in.terminal_wide = terminal_wide_;
  in.extra_left = !sidebar_placement(window).column;
  // For a folder that is not a known place the project name is left unset instead of being made up
  // from the path.
  if (known_place())
    in.project_name = sidebar::project_name(connection_.data().workspaces,
                                            connection_.data().worktrees, options_.cwd.string());
  const DesktopPanes pw(*this, cx);
  // Only a zoomed layout reports a position. The place counts from 1 in the order collect() gives:
  // with three leaves and the focus on the second, the header gets {2, 3}. A focus that is not
  // among the leaves is reported as place 1.
  if (const panes::Layout* l = panes_.current_layout(pw); l && l->zoomed) {
    const auto leaves = l->collect();
    auto at = std::find(leaves.begin(), leaves.end(), l->focus);
    const std::size_t place =
        at == leaves.end() ? 1 : static_cast<std::size_t>(at - leaves.begin()) + 1;
    in.zoom = std::pair{place, leaves.size()};
  }
  // May be null. Then the header gets no session, and the session actions further down stay unset.
  const protocol::Session* s = selected_session();
  if (s) {
    const auto& data = connection_.data();
    // The rename is matched by session_id, while the commands below address the session by
    // launch_id; the two are not interchangeable.
    in.renaming = rename_.session() == s->session_id;
    in.session = window::header_session(*s, data.workspaces, data.worktrees, data.launchers,
                                        data.synced, turn_time(*s));
  }

  auto self = cx.weak_entity();
  window::HeaderActions a;
  a.close_page = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    d.settings_scene_.close();
    d.archived_sessions_.set_shown(false);
    d.focus_terminal_ = true;
    cx.notify();
  });
  a.leave_wall = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    DesktopPanes w(d, cx);
    d.panes_.leave_wall(w, std::nullopt);
    d.focus_terminal_ = true;
    cx.notify();
  });
  if (s) {
    // Copied out of the session because the callbacks run later, when s may point into session
    // data that has since been replaced.
    const auto launch = s->launch_id;
    a.rename = command(self, commands::RenameSession{launch});
    // Unlike the other actions this one holds references to this frame's window and context, so it
    // may be called only while the header is being built, never kept for a later event.
    a.rename_field = [this, &window, &cx, self] {
      // A press outside the editor keeps what it holds.
      return render_rename(window, cx)
          .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&) {
            self.update([](Desktop& d, ui::Context<Desktop>& cx) {
              // The rename may have ended before this press arrives; without the check the press
              // would commit text for no session.
              if (d.rename_.session()) d.commit_rename(d.rename_.text(), cx);
            });
          });
    };
    a.open_reminders = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
      settings::SettingsRouting::open(settings_host(), d, std::uint8_t{0}, cx);
    });
    a.acknowledge = command(self, commands::Acknowledge{launch});
    a.restore = command(self, commands::RestoreSession{launch});
    a.zoom = command(self, commands::ZoomPane{});
    a.insert_images = command(self, commands::InsertImages{launch});
    a.toggle_wide = command(self, commands::ToggleTerminalWide{});
    a.split_right = command(self, commands::SplitNew{false});
    a.session_menu = [self, launch](ui::Window& w, ui::Point at) {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        // The button sits at the window's right edge: the menu hangs to
        // its left. A keyboard press has no pointer: it opens under the
        // button.
        if (at.x <= 0 && at.y <= 0)
          if (auto b = w.find("session-more"))
            at = {b->bounds.x + b->bounds.width, b->bounds.y + b->bounds.height};
        // For a button at x 1000, y 10, 28 wide and 24 high, a keyboard press opens the menu at
        // (1028, 34), and the TopRight anchor makes it grow leftwards from there. If the button is
        // not found, the point stays as it was given.
        d.menus(cx).open_session(launch, at, ui::Anchor::TopRight);
      });
    };
  }
  // Tells HeaderDrag where its state lives in the desktop. It captures nothing, so the press
  // callback and the watch below can both carry it past this frame.
  constexpr window::HeaderDrag::Self<Desktop> drag = [](Desktop& d) -> window::HeaderDrag& {
    return d.header_drag_;
  };
  a.title_press = [self, drag](const ui::MouseDownEvent& e, ui::Window& w) {
    self.update(
        [&](Desktop& d, ui::Context<Desktop>& cx) { d.header_drag_.on_press(e, w, drag, cx); });
  };
  // The watch is asked for again by each render in which the drag is still armed; a render after
  // the drag has ended simply does not renew it.
  if (header_drag_.armed()) window::HeaderDrag::watch(window, drag, cx);
  auto header = window::scene_header(in, keymap::current(app_), scheme_of(app_), a);
  // A staged release is offered beside the header, except on the settings
  // page, which shows it in its own section.
  const auto* updater = process_updater(app_);
  // No updater and no staged version both come out as an empty value, and the plain header is
  // returned.
  const auto ready = updater ? updater->ready_version() : std::nullopt;
  if (!ready || settings_scene_.shown()) return header;
  auto banner = window::update_banner(*ready, scheme_of(app_), [self] {
    self.update([](Desktop& d, ui::Context<Desktop>& cx) {
      settings::SettingsRouting::open(settings_host(), d, settings::section_index("updates"), cx);
    });
  });
  return window::header_with_banner(std::move(header), std::move(banner));
}

// Passes on whether the status line is empty, so that the notice can give way to a status already
// there. The updater passed along may be null.
void Desktop::offer_installed_notice() {
  if (auto text = installed_notice_.take(connection_.data().synced, status_.empty(),
                                         process_updater(app_))) {
    status_ = std::move(*text);
    // Drops the tone of an earlier status, which would otherwise be applied to this new text.
    status_tone_.reset();
  }
}

// The main column: the body, then the status bar (or its strip), with the
// notice bar floating over its bottom.
ui::Element Desktop::render_main_column(ui::Element body, ui::Window& window,
                                        ui::Context<Desktop>& cx) {
  const auto scheme = scheme_of(app_);
  auto self = cx.weak_entity();
  // A client that exists but is still connecting is not ready; both parts are needed before the
  // reconnect offer below is withheld.
  const bool ready = connection_.client() &&
                     connection_.client()->connection_state() == client::ConnectionState::Ready;

  window::StatusBarInputs bar;
  if (connection_.client()) bar.connection = connection_.client()->connection_state();
  bar.synced = connection_.data().synced;
  bar.in_flight = pipeline_.busy();
  bar.listed = !connection_.data().sessions.empty();
  bar.needing = list_summary().needing;
  const auto* selected = selected_session();
  // Without a selection the phase, exit code and physical state keep their defaults, so the bar
  // never shows those of a session selected earlier.
  if (selected) {
    bar.phase = selected->phase;
    bar.exit_code = selected->exit_code;
    bar.physical = std::string(display::physical(*selected));
  }
  bar.hidden = narrow_hidden_panel(window);
  window::StatusBarActions bar_actions;
  bar_actions.open_activity = command(self, commands::OpenActivity{});
  bar_actions.refresh = command(self, commands::RefreshSessions{});
  bar_actions.reconnect = command(self, commands::Reconnect{});

  window::NoticeInputs notice;
  notice.text = status_;
  notice.explicit_tone = status_tone_;
  // The offer is judged together with the status text, so it depends on what the line says now and
  // not only on a batch being there to undo.
  notice.undo_offered = operations::undo_offered(batches_.undo_offer(), status_);
  notice.receipt_offered = pipeline_.receipt_offered();
  // Until a health answer has come the restart flag keeps its default. After that, a stale or
  // severed image or a single stale holder is enough to set it.
  if (const auto& last = health_.last())
    notice.core_needs_restart = last->image_health == "stale" || last->image_health == "severed" ||
                                last->stale_holders != 0;
  // The session must have a provider, not be archived, and be starting or running; one that has
  // already exited gets no restart offer.
  notice.agent_restartable = selected && selected->details.provider_id &&
                             !selected->details.archived &&
                             (selected->phase == domain::LaunchPhase::Starting ||
                              selected->phase == domain::LaunchPhase::Running);
  // Not offered while an operation is in flight, even when the connection is down.
  notice.reconnect_offered = !pipeline_.busy() && !ready;
  // Must come after the bar's inputs are complete, since it decides from them whether the bar is
  // shown at all.
  notice.status_bar_shown = window::status_bar_shown(bar);
  notice.dragging = window.is_dragging();
  window::NoticeActions notice_actions;
  notice_actions.show_permissions = command(self, commands::ShowPermissions{});
  notice_actions.restart_core = command(self, commands::RestartCore{});
  notice_actions.restart_agent =
      on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) { d.restart_agent(cx); });
  notice_actions.undo = on_desktop(
      self, [](Desktop& d, ui::Context<Desktop>& cx) { d.batches_.undo(d, batches_host(), cx); });
  notice_actions.check_receipt = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    operations::ReceiptCheck::check(receipt_host(), d, cx);
  });
  notice_actions.reconnect = command(self, commands::Reconnect{});
  notice_actions.dismiss = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    // The status and the undo offer go together, so that no undo outlives the message it belonged
    // to.
    window::SuccessNotice::clear(notice_host(), d);
    d.batches_.drop_undo();
    cx.notify();
  });

  // The zero minimum sizes let the column and the body shrink below their content's own size;
  // otherwise wide or tall content could push the status bar out of the window.
  auto column = ui::div()
                    .id("main-column")
                    .relative()
                    .flex_col()
                    .flex_1()
                    .min_w(ui::px(0))
                    .h_full()
                    .child(render_header(window, cx))
                    .child(ui::div().flex_row().flex_1().min_h(ui::px(0)).child(std::move(body)))
                    .child(window::status_bar(bar, scheme, bar_actions));
  // Added as the last child so that it lies over the body and the status bar. With nothing to say
  // there is no bar and the column is returned as built.
  if (auto floating = window::notice_bar(notice, scheme, notice_actions))
    column = std::move(column).child(std::move(*floating));
  return column;
}

ui::Element Desktop::getting_started(ui::Context<Desktop>& cx) {
  window::EmptyInputs in;
  in.readiness = readiness::get(app_);
  in.folder_is_project = known_place();
  // A check needs a working connection: asked while reconnecting it could
  // only fail.
  in.has_client = connection_.client() &&
                  connection_.client()->connection_state() == client::ConnectionState::Ready;
  in.session_count = connection_.data().sessions.size();
  // Points into the connection's data without copying it, so the inputs are good for this frame
  // only.
  in.launchers = &connection_.data().launchers;
  auto self = cx.weak_entity();
  // The check runs after this frame; it marks itself running at once, so
  // later frames do not ask again while it runs.
  if (window::wants_readiness_check(in))
    app_.defer([client = connection_.client(), &app = app_] {
      // The client handle is copied into the deferred call because the desktop may have changed
      // its connection by the time it runs.
      readiness::check_unless_fresh(client, app);
    });
  window::EmptyActions a;
  a.add_workspace = command(self, commands::AddWorkspace{});
  a.new_session = command(self, commands::NewSession{});
  a.search = on_desktop(self, [](Desktop& d, ui::Context<Desktop>& cx) {
    d.palette(cx).open(palette::PaletteMode::General, std::nullopt);
  });
  a.recheck = command(self, commands::RecheckReadiness{});
  a.type_in_shell = [self](const std::string& title, const std::string& text) {
    // Title and text are known only at the press, so the command is built here and run at once,
    // instead of being prepared with the frame like the fixed ones above.
    command(self, commands::TypeInShell{title, text})();
  };
  a.start_agent = [self](const std::string& launcher) {
    command(self, commands::StartAgent{launcher})();
  };
  a.drop_folders = [self](const std::vector<std::string>& paths) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.drop_workspace_paths(paths, cx); });
  };
  return window::terminal_empty_state(in, keymap::current(app_), scheme_of(app_), a);
}

}  // namespace tarv::app
