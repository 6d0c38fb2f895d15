#pragma once
// The settings scene of the workspace window: an entity the window creates
// the first time the scene opens and keeps for its life. It shows one of
// nine sections, reads everything it shows from the service (the
// preferences record, the integrations, the launchers), and sends every
// change through one guarded action at a time. It answers the window only
// through `SettingsEvent`: a newer preferences record to apply everywhere,
// or a command to type into a new shell for the user to review.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "integrations/card_presentation.hpp"
#include "integrations/pairing_offer.hpp"
#include "integrations/phone_link.hpp"
#include "settings/action_pipeline.hpp"
#include "settings/badge_permission.hpp"
#include "settings/font_candidates.hpp"
#include "settings/installed_fonts.hpp"
#include "settings/launcher_form.hpp"
#include "settings/permission_rows.hpp"
#include "settings/sections.hpp"
#include "settings/snippet_form.hpp"
#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/client/settings_texts.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/dialogs.hpp"
#include "tarv/ui/executor.hpp"
#include "tarv/ui/keystroke.hpp"
#include "tarv/ui/window.hpp"
#include "text_input/text_input.hpp"
#include "updates/desktop_updates.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

struct SettingsChanged {
  protocol::Settings settings;
  std::uint64_t revision = 0;
};
struct TypeInShell {
  std::string title;
  std::string command;
};
struct SettingsEvent {
  std::variant<SettingsChanged, TypeInShell> what;
};

// The status line while a re-check runs, and what replaces it when the
// check ends either way.
inline constexpr std::string_view checking_agents_text = "正在重新读取环境并检查本机 Agent…";
inline constexpr std::string_view agents_checked_text = "检查完成，已同步本机 Agent 与接入状态。";
inline constexpr std::string_view agents_check_failed_text =
    "检查本机 Agent 没有完成；可稍后点「重新检查」，详情见原始诊断。";

// A test notification the service handed to the notification server.
inline constexpr std::string_view test_notification_sent_text =
    "测试通知已交给系统；没看到横幅时，检查系统通知权限和勿扰模式。";

// The font family field's refusal: too long, or a byte that would end or
// split the name (NUL, LF, CR).
inline constexpr std::string_view bad_font_text = "字体名称过长或含无效字符，请检查后保存。";
// The patch that saves the font field, or none when it is refused.
std::optional<json::Value> font_patch(std::string_view text);
// One step of the size buttons, kept within 8..36 points.
float stepped_font_size(float current, int direction);

// The one-line state of the self-updater the updates section shows.
std::string update_status(const updates::Phase& phase, bool automatic,
                          std::optional<updates::Time> checked_at);

class SettingsView {
 public:
  using Cx = ui::Context<SettingsView>;

  static ui::Entity<SettingsView> create(ui::App& app, std::shared_ptr<client::CoreClient> client,
                                         protocol::Settings settings, std::string cwd);
  SettingsView(Cx& cx, std::shared_ptr<client::CoreClient> client, protocol::Settings settings,
               std::string cwd);

  ui::Element render(ui::Window& window, Cx& cx);

  void show_section(std::uint8_t index, Cx& cx);
  // Re-reads the preferences, integrations and launchers; the newest
  // reload alone is applied.
  void reload(Cx& cx);
  // The window became active: the open section reads again what may have
  // changed outside the window (the agent programs, the notification
  // permission, the system permissions).
  void refresh_on_activate(Cx& cx);
  // The header's refresh button: in the agents section a fresh agent
  // check first, then a reload; nothing while busy, disconnected or
  // already reloading.
  void refresh_pressed(Cx& cx);
  void set_cwd(std::string cwd);
  void set_nav_in_sidebar(bool in_sidebar, Cx& cx);

  // The success step of an action of method M.
  template <class M>
  using Step = std::function<void(SettingsView&, typename M::Result, Cx&)>;
  // One action through the pipeline: a receipt-backed operation when it
  // carries a request id, else a plain call.
  template <class M>
  void run_action(std::string_view progress, typename M::Params params,
                  std::optional<std::string> request_id, Step<M> step, Cx& cx);
  // The user confirms first; the action then runs receipt-backed.
  template <class M>
  void confirm_action(ui::Prompt prompt, std::string_view progress, typename M::Params params,
                      Step<M> step, Cx& cx);
  // Asks the service for the receipt of the last receipt-backed action.
  void check_receipt(Cx& cx);

