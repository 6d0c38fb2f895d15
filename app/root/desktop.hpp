#pragma once
// The root entity of the one workspace window. Every piece of window state
// lives here on the UI thread: the connection to the service, the synced
// session list, the selection, the status line, the palette, and the task
// slots of every background call in flight. Background results apply only
// while the connection generation they were started for is still current
// and ready.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "palette/command.hpp"
#include "palette/palette_catalogue.hpp"
#include "panes/live_terminals.hpp"
#include "panes/pane_state.hpp"
#include "root/folder_paging.hpp"
#include "root/mutation_guard.hpp"
#include "root/presence.hpp"
#include "root/session_sync.hpp"
#include "root/turn_log.hpp"
#include "root/visits.hpp"
#include "shell/attention_badge.hpp"
#include "shell/options.hpp"
#include "shell/placement.hpp"
#include "shell/tasks.hpp"
#include "shell/theme.hpp"
#include "shell/view_state.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"
#include "widgets/palette.hpp"

namespace tarv::app {

inline constexpr std::string_view connecting_text = "正在连接后台…";

// The path of the service executable beside the running desktop.
std::expected<std::filesystem::path, std::string> core_executable();

// The palette overlay's state. Its query input is the least form of the
// shared text input: typed and committed text, Backspace; the shared
// widget brings selection, caret moves and composition display.
struct PaletteState {
  bool open = false;
  palette::PaletteMode mode = palette::PaletteMode::General;
  std::string query;
  std::size_t selected = 0;
  std::optional<std::string> target_folder;
};

class DesktopPanes;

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
  // Asks, then stops the service with every session and closes the window.
  void quit_all(ui::Context<Desktop>& cx);
  // Asks (keeping or stopping the running sessions), shuts the service
  // down and connects again; the status says how it went.
  void restart_core(ui::Context<Desktop>& cx);
  // Notes the window's bounds and writes them shortly after when they changed.
  void note_placement(ui::Window& window);
  // A notification's request to show one exact run (see navigation.hpp).
  void navigation_arrived(protocol::Navigation navigation, ui::Context<Desktop>& cx);
  void apply_navigation(ui::Context<Desktop>& cx);
  void finish_navigation(protocol::Navigation navigation,
                         std::expected<protocol::Session, std::string> outcome,
                         ui::Context<Desktop>& cx);
  void reload_pending_navigation(std::uint64_t generation, ui::Context<Desktop>& cx);
  // A back (false) or forward (true) step through the selected runs.
  void revisit(bool forward, ui::Context<Desktop>& cx);
  const visits::Visits& visits() const { return visits_; }
  // A prompt the user submitted in a run's pane (a turn marker once the
  // agent starts within 15 seconds).
  void note_prompt(const std::string& launch, std::string_view text);
  const turn_log::TurnLog& turn_log() const { return turn_log_; }
  // The next page of a folder's older sessions; one request per folder at
  // a time.
  void load_more_folder(const std::string& folder, ui::Context<Desktop>& cx);
  std::uint64_t folder_unloaded_count(std::string_view folder) const;
  bool folder_loading(const std::string& folder) const { return folders_loading_.contains(folder); }
  // Tells the service whether the user is here (on change, and every 25 s
  // while the window is active).
  void sync_desktop_presence(bool active, std::optional<std::string> viewing,
                             ui::Context<Desktop>& cx);
  const std::optional<presence::Reported>& last_presence() const { return last_presence_; }
  const std::optional<protocol::NavigationTarget>& navigated_target() const {
    return navigated_target_;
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

  ui::Element render(ui::Window& window, ui::Context<Desktop>& cx);

  // Connection and sync.
  void connect(ui::Context<Desktop>& cx);
  void refresh_sessions(ui::Context<Desktop>& cx);
  bool current_connection(std::uint64_t generation) const;

  // Commands.
  void run_command(commands::Command command, ui::Context<Desktop>& cx);
  void open_session(ui::Context<Desktop>& cx);
  struct OpenRequest {
    std::string command;
    std::vector<std::string> args;
    std::optional<std::string> launcher;
    std::optional<std::string> title;
    std::optional<std::string> prefill;
    std::optional<std::string> folder;
  };
  void open_with(OpenRequest request, ui::Context<Desktop>& cx);
  void stop_session(ui::Context<Desktop>& cx);
  // The rename editor of the selected session: open, commit, close.
  void rename(ui::Context<Desktop>& cx);
  void commit_rename(std::string text, ui::Context<Desktop>& cx);
  void cancel_rename(ui::Context<Desktop>& cx);
  const std::optional<std::string>& rename_target() const { return rename_session_; }
  void restart_agent(ui::Context<Desktop>& cx);
  // Picked files into a running session's terminal as typed paths (the
  // selected run when none is given).
  void insert_images(std::optional<std::string> launch, ui::Context<Desktop>& cx);
  // The picker's answer for that run: pasted only into the same view.
  void paste_picked(const std::string& launch, const ui::Entity<terminal::TerminalView>& view,
                    const std::vector<std::string>& paths, ui::Context<Desktop>& cx);
  void select_launch(const std::string& launch_id, ui::Context<Desktop>& cx);
  void set_sidebar_engaged(bool engaged, ui::Context<Desktop>& cx);
  void set_notice(status::NoticeTone tone, std::string text);
  // Asks the service what became of the last state-changing request whose
  // outcome the window could not confirm; never sends that request again.
  void check_receipt(ui::Context<Desktop>& cx);
  // Whether the window offers that check now.
  bool receipt_offered() const { return outcome_unconfirmed_ && last_request_id_.has_value(); }

  // Palette.
  void open_palette(palette::PaletteMode mode, std::optional<std::string> folder,
                    ui::Context<Desktop>& cx);
  void dismiss_overlays(ui::Context<Desktop>& cx);
  void activate_palette(ui::Context<Desktop>& cx);
  std::vector<palette::Item> palette_items() const;

  // What tests and the views read.
  const sync::SessionData& data() const { return data_; }
  const std::string& status() const { return status_; }
  bool synced() const { return data_.synced; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& selected_launch() const { return selected_launch_; }
  const protocol::Session* selected_session() const;
  const options::Options& options() const { return options_; }
  const std::shared_ptr<client::CoreClient>& client() const { return client_; }
  const PaletteState& palette_state() const { return palette_; }
  const std::map<std::string, std::string>& pending_prefills() const { return pending_prefills_; }
  const panes::LiveTerminals& terminals() const { return live_; }
  const panes::PaneState& pane_state() const { return panes_; }

  // The pane area's frame: its layout pass and its element tree.
  ui::Element render_panes(ui::Window& window, ui::Context<Desktop>& cx);

 private:
  bool action_ready(ui::Context<Desktop>& cx);
  bool known_place() const;
  std::optional<client::ConnectionState> connection_state() const;
  sidebar::Inputs sidebar_inputs() const;
  // Whether the folder's group, capped, keeps some of its loaded rows out.
  bool group_hides_rows(const std::string& folder) const;
  bool permission_status_shown() const;
  // The agent readiness record (shell/readiness.hpp) as the window uses it.
  void watch_readiness(ui::Context<Desktop>& cx);
  void readiness_changed(ui::Context<Desktop>& cx);
  void first_readiness_check();
  void refresh_readiness_on_activate();
  // The window's appearance changed: a theme that follows the system
  // switches the scheme of every view while the window runs.
  void watch_appearance(ui::Context<Desktop>& cx);
  // Prompts submitted in a terminal go to the turn log; the log's turns go
  // to the live terminal views (an unchanged list costs nothing there).
  panes::LiveTerminals::Handler<Desktop> turn_events();
  void hand_turns(const std::vector<std::string>& launches);
  void hand_turns();
  palette::Inputs palette_inputs(std::vector<sidebar::ProjectGroup>& groups) const;

  void connect_result(client::Result<std::shared_ptr<client::CoreClient>> result,
                      ui::Context<Desktop>& cx);
  void watch_connection(ui::Context<Desktop>& cx);
  void connection_event(const client::ConnectionEvent& event, ui::Context<Desktop>& cx);
  void connection_ready(std::uint64_t generation, ui::Context<Desktop>& cx);
  void load_launchers(std::uint64_t generation, ui::Context<Desktop>& cx);
  struct SyncStart;
  void sync_started(std::uint64_t generation, client::Result<SyncStart> start,
                    ui::Context<Desktop>& cx);
  void apply_first_snapshot(const json::Value& reply, ui::Context<Desktop>& cx);
  void apply_updates(std::uint64_t generation, std::vector<json::Value> batch,
                     ui::Context<Desktop>& cx);
  void stream_ended(std::uint64_t generation, ui::Context<Desktop>& cx);
  void schedule_resync(ui::Context<Desktop>& cx);
  void after_snapshot(ui::Context<Desktop>& cx);
  void refresh_selected_record();
  std::map<std::string, turn_log::Activity> activities_before() const;
  void observe_turns(const std::map<std::string, turn_log::Activity>& before);
  void open_result(client::Result<protocol::Launched> result, std::uint64_t generation,
                   std::uint64_t epoch, std::optional<std::string> prefill,
                   ui::Context<Desktop>& cx);
  template <class M>
  void mutate(typename M::Params params, std::optional<std::string> success_text,
              ui::Context<Desktop>& cx);
  // What the reply step reads of a reply record.
  struct Reply {
    protocol::Session session;
    protocol::OperationState state = protocol::OperationState::Unknown;
  };
  void mutation_reply(std::string_view method, client::Result<Reply> result,
                      std::uint64_t generation, std::uint64_t epoch,
                      std::optional<std::string> success_text, ui::Context<Desktop>& cx);
  void select_record(const protocol::Session* record, ui::Context<Desktop>& cx);
  void receipt_answer(client::Result<protocol::OperationReceipt> answer, ui::Context<Desktop>& cx);
  void save_view();
  // The start shared by restart (with whether sessions stop) and quit-all
  // (none): false while another one is under way.
  bool begin_shutdown(std::optional<bool> restart_stopping, ui::Context<Desktop>& cx);
  void run_restart(bool stop_sessions, std::uint64_t stale, ui::Context<Desktop>& cx);
  void choose_project(ui::Context<Desktop>& cx);
  void palette_key(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<Desktop>& cx);
  void set_palette_query(std::string text, ui::Context<Desktop>& cx);

  ui::Element render_palette(ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element render_rename(ui::Window& window, ui::Context<Desktop>& cx);
  std::uint32_t status_colour(const theme::Palette& palette) const;
  ui::Element render_pane_area(ui::Window& window, ui::Context<Desktop>& cx);
  friend class DesktopPanes;
  void restore_boards();
  void run_pane_command(const commands::Command& command, ui::Context<Desktop>& cx);
  // Whether the session's program reads clipboard images itself.
  bool takes_clipboard_images(const protocol::Session& s) const;
  std::vector<panes::PaneRun> pane_runs(const std::vector<std::string>& kept,
                                        const std::vector<std::string>& visible) const;
  ui::Element pane_content(const std::string& launch, bool with_bar, ui::Window& window,
                           ui::Context<Desktop>& cx, bool& focused);
  ui::Element pane_header(const protocol::Session& s, ui::Window& window, ui::Context<Desktop>& cx);
  ui::Element empty_wall(ui::Context<Desktop>& cx);
  ui::Element no_session_state() const;
  void follow_relaunches(DesktopPanes& panes);
  void keep_hidden_views(const std::vector<std::string>& kept,
                         const std::vector<std::string>& visible,
                         std::vector<panes::PaneRun>& runs);
  void watch_gap_drag(ui::Window& window, ui::Context<Desktop>& cx);

  ui::App& app_;
  options::Options options_;
  options::ViewState restored_;
  std::optional<std::filesystem::path> core_path_;

  // The in-flight flag is declared before the task slots: a guard held by
  // a task clears it when the task is dropped, also during teardown.
  bool busy_ = false;

  std::shared_ptr<client::CoreClient> client_;
  std::optional<std::uint64_t> ready_generation_;
  std::optional<std::uint64_t> refresh_generation_;
  sync::SessionData data_;
  sync::ResyncPolicy resync_policy_;
  bool start_on_empty_ = false;

  std::optional<std::string> selected_launch_;
  std::optional<protocol::Session> selected_record_;
  std::optional<std::string> requested_launch_;
  std::uint64_t selection_epoch_ = 0;
  std::optional<std::string> last_request_id_;
  bool outcome_unconfirmed_ = false;
  std::string status_ = std::string(connecting_text);
  std::optional<std::pair<std::string, status::NoticeTone>> status_tone_;
  std::map<std::string, std::string> pending_prefills_;
  bool focus_terminal_ = false;
  bool list_frame_logged_ = false;

  sidebar::State sidebar_;
  PaletteState palette_;
  ui::FocusHandle focus_handle_;
  std::optional<std::string> rename_session_;
  std::string rename_original_;
  std::string rename_text_;
  // The rename editor: the shared text input and its events.
  std::optional<ui::Entity<input::TextInput>> rename_input_;
  std::optional<ui::Subscription> rename_events_;
  // The palette's query: the shared text input and its events.
  std::optional<ui::Entity<input::TextInput>> palette_input_;
  std::optional<ui::Subscription> palette_events_;

  std::optional<ui::Subscription> appearance_subscription_;
  // The theme setting ("system", "light", "dark", "black", ...) the scheme
  // follows.
  std::string theme_preference_ = "system";
  // The agent programs the readiness record last reported, and its observer.
  std::optional<std::vector<std::string>> readiness_agents_;
  std::optional<ui::Subscription> readiness_subscription_;
  tasks::Tasks tasks_;
  ui::Task<> operation_task_;
  ui::Task<> refresh_task_;
  ui::Task<> watch_task_;
  ui::Task<> connection_watch_task_;
  ui::Task<> resync_task_;
  ui::Task<> lookup_task_;
  ui::Task<> catalog_task_;
  std::optional<ui::Timer> spinner_timer_;
  ui::Task<> rebuild_task_;
  std::optional<double> rebuild_at_;
  // The live terminal views of the panes; it holds subscriptions that
  // refer to itself, so it lives in the entity and never moves after the
  // first render.
  panes::LiveTerminals live_;
  // The split layouts of the projects and the wall, with the drags and the
  // pending split over them.
  panes::PaneState panes_;
  panes::AreaBounds pane_bounds_;
  ui::Task<> flash_task_;
  // When each run was last shown in a pane (the window's clock), so that
  // hidden views beyond the cap go least recently shown first.
  std::map<std::string, double> last_shown_;
  // The session of every launch in the last synced list, so that a pane
  // follows its session to a new launch (a restart) instead of closing.
  std::map<std::string, std::string> launch_sessions_;
  bool palette_focus_pending_ = false;
  // Window close and quit-all: a close prompt is on screen; the close was
  // agreed to; a service shutdown is under way.
  bool close_prompt_open_ = false;
  bool close_confirmed_ = false;
  bool core_busy_ = false;
  // The count of sessions that need the user, in the title and the launcher.
  platform::AttentionBadge badge_;
  // The window's last noted placement and the short delay before a new one
  // is written (a drag sends many bounds changes).
  std::optional<placement::Place> placement_;
  // Notification navigation: the request waiting for a synced list, the
  // target last located, and whether the last request failed (the next
  // list then selects nothing by itself).
  std::optional<protocol::Navigation> pending_navigation_;
  std::optional<protocol::NavigationTarget> navigated_target_;
  bool navigation_failed_ = false;
  ui::Task<> pending_navigation_task_;
  // The back and forward history; a step's own selection is not a visit.
  visits::Visits visits_;
  turn_log::TurnLog turn_log_;
  // The last presence report and the heartbeat that repeats it while the
  // window is active.
  std::optional<presence::Reported> last_presence_;
  // Folder paging: where each folder's next page starts, and the folders
  // with a page request in flight (both emptied by every snapshot).
  std::map<std::string, folders::Cursor> folder_pages_;
  std::set<std::string> folders_loading_;
  ui::Task<> presence_task_;
  bool revisiting_ = false;
  ui::Timer placement_timer_;
  ui::Task<> close_task_;
  ui::Task<> restart_task_;
};

}  // namespace tarv::app
