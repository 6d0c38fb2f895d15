// What the pane area (panes::PaneArea) reads and asks of the window: the
// synced list and the selection, the live terminals and the turns, where
// the keyboard goes, the texts waiting for a run, the status line, and
// what covers the panes.

#include "root/desktop.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "window/notice_bar.hpp"

namespace tarv::app {

const panes::PaneArea::Host<Desktop>& Hosts::pane_area_host() {
  using Cx = ui::Context<Desktop>;
  static const panes::PaneArea::Host<Desktop> host{
      .self = [](Desktop& d) -> panes::PaneArea& { return d.pane_area_; },
      .app = [](Desktop& d) -> ui::App& { return d.app_; },
      .pane_host = []() -> const panes::HostedWindow<Desktop>::Host& { return pane_host(); },
      .insides_host = []() -> const panes::PaneInsides::Host<Desktop>& { return insides_host(); },
      .panes = [](Desktop& d) -> panes::PaneState& { return d.panes_; },
      .runs = [](Desktop& d) -> panes::PaneRuns& { return d.pane_runs_; },
      .live = [](Desktop& d) -> panes::LiveTerminals& { return d.live_; },
      .turns = [](Desktop& d) -> panes::TurnWatch& { return d.turns_; },
      .turn_events = [](Desktop&) -> panes::LiveTerminals::Handler<Desktop> {
        // What the window does with its terminal views' events.
        return [](Desktop& d, const std::string& launch, const terminal::TerminalEvent& event,
                  Cx& cx) { terminal::EventRoute::handle(launch, event, event_host(), d, cx); };
      },
      .client = [](const Desktop& d) -> const std::shared_ptr<client::CoreClient>& {
        return d.connection_.client();
      },
      .sessions = [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      .launchers = [](const Desktop& d) -> const api::Launchers& {
        return d.connection_.data().launchers;
      },
      .synced = [](const Desktop& d) { return d.connection_.data().synced; },
      .selection = [](const Desktop& d) -> const std::optional<std::string>& {
        return d.selection_.launch();
      },
      .record = [](const Desktop& d) -> const std::optional<protocol::Session>& {
        return d.selection_.record();
      },
      .selected = [](const Desktop& d) { return d.selected_session(); },
      .settings = [](const Desktop& d) { return d.settings_scene_.record(); },
      .root_focus = [](Desktop& d) -> ui::FocusHandle& { return d.focus_handle_; },
      .focus_terminal = [](Desktop& d) -> bool& { return d.focus_terminal_; },
      .keys_taken =
          [](const Desktop& d) { return d.palette_.open || d.rename_.session().has_value(); },
      .covered_at =
          [](Desktop& d, ui::Window& w, ui::Point p) {
            const auto placement = d.column_.placement(d, w);
            return d.menu_open() || d.palette_.open ||
                   (placement.overlay && p.x < d.column_.shown_width() + 52);
          },
      .prefills = [](Desktop& d) -> std::map<std::string, std::string>& {
        return d.pending_prefills_;
      },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      // Never over a warning the user has yet to read.
      .rebuilding =
          [](Desktop& d) {
            if (window::notice_tone({.text = d.status_, .explicit_tone = d.status_tone_}) !=
                status::NoticeTone::Warning)
              d.set_notice(status::NoticeTone::Progress, std::string(panes::rebuilding_text));
          },
      // Only the rebuild's own notice ends: anything said since stays.
      .rebuilt =
          [](Desktop& d) {
            if (d.status_ != panes::rebuilding_text) return;
            d.status_.clear();
            d.status_tone_.reset();
          },
      .getting_started =
          [](Desktop& d, Cx& cx) { return window::Chrome::getting_started(chrome_host(), d, cx); },
      .notify_past_sidebar = [](Desktop& d, Cx& cx) { d.column_.notify_quietly(cx); },
      .turn_dots = [](Desktop& d, Cx& cx) { d.column_.turn_working_dots(d, cx); }};
  return host;
}

}  // namespace tarv::app