  // The agent cards: the consents the service reports, the status switch
  // (asks first), a re-check (a fresh agent check, and a diagnosis when
  // the program was found), the install or login command handed to a new
  // shell for review.
  void apply_consents(std::vector<protocol::IntegrationConsent> consents, Cx& cx);
  // The agents that are not installed are scrolled into view once the
  // next reload with a finished agent check lands.
  void focus_uninstalled_integrations(Cx& cx);
  bool focusing_uninstalled() const { return focus_uninstalled_; }
  void toggle_consent(const api::Integration& integration, Cx& cx);
  void recheck_integration(std::string provider_id, bool diagnose, Cx& cx);
  void type_in_shell(std::string title, std::string command, Cx& cx);
  void toggle_integration_details(const std::string& provider_id, Cx& cx);
  // The agent's CLI path: the one editor, opened on one card at a time;
  // saving sends the trimmed text (empty: find it automatically).
  void edit_cli_path(const readiness::AgentCheck& check, Cx& cx);
  void cancel_cli_path(Cx& cx);
  void save_cli_path(Cx& cx);
  void set_cli_path(std::string provider_id, std::string_view path, Cx& cx);
  const std::optional<std::string>& cli_path_agent() const { return cli_path_agent_; }
  const ui::Entity<input::TextInput>& cli_path_input() const { return cli_path_input_; }
  bool outcome_unknown() const { return outcome_unknown_; }

  // The notifications section's test button: one notification through
  // the service, not tied to any session.
  void send_test_notification(Cx& cx);
  // "notification-permission": asks the service to check (or, while the
  // system has not decided, to request) the notification permission.
  void check_notification_permission(Cx& cx);
  // "badge-permission": reads the panel badge's state again, off the
  // pipeline and whatever the connection.
  void badge_permission(Cx& cx);
  BadgePermission badge() const { return badge_; }

  // One preferences patch through the pipeline; a reply older than the
  // record applied is dropped.
  void save_settings(json::Object patch, bool clear_font, std::string_view progress, Cx& cx);
  void save_font(Cx& cx);
  // The window wrote preferences itself (the font size keys, through its
  // preference queue): the change shows at once, and the service's record
  // of it counts by revision like a reply of the view's own.
  void font_size_zoomed(float size, Cx& cx);
  void record_written(const protocol::Settings& record, std::uint64_t revision, Cx& cx);

  // The shortcut recorder: a click on a line records the next key pressed
  // anywhere in the window while the scene holds the focus.
  void start_recording(std::string id, ui::Window& window, Cx& cx);
  void stop_recording(Cx& cx);
  void record(const ui::Keystroke& press, Cx& cx);
  void reset_keys(std::optional<std::string> id, Cx& cx);
  const std::optional<std::string>& recording() const { return recording_target_; }
  const std::optional<std::string>& recording_message() const { return recording_message_; }

  // Snippets of the managed project: the folder the window pinned, else
  // its current folder.
  std::string managed_project() const;
  void edit_snippet(const snippets::Snippet& snippet, Cx& cx);
  void remove_snippet(const std::string& id, Cx& cx);
  void save_snippet(Cx& cx);
  // Pins the snippets block to a project folder.
  void manage_snippets(std::string project, Cx& cx);
  const SnippetForm& snippet_form() const { return snippet_form_; }

  // The phone section. Phone calls bypass the action pipeline; every one
  // reads the device list again, and only the newest read is shown.
  void load_phones(Cx& cx);
  // A phone was let in or turned away elsewhere in the window.
  void phones_changed(Cx& cx);
  void test_phone_push(protocol::RemoteDevice phone, Cx& cx);
  // Asks first; "撤销" revokes.
  void revoke_phone(protocol::RemoteDevice phone, Cx& cx);
  void pair_phone(Cx& cx);
  void copy_pairing_link(Cx& cx);
  // The code as a PNG image on the clipboard.
  void copy_pairing_image(Cx& cx);
  const std::optional<protocol::RemoteDevicesResult>& phones() const { return phones_; }
  const std::optional<integrations::PairingOffer>& pairing() const { return pairing_; }

  // The launchers section. A list the window hands over replaces the
  // view's own and keeps what the service detected for launchers the view
  // already showed.
  void apply_launchers(api::Launchers launchers, Cx& cx);
  void edit_launcher(const api::Launcher& launcher, Cx& cx);
  void reset_launcher(Cx& cx);
  void save_launcher(Cx& cx);
  // Asks first.
  void remove_launcher(std::string id, Cx& cx);
  void set_launcher_visible(std::string id, bool visible, Cx& cx);
  const LauncherForm& launcher_form() const { return launcher_form_; }

  // The external editor section.
  void save_editor(Cx& cx);
  void reset_editor(Cx& cx);
  const EditorFields& editor_fields() const { return editor_fields_; }
  bool editor_dirty() const { return editor_dirty_; }

