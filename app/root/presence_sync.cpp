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

protocol::DesktopPresenceParams params_of(const presence::Report& r) {
  protocol::DesktopPresenceParams params;
  params.active = r.active;
  params.viewing_session = r.viewing_session;
  params.theme = std::string(presence::theme_name(r.scheme));
  return params;
}

}  // namespace

void Desktop::sync_desktop_presence(bool active, std::optional<std::string> viewing,
                                    ui::Context<Desktop>& cx) {
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    last_presence_.reset();
    presence_task_.reset();
    presence_outbox_.reset();
    presence_send_.reset();
    return;
  }
  const auto scheme = current_scheme(app_);
  const double now = app_.clock().now_ms();
  auto decision = presence::decide(last_presence_, active, viewing, scheme, now);
  if (decision == presence::Sync::Report) {
    last_presence_ = presence::Reported{viewing, active, scheme, now};
    send_report({active, std::move(viewing), scheme}, cx);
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
            d.connection_.client() &&
                d.connection_.client()->connection_state() == client::ConnectionState::Ready,
            current_scheme(d.app_), d.app_.clock().now_ms());
        if (!beat.report) return;  // a stop clears the slot once this task has ended
        d.send_report({true, beat.report->viewing_session, beat.report->scheme}, cx);
        go_on = true;
      });
      if (!go_on) co_return;
    }
  });
}

// One report at a time; its answer (or failure) is not shown or retried,
// it only lets the next one go. One task sends them all, in order.
void Desktop::send_report(presence::Report report, ui::Context<Desktop>& cx) {
  auto now = presence_outbox_.offer(std::move(report));
  if (!now) return;
  auto rx = start_report(*now, cx);
  if (!rx) return;
  presence_send_ =
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        for (;;) {
          (void)co_await rx.recv();
          std::optional<runtime::Receiver<bool>> next_rx;
          self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
            auto next = d.presence_outbox_.sent();
            if (next && d.presence_outbox_.offer(*next)) next_rx = d.start_report(*next, cx);
          });
          if (!next_rx) co_return;
          rx = std::move(*next_rx);
        }
      });
}

std::optional<runtime::Receiver<bool>> Desktop::start_report(const presence::Report& report,
                                                             ui::Context<Desktop>& cx) {
  std::optional<runtime::Receiver<bool>> out;
  if (connection_.client()) {
    auto rx = runtime::background(
        cx.executor(), [client = connection_.client(), params = params_of(report)]() mutable {
          params.idle_secs = platform::idle_seconds();
          return client->call<client::DesktopPresence>(params).has_value();
        });
    if (rx) out.emplace(std::move(*rx));
  }
  if (!out) presence_outbox_.reset();
  return out;
}

}  // namespace tarv::app
