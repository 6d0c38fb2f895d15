#pragma once
// The root entity of the one workspace window. Every piece of window state
// lives here on the UI thread: the connection to the service, the synced
// session list, the selection, the status line, the palette, and the task
// slots of every background call in flight. Background results apply only
// while the connection generation they were started for is still current
// and ready.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "activity/activity_board.hpp"
#include "activity/phone_requests.hpp"
#include "archived/archived_page.hpp"
#include "archived/archived_sessions.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/project_add.hpp"
#include "commands/key_actions.hpp"
#include "commands/session_menu.hpp"
#include "commands/terminal_menu.hpp"
#include "files/file_actions.hpp"
#include "files/right_panel_view.hpp"
#include "files/wide_terminal.hpp"
#include "handoff/hand_off.hpp"
#include "menus/context_menu.hpp"
#include "menus/window_menus.hpp"
#include "navigation/notification_flow.hpp"
#include "navigation/record_lookup.hpp"
#include "navigation/selected_run.hpp"
#include "navigation/selection.hpp"
#include "navigation/selection_flow.hpp"
#include "navigation/visits.hpp"
#include "operations/archive_batches.hpp"
#include "operations/archive_undo.hpp"
#include "operations/batch_archive.hpp"
#include "operations/handoff.hpp"
#include "operations/mutation_extras.hpp"
#include "operations/mutation_path.hpp"
#include "operations/pipeline.hpp"
#include "operations/project_order.hpp"
#include "operations/receipt_check.hpp"
#include "operations/recovery_plan.hpp"
#include "operations/road.hpp"
#include "operations/session_actions.hpp"
#include "palette/command.hpp"
#include "palette/hosted_palette.hpp"
#include "palette/palette_catalogue.hpp"
#include "palette/palette_search.hpp"
#include "palette/palette_state.hpp"
#include "panes/hosted_window.hpp"
#include "panes/live_terminals.hpp"
#include "panes/pane_area.hpp"
#include "panes/pane_insides.hpp"
#include "panes/pane_runs.hpp"
#include "panes/pane_state.hpp"
#include "panes/side_panels.hpp"
#include "panes/turn_watch.hpp"
#include "preferences/font_zoom.hpp"
#include "preferences/preference_queue.hpp"
#include "settings/settings_routing.hpp"
#include "settings/settings_scene.hpp"
#include "shell/answer_probe.hpp"
#include "shell/appearance_sync.hpp"
#include "shell/attention_badge.hpp"
#include "shell/background.hpp"
#include "shell/file_writer.hpp"
#include "shell/options.hpp"
#include "shell/placement.hpp"
#include "shell/presence_sync.hpp"
#include "shell/readiness_watch.hpp"
#include "shell/service_health.hpp"
#include "shell/tasks.hpp"
#include "shell/theme.hpp"
#include "shell/view_state.hpp"
#include "sidebar/column.hpp"
#include "sidebar/project_choice.hpp"
#include "sidebar/reorder.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/session_marks.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_entity.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "snippets/snippet_actions.hpp"
#include "sync/connection.hpp"
#include "sync/connection_flow.hpp"
#include "sync/session_sync.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/workspace.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "terminal/event_route.hpp"
#include "terminal/link_resolve.hpp"
#include "terminal/picked_files.hpp"
#include "text_input/rename_editor.hpp"
#include "text_input/text_input.hpp"
#include "widgets/palette.hpp"
#include "widgets/part_view.hpp"
#include "widgets/splitters.hpp"
#include "window/chrome.hpp"
#include "window/placement_keeper.hpp"
#include "window/service_control.hpp"
#include "window/status_bar.hpp"
#include "window/success_notice.hpp"
#include "worktrees/worktree_actions.hpp"

namespace tarv::app {

class Desktop {
 public:
  // Opens nothing: `start` registers the observers and connects once the
  // window shows this entity.
  Desktop(ui::App& app, options::Options options);
  ~Desktop();
  Desktop(Desktop&&) = default;  // built once, then moved into its entity
  Desktop& operator=(Desktop&&) = delete;