  // The permissions section: one refresh at a time counts, the newest on
  // the same connection.
  void refresh_permissions(Cx& cx);
  // The window checked the service's health or restarted it.
  void service_checked(Cx& cx) {
    if (section_ == 7) refresh_permissions(cx);
  }
  bool permissions_loading() const { return permissions_loading_; }
  const std::optional<protocol::CoreStatusResult>& core_status() const { return core_status_; }
  const std::optional<LinuxServices>& linux_services() const { return linux_services_; }

  // The section list's keyboard focus, one handle per row, and the back
  // button's when the window's sidebar carries the list.
  const std::array<ui::FocusHandle, section_count>& nav_focus() const { return nav_focus_; }
  const ui::FocusHandle& back_focus() const { return back_focus_; }
  bool nav_in_sidebar() const { return nav_in_sidebar_; }

  // What the window and tests read.
  const protocol::Settings& settings() const { return settings_; }
  std::uint64_t settings_revision() const { return settings_revision_; }
  std::uint8_t section() const { return section_; }
  std::string_view status_line() const { return pipeline_.status_line(); }
  bool busy() const { return pipeline_.busy; }
  bool refreshing() const { return pipeline_.refreshing; }
  const std::string& detail_text() const { return detail_text_; }
  const std::optional<protocol::Permission>& permission() const { return permission_; }
  const api::Integrations& integrations() const { return integrations_; }
  const api::Launchers& launchers() const { return launchers_; }
  const ui::Entity<input::TextInput>& font_input() const { return font_input_; }
  const std::vector<std::string>& installed_fonts() const { return installed_fonts_; }

  // How the view starts its background calls, one thread each; tests pass
  // one that refuses a thread or ends a call without its value.
  void use_spawner(std::shared_ptr<runtime::ThreadSpawner> spawner) {
    spawner_ = std::move(spawner);
  }

  // What one reload read from the service.
  struct Loaded;
  // What one permissions refresh read.
  struct PermissionsRead;

 private:
  bool connected() const;
  // The window's agent check changed: a finished check reloads the records
  // and replaces the checking text, a failed one says so.
  void readiness_changed(Cx& cx);
  // An agent check when the window has none finished or its result is
  // marked stale, unless one runs.
  void check_agents_when_unknown(Cx& cx);
  void load_installed_fonts(Cx& cx);
  bool enabled() const { return !pipeline_.busy && connected(); }
  template <class Job>
  auto background(Cx& cx, Job job) {
    return runtime::background(cx.executor(), std::move(job), *spawner_);
  }
  void refresh_notification_permission(Cx& cx);
  void apply_reload(ReloadStamp stamp, client::Result<Loaded> result, Cx& cx);
  // The fields a save was made from; a confirmed save marks them clean.
  enum class SavedFields : unsigned char { None, Font, Editor };
  void settings_saved(protocol::SettingsResult result, SavedFields saved, Cx& cx);
  void action_failed(std::string_view method, const client::Error& error);
  // Releases the pipeline for `ticket`; whether its result may be applied.
  bool finish_action(Ticket ticket, bool tracked, Cx& cx);
  // The failure path of an action.
  void action_done(std::string_view method, bool tracked, const client::Error& error, Cx& cx);
  void lock_forms(bool locked);
  void sync_inputs();

