// The presence reports of the window: whether it is active, the user's
// idle time, the session on view and the colour scheme, sent at every
// change and repeated every 25 seconds while the window is active.

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "shell/idle_time.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {
namespace {

std::uint8_t current_scheme(ui::App& app) {
  auto* display = app.try_global<theme::Display>();
  return display ? display->scheme : 1;
}

// The result is not awaited: a failed report is not shown or retried.
void send_report(ui::Executor& executor, std::shared_ptr<client::CoreClient> client, bool active,
                 std::optional<std::string> viewing, std::uint8_t scheme) {
  (void)runtime::background(
      executor, [client = std::move(client), active, viewing = std::move(viewing), scheme] {
        protocol::DesktopPresenceParams params;
        params.active = active;
        params.idle_secs = platform::idle_seconds();
        params.viewing_session = viewing;
        params.theme = std::string(presence::theme_name(scheme));
        return client->call<client::DesktopPresence>(params).has_value();
      });
}

}  // namespace

void Desktop::sync_desktop_presence(bool active, std::optional<std::string> viewing,
                                    ui::Context<Desktop>& cx) {
  if (!client_ || client_->connection_state() != client::ConnectionState::Ready) {
    last_presence_.reset();
    presence_task_.reset();
    return;
  }
  const auto scheme = current_scheme(app_);
  const double now = app_.clock().now_ms();
  auto decision = presence::decide(last_presence_, active, viewing, scheme, now);
  if (decision == presence::Sync::Report) {
    last_presence_ = presence::Reported{viewing, active, scheme, now};
    send_report(cx.executor(), client_, active, std::move(viewing), scheme);
  }
  if (!active) {
    presence_task_.reset();
    return;
  }
  if (presence_task_.valid()) return;  // a heartbeat runs (or ended by itself)
  presence_task_ = cx.spawn([](ui::WeakEntity<Desktop> self) -> ui::Task<> {
    for (;;) {
      auto entity = self.upgrade();
      if (!entity) co_return;
      auto& executor = entity->update(
          [](Desktop&, ui::Context<Desktop>& cx) -> ui::Executor& { return cx.executor(); });
      entity.reset();
      co_await executor.sleep(ui::Millis(static_cast<long>(presence::heartbeat_ms)));
      bool go_on = false;
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        auto beat = presence::heartbeat(
            d.last_presence_,
            d.client_ && d.client_->connection_state() == client::ConnectionState::Ready,
            current_scheme(d.app_), d.app_.clock().now_ms());
        if (!beat.report) return;  // a stop clears the slot once this task has ended
        send_report(cx.executor(), d.client_, true, beat.report->viewing_session,
                    beat.report->scheme);
        go_on = true;
      });
      if (!go_on) co_return;
    }
  });
}

}  // namespace tarv::app