  static ui::Entity<Desktop> create(ui::App& app, options::Options options);
  void start(ui::Window& window, ui::Context<Desktop>& cx);
  // The window's close check: closing never stops sessions, so with
  // sessions running it explains that once and closes only on consent.
  bool should_close(ui::Window& window, ui::Context<Desktop>& cx);
  // A termination signal closes the window as closing does, keeping the
  // sessions, without the one-time explanation: nobody is there to read it.
  void close_for_signal() { service_.close_for_signal(); }
  bool documents_may_close(ui::Window& window, ui::Context<Desktop>& cx);
  // Asks, then stops the service with every session and closes the window.
  void quit_all(ui::Context<Desktop>& cx);
  // Asks (keeping or stopping the running sessions), shuts the service
  // down and connects again; the status says how it went.
  void restart_core(ui::Context<Desktop>& cx);
  // Notes the window's bounds and writes them shortly after when they changed.
  void note_placement(ui::Window& window);
  // Waits until the place and view-state files asked for are on disk.
  void flush_file_writes();
  // A notification's request to show one exact run (see navigation.hpp).
  void navigation_arrived(protocol::Navigation navigation, ui::Context<Desktop>& cx);
  void apply_navigation(ui::Context<Desktop>& cx);
  // A back (false) or forward (true) step through the selected runs.
  void revisit(bool forward, ui::Context<Desktop>& cx);
  const visits::Visits& visits() const { return selection_.visits(); }
  // A prompt the user submitted in a run's pane (a turn marker once the
  // agent starts within 15 seconds).
  void note_prompt(const std::string& launch, std::string_view text);
  const turn_log::TurnLog& turn_log() const { return turns_.log(); }
  // How long the run's current or last turn took, for the headers.
  std::optional<std::string> turn_time(const protocol::Session& s) const {
    return turns_.turn_time(s, app_.clock().now_ms());
  }
  // Tells the service whether the user is here (on change, and every 25 s
  // while the window is active).
  void sync_desktop_presence(bool active, std::optional<std::string> viewing,
                             ui::Context<Desktop>& cx);
  const std::optional<presence::Reported>& last_presence() const { return presence_.last(); }
  const std::optional<protocol::NavigationTarget>& navigated_target() const {
    return selection_.navigated();
  }
  // The service executable to start the bridge with; by default the one
  // beside the desktop executable.
  void use_core_executable(std::filesystem::path path) { core_path_ = std::move(path); }
  // The window became active: with nothing selected the agent readiness
  // is checked again when it may be out of date, and a status asking for
  // folder access is checked again and cleared once the service can read
  // the folder.
  void on_window_activated(ui::Context<Desktop>& cx);
  // The appearance sync: the scheme from the theme setting and the
  // window's appearance; on a change the terminals and the service follow.
  void sync_appearance(ui::Appearance appearance, ui::Context<Desktop>& cx);
  // The settings scene as the window opens it, with the preference queue
  // and the font zoom: settings::SettingsRouting (settings_routing.cpp).
  static const settings::SettingsRouting::Host<Desktop>& settings_host();
  const settings::SettingsScene& settings_scene() const { return settings_scene_; }

  ui::Element render(ui::Window& window, ui::Context<Desktop>& cx);

