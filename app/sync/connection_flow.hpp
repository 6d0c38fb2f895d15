#pragma once
// How the window comes to and keeps its connection: connecting (or
// reconnecting the client it holds), listening to the client's state,
// taking a generation up as ready, the sync start (subscribed before the
// snapshot is asked for, so no change after it is missed), the first
// snapshot's outcome, the notification stream routed by method, and the
// resync of a broken stream after a short pause. Its state is
// sync::Connection's; the window lends the connection, the operation
// pipeline (a connect is in flight like an operation), the status line and
// what each of the window's parts does when the list or the connection
// changes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "operations/pipeline.hpp"
#include "shell/background.hpp"
#include "shell/forward.hpp"
#include "shell/perf.hpp"
#include "sync/connection.hpp"
#include "sync/session_sync.hpp"
#include "sync/sync_start.hpp"
#include "tarv/client/connect_failure_texts.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::sync {

inline constexpr std::string_view connecting_text = "正在连接后台…";
inline constexpr std::string_view subscription_lost_text = "连接状态订阅已中断；请重新连接";
inline constexpr std::string_view resync_failed_prefix = "会话重新同步失败：";

// The notifications the window subscribes to, in this order.
const std::vector<std::string>& watched_methods();
// A notification's method (empty when it has none) and its parameters.
std::string method_of(const json::Value& message);
json::Value params_of(const json::Value& message);
// Whether a "session.changed" carries a whole list.
bool is_snapshot(const json::Value& params);

// The path of the service executable beside the running desktop.
std::expected<std::filesystem::path, std::string> core_executable();

struct ConnectionFlow {
  template <class W>
  struct Host {
    std::function<Connection&(W&)> connection;
    std::function<OperationPipeline&(W&)> pipeline;
    // The status line, read and replaced as a plain text.
    std::function<std::string&(W&)> status;
    // The service's data folder, and the executable to start it with when
    // not the one beside the desktop.
    std::function<std::filesystem::path(W&)> data_dir;
    std::function<std::optional<std::filesystem::path>(W&)> core_path;
    // The connection went down; the list stays, unsynced.
    std::function<void(W&)> lost;
    // A generation taken up as ready (first, or again after a
    // reconnection): what the window holds per connection starts over,
    // and it asks for the list (`refresh`).
    std::function<void(W&, Connection::Ready, ui::Context<W>&)> ready;
    // A sync start was answered: the status line is free of the
    // connection's own texts, and the navigation the service kept while
    // no window listened, if any, is taken.
    std::function<void(W&, std::optional<protocol::Navigation>, ui::Context<W>&)> sync_began;
    // The first snapshot applied to the list, with what the window's
    // parts follow of it; then what the window selects once it landed.
    std::function<FirstOutcome(W&, const json::Value&, ui::Context<W>&)> first_snapshot;
    std::function<void(W&, ui::Context<W>&)> snapshot_landed;
    // A batch of deltas of the current connection.
    std::function<BatchOutcome(W&, std::span<const json::Value>, ui::Context<W>&)> updates;
    // The service's other notifications of the current connection.
    std::function<void(W&, protocol::Navigation, ui::Context<W>&)> navigate;
    std::function<void(W&, std::uint64_t, ui::Context<W>&)> navigation_lost;
    std::function<void(W&, const protocol::RemotePairingRequest&, std::uint64_t, ui::Context<W>&)>
        pairing;
    std::function<void(W&, ui::Context<W>&)> phones_changed;
    std::function<void(W&, std::uint64_t, std::string_view, const json::Value&, ui::Context<W>&)>
        notice;
  };

