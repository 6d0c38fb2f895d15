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

#include "activity/board.hpp"
#include "activity/notice_routing.hpp"
#include "activity/notices.hpp"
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
#include "root/sidebar_column.hpp"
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
#include "sidebar/folder_pages.hpp"
#include "sidebar/folder_paging.hpp"
#include "sidebar/organize.hpp"
#include "sidebar/project_choice.hpp"
#include "sidebar/read_marks.hpp"
#include "sidebar/reminder_timer.hpp"
#include "sidebar/reorder.hpp"
#include "sidebar/session_list.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/sidebar_entity.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/sidebar_view.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/worktree_purpose.hpp"
#include "sidebar/worktrees.hpp"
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
#include "window/narrow_sidebar.hpp"
#include "window/placement_keeper.hpp"
#include "window/service_control.hpp"
#include "window/status_bar.hpp"
#include "window/success_notice.hpp"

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
  // The next page of a folder's older sessions; one request per folder at
  // a time.
  void load_more_folder(const std::string& folder, ui::Context<Desktop>& cx);
  std::uint64_t folder_unloaded_count(std::string_view folder) const;
  bool folder_loading(const std::string& folder) const { return folder_pages_.loading(folder); }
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
  void set_sidebar_engaged(bool engaged, ui::Context<Desktop>& cx);
  // The sidebar's keys: the n-th numbered row (0-based), one step through
  // every listed session (+1 or -1), and showing or hiding the sidebar.
  void jump_to(std::size_t index, ui::Context<Desktop>& cx);
  void step_session(int delta, ui::Context<Desktop>& cx);
  void toggle_sidebar(ui::Context<Desktop>& cx);
  void reveal_selected(ui::Context<Desktop>& cx);
  void browse_project(const std::string& folder, ui::Context<Desktop>& cx);
  // Held keys: the primary modifier alone shows the jump numbers after a
  // short delay; any other key state hides them.
  void jump_modifiers(const ui::Modifiers& held, ui::Context<Desktop>& cx);
  // A key typed with the modifier held: the numbers wait for its next
  // press alone.
  void jump_chord_pressed();
  // The user saw this run: its finished turn is marked read here at once
  // and sent to the service once.
  void read_by_interaction(const std::string& launch_id, ui::Context<Desktop>& cx);
  const status::ReadMarks& read_marks() const { return read_marks_; }
  // The turns read here, again over every record the window holds (a
  // record just added from the service may predate them).
  void reapply_read_marks();
  // The activity board: the key opens or leaves it; a card opens its run
  // (keeping a finished one in place as seen); its button marks it read.
  void toggle_activity(ui::Context<Desktop>& cx);
  void select_from_activity(const std::string& launch, ui::Context<Desktop>& cx);
  void mark_read_from_activity(const std::string& launch, ui::Context<Desktop>& cx);
  const activity::Board& activity_board() const { return activity_; }
  // In-app notices: a service notice or withdrawal of that connection;
  // a click opens the notice's run, the close button only dismisses.
  void notice_event(std::uint64_t generation, std::string_view method, const json::Value& params,
                    ui::Context<Desktop>& cx);
  const activity::Notices& notices() const { return notices_; }
  // Pin, unread mark, stash and remind later of one session; the outcome
  // goes to the status line.
  void organize(const std::string& launch, const organize::OrganizeAction& action,
                ui::Context<Desktop>& cx);
  // The marks opening or reading a session takes back, sent beside the
  // pipeline: an automatic step never makes a user's operation wait.
  void send_organize(protocol::OrganizeParams params, std::optional<std::string> feedback,
                     ui::Context<Desktop>& cx);
  // The remind-later choices for a run, where the last menu opened.
  void remind_menu(const std::string& launch, ui::Context<Desktop>& cx);
  // Stashes every listed session without a reminder; clears the picks.
  void stash_many(const std::vector<std::string>& launches, ui::Context<Desktop>& cx);
  // The sidebar's width (live while its edge is dragged) and its sizes.
  float sidebar_width() const;
  void reset_sidebar_sizes(ui::Context<Desktop>& cx);
  void toggle_sidebar_layout(ui::Context<Desktop>& cx);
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
  sidebar::Inputs sidebar_inputs() const;
  void select_from_keys(const std::string& launch, ui::Context<Desktop>& cx);
  std::vector<std::string> numbered_rows() const;
  std::vector<std::string> drawn_rows() const;
  // The sidebar's handle: its track beside the sidebar, its hit area drawn
  // by the main column (it reaches over the column's edge).
  ui::PaneSplitterParts sidebar_edge(ui::Window& window, ui::Context<Desktop>& cx);
  // The sidebar's layout and sizes for this frame (kept for the row caps).
  sidebar::Frame resolve_sidebar(ui::Window& window);
  void press_sidebar_handle(panes::PaneDragTarget target, const ui::MouseDownEvent& e,
                            ui::Context<Desktop>& cx);
  sidebar::FrameActions sidebar_actions(ui::Window& window, const sidebar::RowContext& row,
                                        ui::Context<Desktop>& cx);
  // Reordering by drag (sidebar_reorder.cpp).
  std::function<ui::Element(ui::Element, const protocol::Session&)> session_drop_target(
      std::uint8_t scheme, ui::Context<Desktop>& cx);
  void session_drag_move(const std::string& folder, const std::string& target,
                         const ui::DragMoveEvent& e, const std::string& dragged, ui::Window& w,
                         ui::Context<Desktop>& cx);
  void drop_session_in_sidebar(const std::string& dragged, const std::string& target,
                               ui::Context<Desktop>& cx);
  void send_session_reorder(protocol::SessionOrder order, ui::Context<Desktop>& cx);
  template <class M>
  void send_reorder(typename M::Params params, std::string_view offline, ui::Context<Desktop>& cx);
  void project_drag_move(const std::string& id, ui::Point at, ui::Bounds row,
                         const std::string& dragged, ui::Context<Desktop>& cx);
  void drop_workspace(const std::string& dragged, const std::string& target,
                      ui::Context<Desktop>& cx);
  void add_reorder_actions(sidebar::FrameActions& actions, ui::Context<Desktop>& cx);
  // A worktree from a purpose (worktree_commands.cpp).
  void start_worktree(const std::string& project, ui::Context<Desktop>& cx);
  void worktree_menu(const std::string& path, ui::Point at, ui::Window& window,
                     ui::Context<Desktop>& cx);
  void remove_worktree(const std::string& path, ui::Context<Desktop>& cx);
  void foreign_worktrees(const std::string& project, ui::Context<Desktop>& cx);
  void clean_worktrees(const std::string& project, ui::Context<Desktop>& cx);
  void remove_cleanable(const sidebar::CleanPlan& plan, ui::Context<Desktop>& cx);
  void adopt_worktree(const std::string& project, const std::string& path,
                      ui::Context<Desktop>& cx);
  void send_worktree_removal(const protocol::Worktree& worktree, bool with_branch,
                             ui::Context<Desktop>& cx);
  // Revealing rows in the sidebar (sidebar_reveal.cpp).
  void show_selected_row();
  void show_project_row(const std::string& folder);
  void scroll_to_reveal(ui::Window& window, ui::Context<Desktop>& cx);
  void finish_sidebar_drag(ui::Context<Desktop>& cx);
  void send_sidebar_width(float width, ui::Context<Desktop>& cx);
  // Whether the folder's group, capped, keeps some of its loaded rows out.
  bool group_hides_rows(const std::string& folder) const;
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
  // The user's organize requests, one line of `feedback` once all went
  // through.
  void request_organize(std::vector<protocol::OrganizeParams> batch,
                        std::optional<std::string> feedback, ui::Context<Desktop>& cx);
  // What the operation flows and the archived page take from the window
  // (operation_road.cpp, archived_sessions.cpp).
  static const operations::Road<Desktop>& road();
  void remove_agreed_workspace(const protocol::Workspace& project,
                               const operations::WorkspaceRemoval& agreed,
                               std::optional<std::uint64_t> generation, std::uint64_t epoch,
                               ui::Context<Desktop>& cx);
  void undo_opened_marks(const protocol::Session& record, ui::Context<Desktop>& cx);
  // Sessions whose hand-set unread mark or stash is being taken back.
  std::set<std::string> unmarking_;
  selection::Places places() const;
  void save_view();
  // What the service control reads and changes of the window (window_close.cpp).
  static const window::ServiceControl::Host<Desktop>& service_host();
  static const activity::PhoneRequests::Host<Desktop>& phone_host();  // phone_requests.cpp
  static const navigation::NotificationFlow::Host<Desktop>& navigation_host();
  static const activity::NoticeRouting::Host<Desktop>& notices_host();  // in_app_notices.cpp
  void choose_project(ui::Context<Desktop>& cx);
  // What adding a project takes from the window (project_add.cpp).
  static const catalogue::ProjectAdd::Host<Desktop>& project_add_host();

  std::function<ui::Element(ui::Element, const protocol::Session&)> session_draggable(
      std::uint8_t scheme) const;
  ui::Element render_activity(ui::Window& window, std::uint8_t scheme, ui::Context<Desktop>& cx);
  // What the sidebar's column shows: the sidebar, or the activity board.
  ui::Element render_sidebar(ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element sidebar_element(ui::Window& window, ui::Context<Desktop>& cx);
  void create_sidebar_view(ui::Context<Desktop>& cx);
  // Repaints what changed in the window but not in the sidebar.
  void notify_quietly(ui::Context<Desktop>& cx);
  // The session list's lines as drawn now.
  std::vector<sidebar::Line> session_list_lines() const;
  void clear_activity_search(ui::Context<Desktop>& cx);
  ui::Element render_notices(std::uint8_t scheme, bool dragging, ui::Context<Desktop>& cx);
  // Keeps one timer armed for the earliest reminder ahead.
  void arm_reminder(ui::Context<Desktop>& cx);
  // The counts the frame reads of the whole list, as of its last change.
  const sidebar::ListSummary& list_summary();
  // One turn of the working dots: only the parts that show one draw again.
  void turn_working_dots(ui::Context<Desktop>& cx);
  window::SidebarPlacement sidebar_placement(ui::Window& window);
  void restore_boards();
  // Key actions: routing (command_dispatch.cpp).
  void run_key_action(commands::Direct direct, ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element with_key_actions(ui::Element root, ui::Context<Desktop>& cx);
  void refuse(std::string text, ui::Context<Desktop>& cx);
  void set_sidebar_layout(unsigned char mode);
  // The service's health (window_close.cpp).
  void check_core_health(bool allow_switch, ui::Context<Desktop>& cx);
  // The focus handles that make project rows and text rows keyboard stops.
  ui::FocusHandle project_focus(const std::string& folder);
  ui::FocusHandle line_focus(const std::string& id);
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

  sidebar::State sidebar_;
  // The sidebar column's window-side state.
  SidebarColumn column_;
  // A sidebar row to scroll into view once drawn (a project row or not).
  struct Reveal {
    std::string id;
    bool projects = false;
    // A session row's run, which may not be in the list yet.
    std::string launch;
  };
  // What a reveal did once its frame was laid out: it scrolled, it had
  // nothing to do (or its target is gone), or its session has not arrived.
  enum class RevealDone { Scrolled, Unchanged, Waiting };
  std::optional<Reveal> pending_reveal_;
  std::optional<std::size_t> reveal_index(const Reveal& reveal) const;
  RevealDone place_revealed_row(const Reveal& reveal);
  sidebar::WorktreePurpose purpose_;
  status::ReadMarks read_marks_;
  activity::Board activity_;
  activity::Notices notices_;
  sidebar::ReminderTimer reminders_;
  ui::Timer jump_timer_;
  std::optional<ui::Entity<input::TextInput>> activity_search_;
  std::optional<ui::Subscription> activity_search_events_;
  PaletteState palette_;
  ui::Entity<menus::ContextMenu> menu_ =
      app_.new_entity<menus::ContextMenu>([&](auto&) { return menus::ContextMenu(app_); });
  ui::FocusHandle focus_handle_;
  std::map<std::string, ui::FocusHandle> project_focus_;
  std::map<std::string, ui::FocusHandle> line_focus_;  // sidebar text rows and worktree headers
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
  // Folder paging (emptied by every snapshot).
  sidebar::FolderPages folder_pages_;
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