  // Commands.
  void run_command(commands::Command command, ui::Context<Desktop>& cx);
  // Opening a session and the window's other guarded requests
  // (operation_road.cpp).
  operations::MutationPath& mutations() { return mutations_; }
  static const operations::MutationPath::Host<Desktop>& mutation_host();
  // The rename editor of a session or a project, and what it takes from
  // the window (rename_routing.cpp).
  input::RenameEditor& rename_editor() { return rename_; }
  const input::RenameEditor& rename_editor() const { return rename_; }
  static const input::RenameEditor::Host<Desktop>& rename_host();
  // Both side panels give their room to the terminals.
  bool terminal_wide() const { return terminal_wide_; }
  // Archive, restore, stop and restart of one session (session_actions.cpp).
  operations::SessionActions& session_actions() { return session_actions_; }
  static const operations::SessionActions::Host<Desktop>& session_actions_host();
  // Session operations, each after asking the service for the session's
  // recovery plan: archive the selected session; bring one back by id.
  void archive(ui::Context<Desktop>& cx);
  void restore(const std::string& session_id, ui::Context<Desktop>& cx);
  // Marks the selected session's attention as handled.
  void acknowledge(ui::Context<Desktop>& cx);
  // Material handed to a live agent's terminal: handoff::HandOff on what
  // this lends (handoff_routing.cpp).
  static const handoff::HandOff::Host<Desktop>& handoff_host();
  // The archived sessions page: shown instead of the panes, a page of 32.
  archived::ArchivedSessions& archived_sessions() { return archived_sessions_; }
  const archived::ArchivedSessions& archived_sessions() const { return archived_sessions_; }
  static const archived::ArchivedSessions::Host<Desktop>& archived_host();
  // A project one place up (-1) or down (+1); a project removed with its
  // session records after the user agreed to what it would take.
  void move_workspace(const std::string& id, int step, ui::Context<Desktop>& cx);
  void remove_workspace(const std::string& id, ui::Context<Desktop>& cx);
  // The picked session rows, the batch archives and the undo offer.
  operations::ArchiveBatches& batches() { return batches_; }
  const operations::ArchiveBatches& batches() const { return batches_; }
  static const operations::ArchiveBatches::Host<Desktop>& batches_host();
  // Saved snippets: a command in a new shell session; a text into the
  // selected terminal, never followed by Enter (snippet_routing.cpp).
  static const snippets::SnippetActions::Host<Desktop>& snippet_host();
  // Picked files typed into a running session's terminal as paths:
  // terminal::PickedFiles on what this lends (terminal_routing.cpp).
  static const terminal::PickedFiles::Host<Desktop>& picked_host();
  // Every change of the selected run, lent for one update
  // (selection_change.cpp).
  navigation::SelectionFlow<Desktop> selecting(ui::Context<Desktop>& cx);
  static const navigation::SelectionFlow<Desktop>::Host& selection_host();
  // The turns read here, the marks the user sets on sessions and the
  // pages of a folder's older sessions.
  sidebar::SessionMarks<Desktop>& marks() { return marks_; }
  const sidebar::SessionMarks<Desktop>& marks() const { return marks_; }
  // The activity board in the sidebar's column, with the in-app notices.
  activity::ActivityBoard<Desktop>& activity() { return activity_; }
  const activity::ActivityBoard<Desktop>& activity() const { return activity_; }
  void set_notice(status::NoticeTone tone, std::string text);
  // Asks the service what became of the last state-changing request whose
  // outcome the window could not confirm (operations::ReceiptCheck); the
  // pipeline says whether the window offers that check now.
  static const operations::ReceiptCheck::Host<Desktop>& receipt_host();
  const OperationPipeline& pipeline() const { return pipeline_; }

  // The palette, lent for one update, and its rows (desktop_palette.cpp).
  palette::HostedPalette<Desktop> palette(ui::Context<Desktop>& cx);
  static const palette::HostedPalette<Desktop>::Host& palette_host();
  // The window's context menus, lent for one update (menu_routing.cpp).
  menus::WindowMenus<Desktop> menus(ui::Context<Desktop>& cx);
  static const menus::WindowMenus<Desktop>::Host& menus_host();
  bool menu_open() const { return menu_.read().is_open(); }

  // What tests and the views read.
  const sync::SessionData& data() const { return connection_.data(); }
  const std::string& status() const { return status_; }
  bool synced() const { return connection_.data().synced; }
  bool busy() const { return pipeline_.busy(); }
  // The service's answer to this connection's last health question.
  const std::optional<protocol::CoreStatusResult>& last_core_status() const {
    return health_.last();
  }
  const std::optional<std::string>& selected_launch() const { return selection_.launch(); }
  const protocol::Session* selected_session() const;
  const options::Options& options() const { return options_; }
  const std::shared_ptr<client::CoreClient>& client() const { return connection_.client(); }
  const ui::Entity<files::RightPanelView>& right_panel() const { return right_panel_; }
  const PaletteState& palette_state() const { return palette_; }
  const menus::ContextMenu& menu() const { return menu_.read(); }
  const std::map<std::string, std::string>& pending_prefills() const { return pending_prefills_; }
  const panes::LiveTerminals& terminals() const { return live_; }
  const panes::PaneState& pane_state() const { return panes_; }
  // What the pane operations read and change of the window (pane_routing.cpp).
  static const panes::HostedWindow<Desktop>::Host& pane_host();
  // Which files view serves the moment: of the current folder, the
  // selected session's own when it is in that folder.
  files::FileContext current_file_context() const;
  std::uint64_t selection_epoch() const { return selection_.epoch(); }
  const window::Chrome& chrome() const { return chrome_; }

 private:
  bool action_ready(ui::Context<Desktop>& cx);
  bool known_place() const;
  void type_in_shell(const settings::TypeInShell& t, ui::Context<Desktop>& cx);
  // While the settings scene is open, the sidebar carries its section
  // list and the way back; none when the scene is closed or has no view.
  // Told every frame whether the sidebar is drawn, the scene draws its own
  // list only when it is not.
  std::optional<ui::Element> settings_sidebar(float width, ui::Context<Desktop>& cx);
  void sync_settings_nav(bool sidebar_drawn);
  // What the window does with its terminal views' events: terminal::EventRoute
  // on what `event_host` lends (terminal_routing.cpp).
  panes::LiveTerminals::Handler<Desktop> turn_events();
  static const terminal::EventRoute::Host<Desktop>& event_host();