  // The host is the window's static table: the tasks keep a pointer to it.
  template <class W>
  static void connect(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void ready(const Host<W>& host, W& w, std::uint64_t generation, ui::Context<W>& cx);
  // A sync start for the current generation unless one is under way.
  template <class W>
  static void refresh(const Host<W>& host, W& w, ui::Context<W>& cx);

 private:
  template <class W>
  static void connected(const Host<W>& host, W& w,
                        client::Result<std::shared_ptr<client::CoreClient>> result,
                        ui::Context<W>& cx);
  template <class W>
  static void watch(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void event(const Host<W>& host, W& w, const client::ConnectionEvent& event,
                    ui::Context<W>& cx);
  template <class W>
  static void started(const Host<W>& host, W& w, std::uint64_t generation,
                      client::Result<SyncStart> result, ui::Context<W>& cx);
  template <class W>
  static void first_snapshot(const Host<W>& host, W& w, const json::Value& reply,
                             ui::Context<W>& cx);
  template <class W>
  static void updates(const Host<W>& host, W& w, std::uint64_t generation,
                      std::vector<json::Value> batch, ui::Context<W>& cx);
  template <class W>
  static void route(const Host<W>& host, const ui::WeakEntity<W>& self, std::uint64_t generation,
                    const json::Value& message);
  template <class W>
  static void stream_ended(const Host<W>& host, W& w, std::uint64_t generation, ui::Context<W>& cx);
  template <class W>
  static void schedule_resync(const Host<W>& host, W& w, ui::Context<W>& cx);
};

template <class W>
void ConnectionFlow::connect(const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& pipeline = host.pipeline(w);
  if (pipeline.busy()) return;
  auto guard = pipeline.hold();
  auto& connection = host.connection(w);
  connection.data().synced = false;
  host.status(w) = std::string(connecting_text);
  cx.notify();
  auto client = connection.client();
  auto early = client ? nullptr : connection.take_early_connect();
  if (early && early->connected()) {
    // Begun before the window opened and ended already: taken now, so the
    // window's first frame shows what it brings.
    guard.release();
    auto taken = early->take_client();
    connected(host, w, taken ? std::move(*taken) : client::fail("connect_response_channel_closed"),
              cx);
    return;
  }
  auto rx = runtime::background(
      cx.executor(),
      [client, early, data_dir = host.data_dir(w),
       core_path = host.core_path(w)]() -> client::Result<std::shared_ptr<client::CoreClient>> {
        if (early)
          if (auto taken = early->take_client()) return std::move(*taken);
        if (client) {
          auto r = client->reconnect();
          if (!r) return std::unexpected(r.error());
          return client;
        }
        auto exe = core_path ? std::expected<std::filesystem::path, std::string>(*core_path)
                             : core_executable();
        if (!exe) return client::fail(exe.error());
        return client::CoreClient::connect(*exe, data_dir);
      });
  if (!rx) {
    connected(host, w, client::fail(rx.error()), cx);
    return;
  }
  const auto* h = &host;
  connection.connecting(cx.spawn([rx = std::move(*rx), guard = std::move(guard),
                                  h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    guard.release();
    if (!result) result = client::fail("connect_response_channel_closed");
    self.update([&](W& w, ui::Context<W>& cx) { connected(*h, w, std::move(*result), cx); });
  }));
}

template <class W>
void ConnectionFlow::connected(const Host<W>& host, W& w,
                               client::Result<std::shared_ptr<client::CoreClient>> result,
                               ui::Context<W>& cx) {
  host.pipeline(w).arrived();
  if (!result) {
    host.status(w) = client::connect_failure_text(result.error(), host.data_dir(w));
    cx.notify();
    return;
  }
  auto& connection = host.connection(w);
  auto generation = (*result)->generation();
  connection.adopt(std::move(*result));
  if (!connection.watching()) watch(host, w, cx);
  if (connection.client()->generation() == generation &&
      connection.client()->connection_state() == client::ConnectionState::Ready)
    ready(host, w, generation, cx);
  cx.notify();
}

template <class W>
void ConnectionFlow::watch(const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  auto events = runtime::forward(cx.executor(), connection.client()->subscribe_connection());
  if (!events) {
    host.status(w) = std::string(subscription_lost_text);
    return;
  }
  const auto* h = &host;
  connection.watch(
      cx.spawn([events = std::move(*events), h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        for (;;) {
          auto next = co_await events.recv();
          if (!next) {
            self.update([h](W& w, ui::Context<W>& cx) {
              h->connection(w).data().synced = false;
              h->status(w) = std::string(subscription_lost_text);
              cx.notify();
            });
            co_return;
          }
          if (!self.update([&](W& w, ui::Context<W>& cx) { event(*h, w, *next, cx); })) co_return;
        }
      }));
}

template <class W>
void ConnectionFlow::event(const Host<W>& host, W& w, const client::ConnectionEvent& event,
                           ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  if (connection.stale(event)) return;
  if (event.state == client::ConnectionState::Ready) {
    ready(host, w, event.generation, cx);
  } else {
    json::Object o;
    o.set("state", json::Value(client::debug_name(event.state)));
    o.set("reason", event.reason ? json::Value(*event.reason) : json::Value(nullptr));
    perf::log("disconnected", json::Value(std::move(o)));
    connection.lost();
    host.lost(w);
    host.status(w) =
        client::recovery_status_text(event.state, connection.client()->failure_explanation());
  }
  cx.notify();
}

template <class W>
void ConnectionFlow::ready(const Host<W>& host, W& w, std::uint64_t generation,
                           ui::Context<W>& cx) {
  const auto taken = host.connection(w).take_ready(generation);
  if (taken == Connection::Ready::Already) return;
  host.ready(w, taken, cx);
}

template <class W>
void ConnectionFlow::refresh(const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  const auto began = connection.begin_sync();
  if (!began) return;
  const auto generation = *began;
  host.status(w) = std::string(syncing_text);
  cx.notify();
  auto client = connection.client();
  auto early = connection.take_early_sync();
  if (early && early->sync_ended()) {
    // The early start's sync on this very connection: its snapshot lands
    // before the window's next frame.
    if (auto taken = early->take_sync(generation)) {
      started(host, w, generation, std::move(*taken), cx);
      return;
    }
    early.reset();
  }
  auto rx = runtime::background(cx.executor(),
                                [client, early, generation]() -> client::Result<SyncStart> {
                                  if (early)
                                    if (auto taken = early->take_sync(generation))
                                      return std::move(*taken);
                                  return start_sync(*client);
                                });
  if (!rx) {
    connection.sync_over();
    host.status(w) = std::string(resync_failed_prefix) + rx.error();
    return;
  }
  const auto* h = &host;
  connection.syncing(
      cx.spawn([rx = std::move(*rx), generation, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        if (!result) result = client::fail("sync_response_channel_closed");
        self.update([&](W& w, ui::Context<W>& cx) {
          if (!h->connection(w).current(generation)) return;
          started(*h, w, generation, std::move(*result), cx);
        });
      }));
}

template <class W>
void ConnectionFlow::started(const Host<W>& host, W& w, std::uint64_t generation,
                             client::Result<SyncStart> result, ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  connection.sync_over();
  auto& status = host.status(w);
  if (!result) {
    status = std::string(resync_failed_prefix) + result.error().message();
    cx.notify();
    return;
  }
  if (status == syncing_text) status.clear();
  host.sync_began(w, std::move(result->pending), cx);
  first_snapshot(host, w, result->reply, cx);
  auto notifications = runtime::forward(cx.executor(), std::move(result->notifications));
  if (!notifications) {
    host.status(w) = std::string(resync_failed_prefix) + notifications.error();
    cx.notify();
    return;
  }
  const auto* h = &host;
  connection.streaming(cx.spawn([rx = std::move(*notifications), generation,
                                 h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    std::optional<json::Value> carried;
    for (;;) {
      std::optional<json::Value> message;
      if (carried) {
        message = std::move(carried);
        carried.reset();
      } else {
        message = co_await rx.recv();
      }
      if (!message) {
        self.update([&](W& w, ui::Context<W>& cx) { stream_ended(*h, w, generation, cx); });
        co_return;
      }
      if (method_of(*message) == "session.changed") {
        // The deltas queued meanwhile land in one step; a snapshot among
        // them makes the ones before it moot.
        std::vector<json::Value> batch{params_of(*message)};
        while (auto next = rx.try_recv()) {
          if (method_of(*next) != "session.changed") {
            carried = std::move(next);
            break;
          }
          auto params = params_of(*next);
          if (is_snapshot(params)) batch.clear();
          batch.push_back(std::move(params));
        }
        self.update(
            [&](W& w, ui::Context<W>& cx) { updates(*h, w, generation, std::move(batch), cx); });
      } else {
        route(*h, self, generation, *message);
      }
      if (!self.upgrade()) co_return;
    }
  }));
  cx.notify();
}

template <class W>
void ConnectionFlow::route(const Host<W>& host, const ui::WeakEntity<W>& self,
                           std::uint64_t generation, const json::Value& message) {
  const auto method = method_of(message);
  const auto* h = &host;
  auto current = [h, generation](W& w) { return h->connection(w).current(generation); };
  if (method == "desktop.navigate") {
    auto nav = json::from_value<protocol::Navigation>(params_of(message));
    if (nav)
      self.update([&](W& w, ui::Context<W>& cx) {
        if (current(w)) h->navigate(w, std::move(*nav), cx);
      });
  } else if (method == "desktop.resync") {
    // A navigation may have been lost meanwhile: read the pending one.
    self.update([&](W& w, ui::Context<W>& cx) { h->navigation_lost(w, generation, cx); });
  } else if (method == "remote.pairing_requested") {
    if (auto request = json::from_value<protocol::RemotePairingRequest>(params_of(message)))
      self.update([&](W& w, ui::Context<W>& cx) { h->pairing(w, *request, generation, cx); });
  } else if (method == "desktop.activate") {
    self.update([&](W& w, ui::Context<W>& cx) {
      if (current(w))
        for (auto* window : cx.app().windows()) window->activate();
    });
  } else if (method == "remote.changed") {
    self.update([&](W& w, ui::Context<W>& cx) {
      if (current(w)) h->phones_changed(w, cx);
    });
  } else if (method == "desktop.notice" || method == "desktop.notice_withdrawn") {
    self.update([&](W& w, ui::Context<W>& cx) {
      h->notice(w, generation, method, params_of(message), cx);
    });
  }
}

template <class W>
void ConnectionFlow::first_snapshot(const Host<W>& host, W& w, const json::Value& reply,
                                    ui::Context<W>& cx) {
  auto& status = host.status(w);
  switch (host.first_snapshot(w, reply, cx)) {
    case FirstOutcome::MissingRevision: status = std::string(missing_revision_text); break;
    case FirstOutcome::Undecodable: status = std::string(undecodable_text); break;
    case FirstOutcome::Stale:
      // The service answered with an older list than the one on screen:
      // say so and ask again instead of waiting silently unsynced.
      status = std::string(stale_first_snapshot_text);
      schedule_resync(host, w, cx);
      break;
    case FirstOutcome::Applied: host.snapshot_landed(w, cx); break;
  }
  cx.notify();
}

template <class W>
void ConnectionFlow::updates(const Host<W>& host, W& w, std::uint64_t generation,
                             std::vector<json::Value> batch, ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  if (!connection.current(generation)) return;
  const auto out = host.updates(w, batch, cx);
  if (out.undecodable) host.status(w) = std::string(undecodable_text);
  if (out.resync) {
    connection.sync_over();
    refresh(host, w, cx);
  }
  cx.notify();
}

template <class W>
void ConnectionFlow::stream_ended(const Host<W>& host, W& w, std::uint64_t generation,
                                  ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  if (!connection.current(generation)) return;
  connection.data().synced = false;
  schedule_resync(host, w, cx);
  cx.notify();
}

template <class W>
void ConnectionFlow::schedule_resync(const Host<W>& host, W& w, ui::Context<W>& cx) {
  auto& connection = host.connection(w);
  auto& status = host.status(w);
  if (!connection.allow_resync(cx.executor().clock().now_ms())) {
    status = std::string(interrupted_often_text);
    return;
  }
  if (status != stale_first_snapshot_text) status = std::string(interrupted_text);
  const auto generation = connection.client() ? connection.client()->generation() : 0;
  const auto* h = &host;
  connection.resyncing(cx.spawn([generation, h](ui::WeakEntity<W> self) -> ui::Task<> {
    auto entity = self.upgrade();
    if (!entity) co_return;
    auto& executor =
        entity->update([](W&, ui::Context<W>& cx) -> ui::Executor& { return cx.executor(); });
    entity.reset();
    co_await executor.sleep(ui::Millis(250));
    self.update([&](W& w, ui::Context<W>& cx) {
      auto& connection = h->connection(w);
      if (!connection.current(generation) || connection.data().synced) return;
      connection.sync_over();
      refresh(*h, w, cx);
    });
  }));
}

}  // namespace tarv::app::sync
