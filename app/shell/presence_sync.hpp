#pragma once
// The presence reports of a window: whether it is active, the user's idle
// time, the session on view and the colour scheme, sent at every change
// and repeated every 25 seconds while the window is active. It owns what
// was last reported, the outbox that lets one report leave at a time and
// the two tasks (the heartbeat and the sender); the window gives it the
// client it holds now and where in the window it lives.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/background.hpp"
#include "shell/idle_time.hpp"
#include "shell/presence.hpp"
#include "shell/presence_outbox.hpp"
#include "shell/theme.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::presence {

class PresenceSync {
 public:
  // What the window lends the sync: the sync inside it, and its client now
  // (none while it has none).
  template <class W>
  struct Host {
    std::function<PresenceSync&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
  };

  const std::optional<Reported>& last() const { return last_; }
  bool last_active() const { return last_ && last_->active; }

  // Tells the service whether the user is here: at once on a change, and
  // by the heartbeat while the window is active.
  template <class W>
  void sync(bool active, std::optional<std::string> viewing, const Host<W>& host, W& w,
            ui::Context<W>& cx);

 private:
  static std::uint8_t current_scheme(ui::App& app) {
    auto* display = app.try_global<theme::Display>();
    return display ? display->scheme : 1;
  }
  static bool ready(const std::shared_ptr<client::CoreClient>& client) {
    return client && client->connection_state() == client::ConnectionState::Ready;
  }
  static protocol::DesktopPresenceParams params_of(const Report& r) {
    protocol::DesktopPresenceParams params;
    params.active = r.active;
    params.viewing_session = r.viewing_session;
    params.theme = std::string(theme_name(r.scheme));
    return params;
  }
  // One report at a time; its answer (or failure) is not shown or
  // retried, it only lets the next one go. One task sends them all, in
  // order.
  template <class W>
  void send(Report report, const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  std::optional<runtime::Receiver<bool>> start(const Report& report, const Host<W>& host, W& w,
                                               ui::Context<W>& cx);

  std::optional<Reported> last_;
  Outbox outbox_;
  ui::Task<> send_task_;
  ui::Task<> heartbeat_;
};

template <class W>
void PresenceSync::sync(bool active, std::optional<std::string> viewing, const Host<W>& host, W& w,
                        ui::Context<W>& cx) {
  if (!ready(host.client(w))) {
    last_.reset();
    heartbeat_.reset();
    outbox_.reset();
    send_task_.reset();
    return;
  }
  const auto scheme = current_scheme(cx.app());
  const double now = cx.app().clock().now_ms();
  if (decide(last_, active, viewing, scheme, now) == Sync::Report) {
    last_ = Reported{viewing, active, scheme, now};
    send({active, std::move(viewing), scheme}, host, w, cx);
  }
  if (!active) {
    heartbeat_.reset();
    return;
  }
  if (heartbeat_.valid()) return;  // a heartbeat runs (or ended by itself)
  heartbeat_ = cx.spawn([host](ui::WeakEntity<W> weak) -> ui::Task<> {
    for (;;) {
      auto entity = weak.upgrade();
      if (!entity) co_return;
      auto& executor =
          entity->update([](W&, ui::Context<W>& wcx) -> ui::Executor& { return wcx.executor(); });
      entity.reset();
      co_await executor.sleep(ui::Millis(static_cast<long>(heartbeat_ms)));
      bool go_on = false;
      weak.update([&](W& w, ui::Context<W>& wcx) {
        auto& me = host.self(w);
        auto beat = heartbeat(me.last_, ready(host.client(w)), current_scheme(wcx.app()),
                              wcx.app().clock().now_ms());
        if (!beat.report) return;  // a stop clears the slot once this task has ended
        me.send({true, beat.report->viewing_session, beat.report->scheme}, host, w, wcx);
        go_on = true;
      });
      if (!go_on) co_return;
    }
  });
}

template <class W>
void PresenceSync::send(Report report, const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto now = outbox_.offer(std::move(report));
  if (!now) return;
  auto rx = start(*now, host, w, cx);
  if (!rx) return;
  send_task_ = cx.spawn([rx = std::move(*rx), host](ui::WeakEntity<W> weak) mutable -> ui::Task<> {
    for (;;) {
      (void)co_await rx.recv();
      std::optional<runtime::Receiver<bool>> next_rx;
      weak.update([&](W& w, ui::Context<W>& wcx) {
        auto& me = host.self(w);
        auto next = me.outbox_.sent();
        if (next && me.outbox_.offer(*next)) next_rx = me.start(*next, host, w, wcx);
      });
      if (!next_rx) co_return;
      rx = std::move(*next_rx);
    }
  });
}

template <class W>
std::optional<runtime::Receiver<bool>> PresenceSync::start(const Report& report,
                                                           const Host<W>& host, W& w,
                                                           ui::Context<W>& cx) {
  std::optional<runtime::Receiver<bool>> out;
  if (std::shared_ptr<client::CoreClient> client = host.client(w)) {
    auto rx = runtime::background(cx.executor(), [client, params = params_of(report)]() mutable {
      params.idle_secs = platform::idle_seconds();
      return client->call<client::DesktopPresence>(params).has_value();
    });
    if (rx) out.emplace(std::move(*rx));
  }
  if (!out) outbox_.reset();
  return out;
}

}  // namespace tarv::app::presence
