// What the pane operations (panes::HostedWindow) and the pane area's
// insides (panes::PaneInsides) read and change of the window, and the pane
// commands routed to the pane state.
#include "keymap/key_map.hpp"
#include "panes/pane_insides.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app {

// The table is a function-local static: it is built on the first call, and every later call
// returns the same object. Its lambdas capture nothing, so none of them holds a window; each is
// given the Desktop it works on as an argument. Keep it that way, since a captured window would be
// kept for the rest of the process.
const panes::HostedWindow<Desktop>::Host& Hosts::pane_host() {
  static const panes::HostedWindow<Desktop>::Host host{
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      // Copied once per change of the session list, not on every frame.
      .facts =
          [](const Desktop& d) {
            const auto& data = d.connection_.data();
            // The change counter and `placed` go along with the list so that the pane area can
            // tell whether its copy is still current. Code that edits the records in place, as the
            // read marks do, therefore calls sync::changed afterwards.
            return d.pane_area_.facts(data.sessions, data.changes, data.placed);
          },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .selection = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .pane_area = [](const Desktop& d) { return d.pane_area_.bounds(); },
      .notice = [](const Desktop& d) { return d.status_; },
      .set_notice =
          [](Desktop& d, std::string text) {
            // The tone is read before the text is moved into the call: the
            // order its arguments are made in is the compiler's.
            const auto tone = status::notice(text);
            d.set_notice(tone, std::move(text));
          },
      .titled =
          [](const Desktop& d, std::string_view label, std::string_view shortcut) {
            // The key map is looked up at each call, so a title follows the bindings in force when
            // it is made.
            return keymap::titled(label, keymap::current(d.app_), shortcut);
          },
      .select_launch = [](Desktop& d, const std::string& launch,
                          ui::Context<Desktop>& cx) { d.selecting(cx).launch(launch); },
      .clear_selection_in =
          [](Desktop& d, const std::string& cwd, ui::Context<Desktop>& cx) {
            // The folder is set before the selection is dropped, so whatever runs on the
            // deselection already finds the new one. It stays behind as the window's folder, which
            // adding a project reads too.
            d.options_.cwd = cwd;
            d.selecting(cx).record(nullptr);
          },
      .focus_request = [](Desktop& d, bool on) { d.focus_terminal_ = on; },
      .toggle_terminal_wide =
          [](Desktop& d, ui::Context<Desktop>& cx) {
            files::WideTerminal::toggle(wide_host(), d, cx);
          },
      .open_agent_palette =
          [](Desktop& d, const std::string& folder, ui::Context<Desktop>& cx) {
            d.palette(cx).open(palette::PaletteMode::Agents, folder);
          },
      .save_view = [](Desktop& d) { d.save_view(); },
      .panes = [](Desktop& d) -> panes::PaneState& { return d.panes_; },
      .flash_task = [](Desktop& d) -> ui::Task<>& { return d.pane_area_.flash_task(); }};
  return host;
}

// Built once and shared like pane_host(). The `pane_host` entry is a function rather than a stored
// reference, so that other table is only built when someone asks for it.
const panes::PaneInsides::Host<Desktop>& Hosts::insides_host() {
  static const panes::PaneInsides::Host<Desktop> host{
      .scheme = [](const Desktop& d) -> std::uint8_t {
        // Without a Display global the scheme is 1, the same fallback the presence reports use.
        if (auto* display = d.app_.try_global<theme::Display>()) return display->scheme;
        return 1;
      },
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .record = [](const Desktop& d) -> const std::optional<protocol::Session>& {
        // This is the selection's own copy of the record, not a reference into the session list: a
        // change made to the list has to be applied here as well, through update_record.
        return d.selection_.record();
      },
      .selection = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .live_view = [](const Desktop& d, const std::string& launch) { return d.live_.view(launch); },
      .empty_state =
          [](Desktop& d, const protocol::Session& s, ui::Context<Desktop>& cx) {
            return window::Chrome::getting_started(chrome_host(), d, cx, &s,
                                                   d.live_.ended(s.launch_id));
          },
      .wall_candidates =
          [](const Desktop& d) {
            // The groups come from the sidebar's own inputs, so the wall is worked out from the
            // same grouping the sidebar shows. The local lives until the return, so it is still
            // there while project_triage reads the inputs.
            const auto groups = sidebar::groups(d.column_.inputs(d));
            const auto& data = d.connection_.data();
            activity::TriageInputs triage;
            triage.sessions = data.sessions;
            triage.groups = groups;
            triage.worktrees = data.worktrees;
            triage.workspaces = data.workspaces;
            triage.launchers = data.launchers;
            triage.synced = data.synced;
            return activity::project_triage(triage).wall;
          },
      .tile =
          [](Desktop& d, std::vector<std::string> candidates, ui::Context<Desktop>& cx) {
            d.run_command(commands::WallOpenActive{std::move(candidates)}, cx);
          },
      .open_activity =
          [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::OpenActivity{}, cx); },
      .panes = [](Desktop& d) -> panes::PaneState& { return d.panes_; },
      .pane_host = []() -> const panes::HostedWindow<Desktop>::Host& { return pane_host(); },
      .title =
          [](const Desktop& d, const protocol::Session& s) {
            return activity::session_title(s, d.connection_.data().launchers);
          },
      .status_dot =
          [](const Desktop& d, const protocol::Session& s, std::uint8_t scheme) {
            // The signal is worked out once, here. The returned function holds copies of it and of
            // the scheme, not of the window or the session, so it can be called after both
            // references are gone; a later change of the session shows only once a new function is
            // made.
            const auto sig = display::signal(s, d.connection_.data().synced);
            return std::function<std::optional<ui::Element>()>(
                [sig, scheme]() -> std::optional<ui::Element> {
                  // The time is the one input read afresh at each call.
                  return status::status_dot(sig.tone, scheme, status::now_ms());
                });
          },
      .zoom = [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::ZoomPane{}, cx); },
      .close_pane =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            d.run_command(commands::ClosePane{launch}, cx);
          },
      .restore =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            d.run_command(commands::RestoreSession{launch}, cx);
          },
      .menu =
          [](Desktop& d, const std::string& launch, ui::Window&, ui::Point at,
             ui::Context<Desktop>& cx) {
            d.menus(cx).open_session(launch, at, ui::Anchor::TopRight);
          },
      .select_run =
          [](Desktop& d, const std::string& launch, ui::Context<Desktop>& cx) {
            // An empty selection differs from any launch, so it selects too. With "a" selected,
            // asking for "a" skips the selecting and only requests the focus; asking for "b" does
            // both. The focus flag is set last, so it ends up true whatever selecting did to it.
            if (d.selection_.launch() != launch) d.selecting(cx).launch(launch);
            d.focus_terminal_ = true;
          }};
  return host;
}

}  // namespace tarv::app