  ui::Element nav_rail(const theme::Palette& p, Cx& cx);
  ui::Element header(const theme::Palette& p, Cx& cx);
  ui::Element section_body(const theme::Palette& p, bool enabled, ui::Window& window, Cx& cx);
  ui::Element terminal_body(const theme::Palette& p, bool enabled, bool font_focused, Cx& cx);
  ui::Element font_candidate_list(const theme::Palette& p, bool enabled, std::string_view family,
                                  Cx& cx);
  FontTraits font_traits(const std::string& family);
  void watch_font_focus(ui::Window& window, Cx& cx);
  ui::Element notifications_body(const theme::Palette& p, bool enabled, Cx& cx);
  ui::Element pending_body(const theme::Palette& p);
  ui::Element ai_body(const theme::Palette& p, bool enabled, Cx& cx);
  ui::Element integration_card(const theme::Palette& p, const api::Integration& integration,
                               const readiness::AgentCheck* check, bool checking, bool can_act,
                               Cx& cx);
  ui::Element command_box(const theme::Palette& p, const std::string& provider_id,
                          std::string_view kind,
                          std::optional<std::pair<std::string, std::string>> run, bool run_enabled,
                          const std::string& command, std::optional<std::string> note, Cx& cx);
  ui::Element instructions_box(const theme::Palette& p, const api::Integration& integration,
                               const std::vector<std::string>& lines, Cx& cx);
  ui::Element receipt_button(const theme::Palette& p, Cx& cx);
  // The path line of a card, with the re-check button appended when given.
  ui::Element cli_path_row(const theme::Palette& p, const readiness::AgentCheck& check,
                           std::optional<ui::Element> recheck, Cx& cx);
  ui::Element launcher_row(const theme::Palette& p, const api::Launcher& launcher, bool enabled,
                           Cx& cx);
  ui::Element launchers_body(const theme::Palette& p, bool enabled, ui::Window& window, Cx& cx);
  ui::Element editor_body(const theme::Palette& p, bool enabled, ui::Window& window, Cx& cx);
  void after_launcher_change(Cx& cx);
  void save_editor_patch(json::Object patch, std::string_view progress, Cx& cx);
  ui::Element permissions_body(const theme::Palette& p, ui::Window& window, Cx& cx);
  ui::Element phones_body(const theme::Palette& p, Cx& cx);
  ui::Element offer_card(const theme::Palette& p, Cx& cx);
  void revoke(std::string device, Cx& cx);
  void show_offer(protocol::RemoteOffer offer, Cx& cx);
  void offer_lapsed(Cx& cx);
  void arm_offer_timer(Cx& cx);
  ui::Element shortcuts_body(const theme::Palette& p, Cx& cx);
  ui::Element snippets_block(const theme::Palette& p, ui::Window& window, Cx& cx);
  ui::Element updates_body(const theme::Palette& p, Cx& cx);
  void stop_after_key(Cx& cx);
  // A switch row that flips one boolean preference.
  ui::Element keyed_switch(const theme::Palette& p, std::string id, std::string label,
                           std::string description, std::string key, bool on, bool enabled, Cx& cx);

  std::shared_ptr<client::CoreClient> client_;
  protocol::Settings settings_;
  std::uint64_t settings_revision_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t reload_seq_ = 0;
  ActionPipeline pipeline_;
  std::string detail_text_;
  bool detail_open_ = false;
  std::optional<std::string> last_request_id_;
  bool outcome_unknown_ = false;
  // Once the window told them: the reload applies them to fresh records.
  std::optional<std::vector<protocol::IntegrationConsent>> consents_;
  std::vector<std::string> expanded_integrations_;
  std::optional<std::string> cli_path_agent_;
  ui::Subscription readiness_events_;
  std::uint64_t readiness_seen_ = 0;
  api::Integrations integrations_;
  api::Launchers launchers_;
  std::optional<protocol::Permission> permission_;
  integrations::LatestRead notification_reads_;
  std::optional<std::string> last_failure_;
  BadgePermission badge_ = BadgePermission::Unavailable;
  std::string cwd_;
  std::uint64_t permissions_seq_ = 0;
  bool permissions_loading_ = false;
  std::optional<protocol::CoreStatusResult> core_status_;
  std::optional<protocol::SystemPermissionsResult> disk_access_;
  std::optional<LinuxServices> linux_services_;
  std::optional<protocol::RemoteDevicesResult> phones_;
  integrations::LatestRead phone_reads_;
  std::optional<integrations::PairingOffer> pairing_;
  ui::Timer pairing_timer_;
  // When the shown offer lapses, on the executor's clock.
  double offer_lapses_at_ = 0;
  std::uint8_t section_ = 0;
  bool nav_in_sidebar_ = false;
  bool focus_uninstalled_ = false;
  bool font_dirty_ = false;
  bool advanced_open_ = false;
  // Read on a thread when the view is made and at every visit of the
  // appearance section; only the latest read is kept.
  std::vector<std::string> installed_fonts_;
  std::map<std::string, FontFace> font_faces_;
  std::uint64_t fonts_read_ = 0;
  bool font_focus_watched_ = false;
  bool font_focused_ = false;
  // Measured once per family, kept for the view's life.
  std::map<std::string, FontTraits> font_traits_;
  std::optional<std::string> recording_target_;
  std::optional<std::string> recording_message_;
  bool intercepting_ = false;
  SnippetForm snippet_form_;
  LauncherForm launcher_form_;
  bool launchers_from_desktop_ = false;
  EditorFields editor_fields_;
  bool editor_dirty_ = false;
  std::vector<ui::Subscription> field_events_;
  ui::FocusHandle focus_;
  std::array<ui::FocusHandle, section_count> nav_focus_;
  ui::FocusHandle back_focus_;
  ui::ScrollHandle scroll_;
  ui::Entity<input::TextInput> font_input_;
  ui::Subscription font_events_;
  ui::Entity<input::TextInput> cli_path_input_;
  ui::Subscription cli_path_events_;
  std::shared_ptr<runtime::ThreadSpawner> spawner_ = std::make_shared<runtime::ThreadSpawner>();
  tasks::Tasks tasks_;
};

}  // namespace tarv::app::settings
