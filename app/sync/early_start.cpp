/*
 * Connects and then starts the sync on one spawned thread, handing both results over through a
 * mutex-guarded State. The run function publishes in two steps, so the client can be taken while
 * the sync is still under way. The take functions block until their step has ended, while
 * connected and sync_ended let a caller check first.
 */
#include "sync/early_start.hpp"

#include <system_error>
#include <utility>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::app::sync {

std::shared_ptr<EarlyStart> EarlyStart::begin(std::filesystem::path executable,
                                              std::filesystem::path data_dir,
                                              runtime::ThreadSpawner& spawner) {
  auto early = std::make_shared<EarlyStart>();
  // The thread keeps the state, not the start: a window that is gone before
  // the connect ends leaves the thread to finish on its own.
  try {
    spawner.spawn([state = early->state_, executable = std::move(executable),
                   data_dir = std::move(data_dir)] { run(*state, executable, data_dir); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return early;
}

std::shared_ptr<EarlyStart> EarlyStart::begin(std::filesystem::path executable,
                                              std::filesystem::path data_dir) {
  runtime::ThreadSpawner spawner;
  return begin(std::move(executable), std::move(data_dir), spawner);
}

void EarlyStart::run(State& state, const std::filesystem::path& executable,
                     const std::filesystem::path& data_dir) {
  auto connected = client::CoreClient::connect(executable, data_dir);
  protocol::key_probe::stamp("start.connected");
  // Keeps its own reference: once connect_ended is set, take_client may empty the state while the
  // sync start still needs the client.
  std::shared_ptr<client::CoreClient> client = connected ? *connected : nullptr;
  {
    std::lock_guard lock(state.mutex);
    state.client = std::move(connected);
    state.connect_ended = true;
  }
  state.changed.notify_all();
  // Stays empty when the connect failed or the client is not Ready. sync_ended is set all the
  // same, or take_sync would wait forever.
  std::optional<client::Result<SyncStart>> sync;
  std::uint64_t generation = 0;
  if (client) {
    generation = client->generation();
    if (client->connection_state() == client::ConnectionState::Ready) sync = start_sync(*client);
  }
  protocol::key_probe::stamp("start.synced");
  {
    std::lock_guard lock(state.mutex);
    state.generation = generation;
    state.sync = std::move(sync);
    state.sync_ended = true;
  }
  state.changed.notify_all();
}

bool EarlyStart::connected() const {
  std::lock_guard lock(state_->mutex);
  return state_->connect_ended;
}

std::optional<client::Result<std::shared_ptr<client::CoreClient>>> EarlyStart::take_client() {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->connect_ended; });
  // The exchange empties the optional; a plain move would leave it engaged, and a second take
  // would return a moved-from result.
  return std::exchange(state_->client, std::nullopt);
}

bool EarlyStart::sync_ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->sync_ended;
}

std::optional<client::Result<SyncStart>> EarlyStart::take_sync(std::uint64_t generation) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->sync_ended; });
  // A sync made on generation 1 and asked for with 2 gives none, and the flow then calls
  // start_sync itself.
  if (state_->generation != generation) return std::nullopt;
  return std::exchange(state_->sync, std::nullopt);
}

}  // namespace tarv::app::sync
