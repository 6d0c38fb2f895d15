// What the window's parts do when its connection or its session list
// changes (the connection itself, the sync and the stream are
// sync::ConnectionFlow's): a new connection drops every per-connection
// view and answer, a snapshot or a batch of deltas reaches the turns, the
// read marks, the folder pages and the files panel, and the service's
// notices, navigations and phone requests go to their areas.

#include <algorithm>

#include "icons/icons.hpp"
#include "navigation/navigation.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "shell/perf.hpp"
#include "shell/readiness.hpp"
#include "shell/settings_file.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

const sync::ConnectionFlow::Host<Desktop>& Hosts::connection_host() {
  // What every applied snapshot does once the lists are in, the first
  // one of a sync and each one the service sends among its updates (it
  // sends one for any change of projects, launchers, integrations or
  // worktrees): marks, the settings page's catalogue, the selected record,
  // the first session of an empty service, and the selection restored.
  static const auto snapshot_landed = [](Desktop& d, ui::Context<Desktop>& cx) {
    // The connection's own messages are over by now.
    d.say_set_aside();
    d.marks_.read_marks().apply(d.connection_.data().sessions);
    d.settings_scene_.take_catalogue(d.connection_.data().integrations,
                                     &d.connection_.data().launchers);
    // A launcher new since the last list (another client added it) is not
    // offered until the service says whether it can start: ask.
    if (std::ranges::any_of(d.connection_.data().launchers, &api::Launcher::unchecked))
      d.catalogue_.reload_after(catalogue_host(), d, cx);
    d.selection_.refresh_record(d.connection_.data().sessions);
    // A window started for a session opens it now, whatever the list
    // holds: the user asked for it in that folder.
    if (auto handed = std::exchange(d.handed_launch_, std::nullopt)) {
      d.start_on_empty_ = false;
      d.open_handed_launch(std::move(*handed), cx);
      return;
    }
    if (d.start_on_empty_) {
      d.start_on_empty_ = false;
      d.mutations_.open(mutation_host(), d,
                        {d.options_.command, d.options_.args, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt},
                        cx);
      return;
    }
    if (d.selection_.navigation_pending()) {
      d.apply_navigation(cx);
      return;
    }
    if (!d.selection_.launch()) {
      if (d.selection_.failed()) return;  // a failed navigation leaves nothing selected
      if (auto target =
              selection::restore_target(d.connection_.data().sessions, d.options_.cwd.string()))
        d.selecting(cx).launch(*target);
    } else if (d.selection_.ask_for_record(d.connection_.data().sessions)) {
      // A run not in the synced list: ask the service for its record.
      static const navigation::RecordLookup::Host<Desktop> lookup{
          .self = [](Desktop& d) -> navigation::RecordLookup& { return d.record_lookup_; },
          .selection = [](Desktop& d) -> selection::SelectedRun& { return d.selection_; },
          .current = [](Desktop& d,
                        std::uint64_t generation) { return d.connection_.current(generation); },
          .warn =
              [](Desktop& d, std::string text) {
                d.set_notice(status::NoticeTone::Warning, std::move(text));
              }};
      d.record_lookup_.ask(lookup, d.connection_.client(), *d.selection_.launch(), cx);
    }
  };
  static const sync::ConnectionFlow::Host<Desktop> host{
      .connection = [](Desktop& d) -> sync::Connection& { return d.connection_; },
      .pipeline = [](Desktop& d) -> OperationPipeline& { return d.pipeline_; },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .data_dir = [](Desktop& d) { return d.options_.data_dir; },
      .core_path = [](Desktop& d) { return d.core_path_; },
      .lost = [](Desktop& d) { d.start_on_empty_ = false; },
      .ready =
          [](Desktop& d, sync::Connection::Ready taken, ui::Context<Desktop>& cx) {
            if (taken == sync::Connection::Ready::Again) {
              // A reconnection: the service may have found other programs since.
              d.start_on_empty_ = false;
              readiness::mark_stale(d.app_);
            }
            // A new connection has new stream channels: every terminal view goes and
            // the panes make them again.
            json::Object cleared;
            cleared.set("terminals", json::Value(static_cast<std::uint64_t>(d.live_.size())));
            perf::log("cleared", json::Value(std::move(cleared)));
            d.live_.reset();
            // Per-connection state: nothing of the previous connection's answers or
            // streams carries over.
            d.focus_terminal_ = false;
            d.selection_.connection_changed();
            d.notification_flow_.connection_changed();
            d.record_lookup_.reset();
            d.catalogue_.reload(catalogue_host(), d, cx);
            d.right_panel_.update([&](files::RightPanelView& r, auto& rcx) {
              r.connection_ready(d.connection_.client(), rcx);
            });
            readiness::ReadinessWatch::first_check(d.connection_.client(), d.app_);
            sync::ConnectionFlow::refresh(connection_host(), d, cx);
            d.health_.connection_ready();
            d.health_.check(true, health_host(), d, cx);
            // The answer probe of a ready connection.
            static const answers::AnswerProbe::Host<Desktop> answers{
                [](Desktop& d) -> answers::AnswerProbe& { return d.answers_; },
                [](Desktop& d) { return d.connection_.client(); },
                [](Desktop& d) -> std::string& { return d.status_; }};
            d.answers_.start(answers, cx);
          },
      .sync_began =
          [](Desktop& d, std::optional<protocol::Navigation> pending, ui::Context<Desktop>&) {
            // The window's files moved aside at start are said once, as soon
            // as the status line is free of the connection's own messages.
            d.set_aside_notice_.add(std::exchange(d.options_.set_aside, {}));
            d.say_set_aside();
            if (pending) {
              d.start_on_empty_ = false;
              d.selection_.navigate(std::move(*pending));
            }
          },
      .first_snapshot =
          [](Desktop& d, const json::Value& reply, ui::Context<Desktop>&) {
            auto& data = d.connection_.data();
            d.turns_.before(data);
            auto outcome = sync::apply_first_snapshot(data, reply);
            // Paging restarts from the newest page with every snapshot.
            d.marks_.clear_pages();
            if (outcome == sync::FirstOutcome::Applied) {
              d.turns_.observe(data, d.app_.clock().now_ms(), d.live_);
              icons::marks(d.app_).set(data.launchers);  // a snapshot brings the launcher list
            }
            return outcome;
          },
      .snapshot_landed = snapshot_landed,
      .updates =
          [](Desktop& d, std::span<const json::Value> batch, ui::Context<Desktop>& cx) {
            auto& data = d.connection_.data();
            d.turns_.before(data);
            auto out = sync::apply_batch(data, batch);
            if (out.snapshot_seen) {
              // Paging restarts from the newest page with every snapshot.
              d.marks_.clear_pages();
              icons::marks(d.app_).set(data.launchers);
            }
            if (out.changed) {
              if (out.projects_before) d.selecting(cx).forget_gone_projects(*out.projects_before);
              d.marks_.read_marks().apply(data.sessions);
              d.turns_.observe(data, d.app_.clock().now_ms(), d.live_);
              d.right_panel_.update([](files::RightPanelView& r, auto& rcx) { r.nudge(rcx); });
              d.selection_.refresh_record(data.sessions);
            }
            if (out.snapshot_seen && data.synced) {
              snapshot_landed(d, cx);
              return out;
            }
            if (data.synced) d.apply_navigation(cx);
            return out;
          },
      .navigate =
          [](Desktop& d, protocol::Navigation navigation, ui::Context<Desktop>& cx) {
            // An incomplete request is ignored, never acted on.
            if (navigation::complete(navigation)) d.navigation_arrived(std::move(navigation), cx);
          },
      .navigation_lost =
          [](Desktop& d, std::uint64_t generation, ui::Context<Desktop>& cx) {
            d.notification_flow_.reload_pending(navigation_host(), d, generation, cx);
          },
      .pairing =
          [](Desktop& d, const protocol::RemotePairingRequest& request, std::uint64_t generation,
             ui::Context<Desktop>& cx) {
            // A phone asks to connect: the user's answer goes to the service once.
            if (d.connection_.current(generation))
              activity::PhoneRequests::arrived(request, phone_host(), cx);
          },
      .phones_changed = [](Desktop& d,
                           ui::Context<Desktop>&) { d.settings_scene_.phones_changed(); },
      .notice =
          [](Desktop& d, std::uint64_t generation, std::string_view method,
             const json::Value& params, ui::Context<Desktop>& cx) {
            d.activity_.notice_event(d, generation, method, params, cx);
          }};
  return host;
}

