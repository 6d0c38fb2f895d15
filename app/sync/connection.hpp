#pragma once
// The window's one connection to the service and the session list synced
// over it. It holds the client, which connection generation was taken up
// as ready and which one a sync start is under way for, the synced list,
// the automatic resync budget, and the tasks that listen on the
// connection. Whatever a background answer carries applies only while the
// generation it was asked on is still current and ready; a new generation
// starts from nothing of the previous one's streams.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "sync/early_start.hpp"
#include "sync/session_sync.hpp"
#include "tarv/client/connection_event.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::app::sync {

class Connection {
 public:
  Connection() = default;
  Connection(Connection&&) = default;
  Connection& operator=(Connection&&) = default;
  ~Connection() { stop(); }

  const std::shared_ptr<client::CoreClient>& client() const { return client_; }
  std::optional<client::ConnectionState> state() const;
  // The generation is the client's current one and it is ready.
  bool current(std::uint64_t generation) const;
  // The client a connect (or a reconnect of the same client) returned.
  void adopt(std::shared_ptr<client::CoreClient> client) { client_ = std::move(client); }

  // The connection and first sync start begun before the window opened,
  // for the first connect and the first sync start to take.
  void begin_early(std::shared_ptr<EarlyStart> early) { early_ = std::move(early); }
  // The early start for the first connect, once; none after that.
  std::shared_ptr<EarlyStart> take_early_connect() {
    return std::exchange(early_client_taken_, true) ? nullptr : early_;
  }
  // The early start for the first sync start, once.
  std::shared_ptr<EarlyStart> take_early_sync() {
    early_client_taken_ = true;
    return std::exchange(early_, nullptr);
  }

  // The connect (or reconnect) under way.
  void connecting(ui::Task<> task) { connect_task_ = std::move(task); }
  // The listener on the client's connection events; one at a time.
  bool watching() const { return watch_.valid() && !watch_.done(); }
  void watch(ui::Task<> task) { watch_ = std::move(task); }
  // An event of another generation, or one saying "not ready" read after
  // this very generation was already taken up as ready (a restart takes a
  // connection up as soon as its reconnect returns): history to ignore.
  bool stale(const client::ConnectionEvent& event) const;

  // Takes a generation up as ready: nothing of the previous connection's
  // streams, sync start or resync budget carries over.
  enum class Ready {
    Already,  // this generation was taken up before
    First,
    Again,  // a reconnection
  };
  Ready take_ready(std::uint64_t generation);
  std::optional<std::uint64_t> ready() const { return ready_; }
  // The connection went down: the list stays as it was, unsynced.
  void lost();

  // A sync start for the current generation, unless the client is not
  // ready or one is already under way for it; the list is unsynced until
  // its first snapshot lands.
  std::optional<std::uint64_t> begin_sync();
  // The sync start ended (or is abandoned): the next one may begin.
  void sync_over() { syncing_.reset(); }
  void syncing(ui::Task<> task) { sync_task_ = std::move(task); }
  // The notification stream of a started sync, and a resync waiting out
  // its pause.
  void streaming(ui::Task<> task) { stream_task_ = std::move(task); }
  void resyncing(ui::Task<> task) { resync_task_ = std::move(task); }
  // Records a broken stream at `now_ms`; false once the budget is spent.
  bool allow_resync(double now_ms) { return resync_policy_.allow(now_ms); }

  SessionData& data() { return data_; }
  const SessionData& data() const { return data_; }

  // Teardown: the listeners stop (`quiet`), then the client closes. The
  // service and its sessions keep running.
  void quiet();
  void stop();

 private:
  void drop_streams();

  std::shared_ptr<client::CoreClient> client_;
  std::shared_ptr<EarlyStart> early_;
  bool early_client_taken_ = false;
  std::optional<std::uint64_t> ready_;
  std::optional<std::uint64_t> syncing_;
  SessionData data_;
  ResyncPolicy resync_policy_;
  ui::Task<> connect_task_;
  ui::Task<> watch_;
  ui::Task<> sync_task_;
  ui::Task<> stream_task_;
  ui::Task<> resync_task_;
};

}  // namespace tarv::app::sync
