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
#include <optional>
#include <string>
#include <string_view>

#include "activity/activity_board.hpp"
#include "commands/key_actions.hpp"
#include "menus/context_menu.hpp"
#include "navigation/record_lookup.hpp"
#include "navigation/selected_run.hpp"
#include "navigation/visits.hpp"
#include "palette/command.hpp"
#include "palette/palette_state.hpp"
#include "panes/live_terminals.hpp"
#include "panes/pane_runs.hpp"
#include "panes/pane_state.hpp"
#include "panes/turn_watch.hpp"
#include "preferences/preference_queue.hpp"
#include "root/hosts.hpp"
#include "settings/settings_scene.hpp"
#include "shell/answer_probe.hpp"
#include "shell/appearance_sync.hpp"
#include "shell/attention_badge.hpp"
#include "shell/file_writer.hpp"
#include "shell/options.hpp"
#include "shell/placement.hpp"
#include "shell/presence_sync.hpp"
#include "shell/readiness_watch.hpp"
#include "shell/set_aside_notice.hpp"
#include "shell/tasks.hpp"
#include "shell/view_state.hpp"
#include "sidebar/column.hpp"
#include "sidebar/session_marks.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sync/connection.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "window/placement_keeper.hpp"
#include "worktrees/worktree_actions.hpp"

namespace tarv::app {

// The area types' host tables come from `Hosts` (hosts.hpp), each defined
// in its area's routing file; `Desktop` keeps no forwarding member for them.
class Desktop : public Hosts {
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
  // A session another start of the program handed over: opened in its
  // folder, whatever folder the window shows (launch_routing.cpp).
  void open_handed_launch(handover::LaunchRequest request, ui::Context<Desktop>& cx);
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
  // The connection and first sync start begun before the window opened
  // (sync::EarlyStart), taken by the first connect before `start`.
  void take_early_start(std::shared_ptr<sync::EarlyStart> early) {
    connection_.begin_early(std::move(early));
  }
  // The window became active: with nothing selected the agent readiness
  // is checked again when it may be out of date, and a status asking for
  // folder access is checked again and cleared once the service can read
  // the folder.
  void on_window_activated(ui::Context<Desktop>& cx);
  // The appearance sync: the scheme from the theme setting and the
  // window's appearance; on a change the terminals and the service follow.
  void sync_appearance(ui::Appearance appearance, ui::Context<Desktop>& cx);
  const settings::SettingsScene& settings_scene() const { return settings_scene_; }
  ui::Element render(ui::Window& window, ui::Context<Desktop>& cx);
  // The one place a window command is carried out (command_dispatch.cpp).
  void run_command(commands::Command command, ui::Context<Desktop>& cx);

  // The areas' values the tests and the areas' callers act on directly,
  // each with its table from `Hosts`.
  operations::MutationPath& mutations() { return mutations_; }
  input::RenameEditor& rename_editor() { return rename_; }
  const input::RenameEditor& rename_editor() const { return rename_; }
  operations::SessionActions& session_actions() { return session_actions_; }
  archived::ArchivedSessions& archived_sessions() { return archived_sessions_; }
  const archived::ArchivedSessions& archived_sessions() const { return archived_sessions_; }
  operations::ArchiveBatches& batches() { return batches_; }
  const operations::ArchiveBatches& batches() const { return batches_; }
  sidebar::SessionMarks<Desktop>& marks() { return marks_; }
  const sidebar::SessionMarks<Desktop>& marks() const { return marks_; }
  // The sidebar column, read by tests (its scroll positions, its state).
  const sidebar::Column<Desktop>& column() const { return column_; }
  activity::ActivityBoard<Desktop>& activity() { return activity_; }
  const activity::ActivityBoard<Desktop>& activity() const { return activity_; }
  // Lent for one update: the selection's changes, the palette, the menus.
  navigation::SelectionFlow<Desktop> selecting(ui::Context<Desktop>& cx);
  palette::HostedPalette<Desktop> palette(ui::Context<Desktop>& cx);
  menus::WindowMenus<Desktop> menus(ui::Context<Desktop>& cx);
  bool menu_open() const { return menu_.read().is_open(); }
  void set_notice(status::NoticeTone tone, std::string text);
  // Says the files set aside at start when the status line is free.
  void say_set_aside();

  // What tests and the views read; `terminal_wide`: both side panels give
  // their room to the terminals.
  bool terminal_wide() const { return terminal_wide_; }
  const OperationPipeline& pipeline() const { return pipeline_; }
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
  const panes::PaneArea& pane_area() const { return pane_area_; }
  std::uint64_t selection_epoch() const { return selection_.epoch(); }
  const window::Chrome& chrome() const { return chrome_; }

 private:
  friend struct Hosts;

  // Whether an operation may start now; the status says why not.
  bool action_ready(ui::Context<Desktop>& cx);
  // While the settings scene is open, the sidebar carries its section
  // list and the way back; none when the scene is closed or has no view.
  // Told every frame whether the sidebar is drawn, the scene draws its own
  // list only when it is not.
  std::optional<ui::Element> settings_sidebar(float width, ui::Context<Desktop>& cx);
  void sync_settings_nav(bool sidebar_drawn);
  void save_view();
  // Paths dropped on the window from outside: the first folder among them
  // becomes a project.
  void drop_workspace_paths(const std::vector<std::string>& paths, ui::Context<Desktop>& cx);

  // Key actions: routing (command_dispatch.cpp).
  void run_key_action(commands::Direct direct, ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element with_key_actions(ui::Element root, ui::Context<Desktop>& cx);
  // The window this root was last drawn in, while it still exists.
  ui::Window* shown_window() const;

  ui::App& app_;
  options::Options options_;
  options::ViewState restored_;
  std::optional<std::filesystem::path> core_path_;

  // The in-flight flag is declared before the task slots: a guard held by
  // a task clears it when the task is dropped, also during teardown.
  OperationPipeline pipeline_;

  // The client, its generations and the synced list.
  sync::Connection connection_;
  // Started for a session ("--cwd", "--command"): it opens once the first
  // list is confirmed.
  bool start_on_empty_ = false;
  // A session a later start handed over before the list was confirmed.
  std::optional<handover::LaunchRequest> handed_launch_;

  // The selected run, its visits and the notification navigation.
  selection::SelectedRun selection_;
  operations::ArchiveBatches batches_;
  operations::SessionActions session_actions_;
  archived::ArchivedSessions archived_sessions_;
  // Adding a project, with a launch chosen before its project existed.
  catalogue::ProjectAdd project_add_;
  std::string status_ = std::string(sync::connecting_text);
  std::optional<std::pair<std::string, status::NoticeTone>> status_tone_;
  SetAsideNotice set_aside_notice_;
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
  ui::Subscription right_panel_events_;

  theme::AppearanceSync appearance_;
  readiness::ReadinessWatch readiness_;
  tasks::Tasks tasks_;
  // Sessions later starts of the program hand to this window.
  handover::Inbox inbox_;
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
  // Clears a success notice once it has been read.
  window::SuccessNotice success_notice_;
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
  // The place and view-state files are written here, off the UI thread.
  // Its jobs hold copies of what they write, so its place among the
  // members does not matter; it finishes every write, the teardown's
  // last placement too, before it goes.
  shell::FileWriter files_;
};

}  // namespace tarv::app