const catalogue::Catalogue::Host<Desktop>& Hosts::catalogue_host() {
  static const catalogue::Catalogue::Host<Desktop> host{
      .self = [](Desktop& d) -> catalogue::Catalogue& { return d.catalogue_; },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .current = [](const Desktop& d,
                    std::uint64_t generation) { return d.connection_.current(generation); },
      .status = [](Desktop& d) -> std::string& { return d.status_; },
      .take =
          [](Desktop& d, std::uint64_t generation, const catalogue::Loaded& loaded,
             ui::Context<Desktop>& cx) {
            const auto projects = navigation::project_folders(d.connection_.data().workspaces);
            catalogue::take(d.connection_.data(), loaded);
            d.selecting(cx).forget_gone_projects(projects);
            icons::marks(d.app_).set(d.connection_.data().launchers);
            // A record read while the window's own preference writes are
            // under way predates them (a font key pressed twice while the
            // catalogue was read would step back): the last write's reply
            // brings them.
            const auto& settings = loaded.settings;
            const bool writing = d.preferences_.sending() || !d.preferences_.waiting().empty();
            if (!writing &&
                d.settings_scene_.accept(generation, settings.settings, settings.revision))
              settings_host().apply(d, settings.settings, cx);
          }};
  return host;
}

}  // namespace tarv::app