  // What the connection's flow reads and changes of the window, and what
  // a connection taken up drops and asks again (connection_routing.cpp).
  static const sync::ConnectionFlow::Host<Desktop>& connection_host();
  // What reading the catalogue again takes from the window.
  static const catalogue::Catalogue::Host<Desktop>& catalogue_host();
  // What the operation flows and the archived page take from the window
  // (operation_road.cpp, archived_sessions.cpp).
  static const operations::Road<Desktop>& road();
  void remove_agreed_workspace(const protocol::Workspace& project,
                               const operations::WorkspaceRemoval& agreed,
                               std::optional<std::uint64_t> generation, std::uint64_t epoch,
                               ui::Context<Desktop>& cx);
  selection::Places places() const;
  void save_view();
  // What the service control reads and changes of the window (window_close.cpp).
  static const window::ServiceControl::Host<Desktop>& service_host();
  static const activity::PhoneRequests::Host<Desktop>& phone_host();  // phone_requests.cpp
  static const navigation::NotificationFlow::Host<Desktop>& navigation_host();
  void choose_project(ui::Context<Desktop>& cx);
  // What adding a project takes from the window (project_add.cpp).
  static const catalogue::ProjectAdd::Host<Desktop>& project_add_host();

  void restore_boards();
  // Key actions: routing (command_dispatch.cpp).
  void run_key_action(commands::Direct direct, ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element with_key_actions(ui::Element root, ui::Context<Desktop>& cx);
  void refuse(std::string text, ui::Context<Desktop>& cx);
  // The service's health (window_close.cpp).
  void check_core_health(bool allow_switch, ui::Context<Desktop>& cx);
  // The clipboard into run `launch`'s terminal, and that terminal's find
  // bar; said when the run has no live terminal yet.
  void paste_terminal(const std::string& launch, ui::Context<Desktop>& cx);
  void find_in_terminal(const std::string& launch, ui::Context<Desktop>& cx);
  // The terminal menu's entries for the link under the pointer, each a
  // window command (terminal_routing.cpp).
  commands::TerminalMenuLink link_entries(const std::string& launch,
                                          const terminal::links::TerminalLink& link,
                                          ui::Context<Desktop>& cx);
  // The wide-terminal mode and the right panel toggles that end it:
  // files::WideTerminal on what `wide_host` lends (file_routing.cpp).
  void toggle_terminal_wide(ui::Context<Desktop>& cx);
  void toggle_right_panel(panes::RightPanel panel, ui::Context<Desktop>& cx);
  static const files::WideTerminal::Host<Desktop>& wide_host();
  // The window this root was last drawn in, while it still exists.
  ui::Window* shown_window() const;
  // The files panel's requests routed, and the file commands carried out
  // by files::FileActions on what `file_host` lends (file_routing.cpp).
  static const files::FileActions::Host<Desktop>& file_host();
  void files_event(const std::string& root, const files::FilesEvent& e, ui::Window& window,
                   ui::Context<Desktop>& cx);
  void open_project_file(const std::string& path, std::optional<std::uint32_t> line,
                         ui::Context<Desktop>& cx);
  void paste_path_to_terminal(const std::string& path, ui::Context<Desktop>& cx);
  std::optional<std::string> files_folder() const;
  void add_file(ui::Context<Desktop>& cx);
  void open_terminal_path(const std::string& launch, const std::string& path,
                          std::optional<std::uint32_t> line, bool is_dir, ui::Context<Desktop>& cx);
  // The right panel told where the window is (the selected session's
  // folder and turn, the file context).
  void place_right_panel(ui::Context<Desktop>& cx);
  // Paths dropped on the window from outside: the first folder among them
  // becomes a project.
  void drop_workspace_paths(const std::vector<std::string>& paths, ui::Context<Desktop>& cx);
  void open_external_file(const std::string& cwd, const std::string& path, bool system_default,
                          ui::Context<Desktop>& cx);
  // A pane's inside and the empty wall's page: panes::PaneInsides on what
  // `insides_host` lends (pane_routing.cpp).
  static const panes::PaneInsides::Host<Desktop>& insides_host();

  ui::App& app_;
  options::Options options_;
  options::ViewState restored_;
  std::optional<std::filesystem::path> core_path_;

  // The in-flight flag is declared before the task slots: a guard held by
  // a task clears it when the task is dropped, also during teardown.
  OperationPipeline pipeline_;

  // The client, its generations and the synced list.
  sync::Connection connection_;
  bool start_on_empty_ = false;

  // The selected run, its visits and the notification navigation.
  selection::SelectedRun selection_;
  operations::ArchiveBatches batches_;
  operations::SessionActions session_actions_;
  archived::ArchivedSessions archived_sessions_;
  // Adding a project, with a launch chosen before its project existed.
  catalogue::ProjectAdd project_add_;
  std::string status_ = std::string(sync::connecting_text);
  std::optional<std::pair<std::string, status::NoticeTone>> status_tone_;
  std::map<std::string, std::string> pending_prefills_;
  bool focus_terminal_ = false;
  ui::Window* drawn_in_ = nullptr;
  bool list_frame_logged_ = false;

  // The sidebar column with the sidebar's state (sidebar_routing.cpp).
  static const sidebar::Column<Desktop>::Host& sidebar_host();
  sidebar::Column<Desktop> column_{sidebar_host()};
  worktrees::WorktreeActions<Desktop> worktrees_{worktrees_host()};
  static const worktrees::WorktreeActions<Desktop>::Host& worktrees_host();  // worktree_routing.cpp
  sidebar::SessionMarks<Desktop> marks_{marks_host()};
  static const sidebar::SessionMarks<Desktop>::Host& marks_host();  // session_marks_routing.cpp
  activity::ActivityBoard<Desktop> activity_{activity_host()};
  static const activity::ActivityBoard<Desktop>::Host& activity_host();  // activity_routing.cpp
  PaletteState palette_;
  ui::Entity<menus::ContextMenu> menu_ =
      app_.new_entity<menus::ContextMenu>([&](auto&) { return menus::ContextMenu(app_); });
  ui::FocusHandle focus_handle_;
  bool terminal_wide_ = false;
  // The rename editor of a session or a project.
  input::RenameEditor rename_;
  // The files (or changes) panel at the right edge, with the open documents.
  ui::Entity<files::RightPanelView> right_panel_ = files::RightPanelView::create(app_);

  theme::AppearanceSync appearance_;
  readiness::ReadinessWatch readiness_;
  tasks::Tasks tasks_;
  // The one path of the window's own guarded requests, with the slot of
  // the operation in flight.
  operations::MutationPath mutations_;
  // The selected run's record asked of the service when the synced list
  // lost it.
  navigation::RecordLookup record_lookup_;
  catalogue::Catalogue catalogue_;
  // The live terminal views of the panes; it holds subscriptions that
  // refer to itself, so it lives in the entity and never moves after the
  // first render.
  panes::LiveTerminals live_;
  // The split layouts of the projects and the wall, with the drags and the
  // pending split over them.
  panes::PaneState panes_;
  // The pane area's upkeep, its cached view and its timers.
  panes::PaneArea pane_area_;
  static const panes::PaneArea::Host<Desktop>& pane_area_host();
  // Clears a success notice once it has been read (notice_dismissal.cpp).
  window::SuccessNotice success_notice_;
  static const window::SuccessNotice::Host<Desktop>& notice_host();
  void dismiss_success_notice_later(ui::Context<Desktop>& cx);
  // Which runs keep their views from frame to frame, and the panes that
  // follow their session to a new launch.
  panes::PaneRuns pane_runs_;
  // Restart, switch, window close and quit-all.
  window::ServiceControl service_;
  // The service's last report on itself and whether it earned a warning
  // or a switch.
  health::ServiceHealth health_;
  // The count of sessions that need the user, in the title and the launcher.
  platform::AttentionBadge badge_;
  // Where the window is kept between runs.
  window::PlacementKeeper placement_;
  // A notification's lookup and the reread of the pending one.
  navigation::NotificationFlow notification_flow_;
  panes::TurnWatch turns_;
  // The last presence report and the heartbeat that repeats it while the
  // window is active.
  presence::PresenceSync presence_;
  // Asks the service something small twice a second while connected and
  // says in the status when it stops answering.
  answers::AnswerProbe answers_;
  settings::SettingsScene settings_scene_;
  preferences::PreferenceQueue preferences_;
  // The tool rail, the header, the body row and the main column's bars.
  window::Chrome chrome_;
  static const window::Chrome::Host<Desktop>& chrome_host();
  // The place and view-state files are written here, off the UI thread.
  // Its jobs hold copies of what they write, so its place among the
  // members does not matter; it finishes every write, the teardown's
  // last placement too, before it goes.
  shell::FileWriter files_;
};

}  // namespace tarv::app
