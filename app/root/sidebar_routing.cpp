// What the sidebar column (sidebar::Column) reads and changes of the
// window, and what its rows and controls mean as window commands: a row's
// click and menu, the project rows, the buttons,
// the layout menu, the rename and purpose inputs, and the reorder drops
// sent through the operation pipeline.
#include <type_traits>

#include "commands/sidebar_layout_menu.hpp"
#include "operations/requests.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/column_impl.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

// Compiles the sidebar column template for this window and gives it a table of functions through
// which it reaches everything else the window owns. The read entries gather sessions, projects,
// selection and page state, while the others run commands, edit the lists, or build the row
// context and frame actions. A reorder uses two kinds of entry: one changes the local list, the
// other sends the order through send_reorder, which restores the service's order on failure. The
// table keeps no window state, so each entry is passed the Desktop it works on.
template class sidebar::Column<Desktop>;

namespace {

// Internal to this file, so the same names defined elsewhere in the namespace do not clash. They
// are views of literals, and are copied into a string when they become the status text.
constexpr std::string_view sessions_offline = "后台尚未连接，暂时无法调整会话顺序。";
constexpr std::string_view projects_offline = "后台尚未连接，暂时无法调整项目顺序。";

}  // namespace

// The table is built on the first call and shared by all Desktop objects, so an entry must not
// capture one. send_reorder is static for the same reason: the entries can name it without a
// capture.
const sidebar::Column<Desktop>::Host& Desktop::sidebar_host() {
  using Cx = ui::Context<Desktop>;
  // A reorder dropped in the sidebar, sent as one receipt-backed request
  // through the operation pipeline; a refusal or a failure on the same
  // connection says why, and the service's order is read again.
  static const auto send_reorder = [](auto method, Desktop& d,
                                      typename decltype(method)::type::Params params, Cx& cx) {
    using M = typename decltype(method)::type;
    // Being a constant, it can be used by `if constexpr` in the nested lambda without being
    // captured, and just the branch for this method is compiled.
    constexpr bool projects = std::is_same_v<M, client::WorkspaceReorder>;
    // Both tests are needed: a client can exist while its connection is not ready. Either way
    // nothing is sent and the reason goes to the status text.
    if (!d.connection_.client() ||
        d.connection_.client()->connection_state() != client::ConnectionState::Ready) {
      d.status_ = std::string(projects ? projects_offline : sessions_offline);
      cx.notify();
      return;
    }
    // The service's order replaces the one applied here: the sessions' from
    // a resync, the projects' from the catalogue. The reason is said again
    // after the reload began, whose own progress text would replace it.
    auto take_back = [](Desktop& d, ui::Context<Desktop>& cx) {
      // Has to be a copy made before the reload, which puts its own progress text into the same
      // status.
      const auto said = d.status_;
      if constexpr (projects)
        d.catalogue_.reload(catalogue_host(), d, cx, catalogue::Reload::RestoreProjectOrder);
      else
        sync::ConnectionFlow::refresh(connection_host(), d, cx);
      d.set_notice(status::NoticeTone::Warning, said);
    };
    // Ties the reply to this connection. If generation 3 sent the request and the window has since
    // moved on to 4, a failed reply changes nothing.
    const auto generation = d.connection_.client()->generation();
    std::vector<typename M::Params> one;
    one.push_back(std::move(params));
    // A list of one request gives one reply, which is why the callback looks at the front alone.
    // Requests that could not start are handled below from the returned false.
    const bool sent = operations::start_requests<M>(
        road(), d, std::move(one),
        [generation, take_back](Desktop& d, auto replies, ui::Context<Desktop>& cx) {
          // Only a failure on the connection it was sent on matters.
          if (d.connection_.current(generation) && !replies.front()) take_back(d, cx);
        },
        cx);
    // Refused while another operation is out: the drop is taken back too.
    if (!sent) take_back(d, cx);
  };

  static const sidebar::Column<Desktop>::Host host{
      .column = [](Desktop& d) -> sidebar::Column<Desktop>& { return d.column_; },
      .inputs =
          [](const Desktop& d) {
            // Gathers one consistent picture for the column's rules from the connection, the
            // options and the selection, and changes nothing.
            const auto& data = d.connection_.data();
            sidebar::Inputs in;
            in.sessions = data.sessions;
            in.workspaces = data.workspaces;
            in.worktrees = data.worktrees;
            in.cwd = d.options_.cwd.string();
            in.selected_launch = d.selection_.launch();
            in.launch_workspace = d.options_.launch_requested;
            in.synced = data.synced;
            return in;
          },
      .changes = [](const Desktop& d) { return d.connection_.data().changes; },
      .counts = [](const Desktop& d) -> const protocol::FolderSessionCounts& {
        return d.connection_.data().folder_session_counts;
      },
      .folder_index = [](const Desktop& d) -> const sidebar::FolderIndex& {
        // Takes the change count along with the sessions, so edits made in place must go through
        // sync::changed, as edit_sessions does.
        const auto& data = d.connection_.data();
        return d.column_.folders.of(data.sessions, data.changes, data.placed);
      },
      .edits = [](const Desktop& d) { return sidebar::list_edits(d.connection_.data().placed); },
      .unloaded = [](const Desktop& d,
                     const std::string& folder) { return d.marks_.unloaded(d, folder); },
      .loading = [](const Desktop& d,
                    const std::string& folder) { return d.marks_.loading(folder); },
      .load_more = [](Desktop& d, const std::string& folder,
                      Cx& cx) { d.marks_.load_more(d, folder, cx); },
      .purpose_for = [](const Desktop& d) { return d.worktrees_.purpose().project(); },
      .selected_folder = [](const Desktop& d) -> std::optional<std::string> {
        // Asks for the selected session's record and not its launch id, because a launch can be
        // selected with no record at hand. In that case there is no folder.
        if (const auto& record = d.selection_.record()) return record->cwd;
        return std::nullopt;
      },
      .select = [](Desktop& d, const std::string& launch,
                   Cx& cx) { d.run_command(commands::SelectSession{launch}, cx); },
      .select_project =
          [](Desktop& d, const std::string& folder, Cx& cx) {
            // The project's empty state is drawn in the pane area, which a
            // widened files panel would keep covering.
            d.right_panel_.update([](files::RightPanelView& r, auto& rcx) { r.narrow_files(rcx); });
            d.selecting(cx).workspace(folder);
          },
      .clear_picks = [](Desktop& d, Cx& cx) { d.batches_.clear_picks(cx); },
      .view = [](Desktop& d) -> options::ViewState& { return d.restored_; },
      .save_view = [](Desktop& d) { d.save_view(); },
      .shown_window = [](const Desktop& d) { return d.shown_window(); },
      .board_open = [](const Desktop& d) { return d.activity_.board().open; },
      .settings_shown = [](const Desktop& d) { return d.settings_scene_.shown(); },
      .terminal_wide = [](const Desktop& d) { return d.terminal_wide_; },
      .end_wide = [](Desktop& d) { d.terminal_wide_ = false; },
      .give_way =
          [](Desktop& d) {
            // Closes whatever may be standing where the sidebar's row would show. The board is
            // left only if it is open, and no redraw is requested here, so the caller has to
            // notify.
            d.settings_scene_.close();
            d.archived_sessions_.set_shown(false);
            d.terminal_wide_ = false;
            if (d.activity_.board().open) activity::leave(d.activity_.board());
          },
      .focus_terminal = [](Desktop& d) { d.focus_terminal_ = true; },
      .client = [](const Desktop& d) { return d.connection_.client(); },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .notice = [](Desktop& d, status::NoticeTone tone,
                   std::string text) { d.set_notice(tone, std::move(text)); },
      .board = [](Desktop& d, ui::Window&, std::uint8_t scheme,
                  Cx& cx) { return d.activity_.render(d, scheme, cx); },
      .row =
          [](Desktop& d, Cx& cx) {
            // Fills in just what comes from the window: launchers, callbacks, picks and marks.
            // Scheme, clock, selection and drag state are not set here.
            auto self = cx.weak_entity();
            sidebar::RowContext row;
            row.launchers = d.connection_.data().launchers;
            // This handler is used twice, for the rows and as the frame's select action, so both
            // run the same command.
            row.on_select = [self](const std::string& launch) {
              self.update(
                  [&](Desktop& d, Cx& cx) { d.run_command(commands::SelectSession{launch}, cx); });
            };
            row.on_click = [self](const std::string& launch, sidebar::PickMode mode, int clicks) {
              self.update([&](Desktop& d, Cx& cx) { d.menus(cx).click_row(launch, mode, clicks); });
            };
            row.on_menu = [self](const std::string& launch, ui::Point at, ui::Window&) {
              self.update([&](Desktop& d, Cx& cx) { d.menus(cx).open_row(launch, at); });
            };
            row.picks = d.batches_.picks().launches;
            row.marks = &icons::marks(d.app_);
            return row;
          },
      .actions =
          [](Desktop& d, ui::Window& window, const sidebar::RowContext& row, Cx& cx) {
            auto self = cx.weak_entity();
            // Each call owns its command and can move it on. The weak handle lets the actions
            // built from this be kept without prolonging the window's life.
            auto run = [self](commands::Command command) {
              self.update([&](Desktop& d, Cx& cx) { d.run_command(std::move(command), cx); });
            };
            sidebar::FrameActions actions;
            // Copied from the row context passed in, so the context has to have its on_select set
            // before the actions are built.
            actions.select = row.on_select;
            actions.toggle_group = [run](const std::string& folder) {
              run(commands::ToggleGroup{folder});
            };
            actions.show_more = [run](const std::string& folder) {
              run(commands::ToggleMoreRows{folder});
            };
            actions.toggle_folded = [run](const std::string& folder) {
              run(commands::ToggleFoldedRows{folder});
            };
            actions.select_project = [run](const std::string& folder) {
              run(commands::SelectProject{folder});
            };
            actions.load_more = [run](const std::string& folder) {
              run(commands::LoadMoreFolder{folder});
            };
            // Both rename fields are set together or not at all, so a frame with no project being
            // renamed carries neither.
            if (d.rename_.project()) {
              // Pressing anywhere outside the project's name input keeps
              // what it holds.
              actions.renaming_project = d.rename_.project();
              // Holds references to the window and context of this call, so it may be used only
              // while the frame is being built, unlike the callbacks around it that go through the
              // weak handle.
              actions.rename_field = [&d, &window, &cx] {
                return d.rename_.field(true, rename_host(), d, window, cx);
              };
            }
            actions.project_menu = [self](const std::string& folder, ui::Point at, ui::Window&) {
              self.update([&](Desktop& d, Cx& cx) { d.menus(cx).open_project(folder, at); });
            };
            actions.project_click = [self](const std::string& folder, bool browse, int clicks) {
              // For example, with the wall open and browse false, a double click arriving as
              // clicks = 1 and then clicks = 2 browses the folder first and selects it second.
              // With the wall closed, the first click already selects.
              self.update([&](Desktop& d, Cx& cx) {
                // On the wall a single click only browses, as the alt
                // modifier does elsewhere; a double click makes the project
                // current.
                if (browse || (d.panes_.boards.wall_open && clicks < 2))
                  return d.run_command(commands::BrowseProject{folder}, cx);
                // Ending the browse comes first, so the selection command does not run with
                // another folder still being browsed.
                d.column_.stop_browsing();
                d.run_command(commands::SelectProject{folder}, cx);
              });
            };
            actions.new_session_in = [run](const std::string& folder) {
              run(commands::NewSessionIn{folder});
            };
            actions.new_session = [run] { run(commands::NewSession{}); };
            actions.add_project = [run] { run(commands::AddWorkspace{}); };
            actions.open_palette = [run] { run(commands::QuickAccess{}); };
            actions.toggle_layout = [run] { run(commands::ToggleSidebarLayout{}); };
            // The mode is copied when the actions are built, so the menu matches the layout
            // setting the sidebar was last drawn with.
            actions.layout_menu = [self, mode = d.restored_.sidebar_layout_mode](ui::Point at,
                                                                                 ui::Window&) {
              self.update([&](Desktop& d, Cx& cx) {
                d.menus(cx).open(
                    at, commands::sidebar_layout_entries(static_cast<unsigned char>(mode)));
              });
            };
            actions.worktree_menu = [self](const std::string& path, ui::Point at, ui::Window&) {
              self.update([&](Desktop& d, Cx& cx) { d.worktrees_.menu(d, path, at, cx); });
            };
            actions.purpose_field = d.worktrees_.purpose().field(window);
            actions.close_purpose = [self] {
              self.update([](Desktop& d, Cx& cx) {
                // Redraws only if something was in fact closed, so a repeated close costs no
                // render.
                if (d.worktrees_.purpose().close()) cx.notify();
              });
            };
            return actions;
          },
      .in_panes =
          [](Desktop& d, Cx& cx) {
            // Lives only for this call, as a view of the window's panes through the given context.
            // The caller gets the list of visible panes, or an empty list when there is no current
            // layout.
            DesktopPanes pw(d, cx);
            const auto* layout = d.panes_.current_layout(pw);
            return layout ? layout->visible() : std::vector<std::string>{};
          },
      .notify_past_panes = [](Desktop& d,
                              Cx& cx) { d.pane_area_.notify_past(pane_area_host(), d, cx); },
      .covered = [](const Desktop& d) { return d.palette_.open || d.menu_open(); },
      .edit_sessions =
          [](Desktop& d, const std::function<void(std::vector<protocol::Session>&)>& edit) {
            // The edit runs on the live list and sync::changed follows it, so that what is cached
            // by change count is worked out again. Code that edits the sessions another way has to
            // keep this order.
            edit(d.connection_.data().sessions);
            sync::changed(d.connection_.data());
          },
      .set_projects =
          [](Desktop& d, std::vector<protocol::Workspace> projects) {
            // Replaces the whole list at once. It neither sends the order nor asks for a redraw;
            // both are left to the caller.
            d.connection_.data().workspaces = std::move(projects);
          },
      .send_sessions =
          [](Desktop& d, protocol::SessionOrder order, Cx& cx) {
            // The tag picks the method, and with it the offline message and the way back on
            // failure: here a resync of the sessions, and for the projects below a reload of the
            // catalogue.
            send_reorder(std::type_identity<client::SessionReorder>{}, d, std::move(order), cx);
          },
      .send_projects =
          [](Desktop& d, protocol::WorkspaceOrder order, Cx& cx) {
            send_reorder(std::type_identity<client::WorkspaceReorder>{}, d, std::move(order), cx);
          },
      .drop_paths = [](Desktop& d, const std::vector<std::string>& paths,
                       Cx& cx) { d.drop_workspace_paths(paths, cx); }};
  // The table has static storage, so the reference stays good after the call and callers may keep
  // it.
  return host;
}

}  // namespace tarv::app
