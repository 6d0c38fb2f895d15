/*
 * Uses the client's generation number to decide which events and sync starts still count.
 * take_ready takes up a generation once and clears what the previous one left; begin_sync then
 * lets one sync start run per generation until it ends or the streams are dropped.
 */
#include "sync/connection.hpp"

namespace tarv::app::sync {

using client::ConnectionState;

std::optional<ConnectionState> Connection::state() const {
  if (!client_) return std::nullopt;
  return client_->connection_state();
}

bool Connection::current(std::uint64_t generation) const {
  return client_ && client_->generation() == generation &&
         client_->connection_state() == ConnectionState::Ready;
}

bool Connection::stale(const client::ConnectionEvent& event) const {
  if (!client_ || event.generation != client_->generation()) return true;
  return event.state != ConnectionState::Ready && ready_ == event.generation &&
         client_->connection_state() == ConnectionState::Ready;
}

Connection::Ready Connection::take_ready(std::uint64_t generation) {
  if (ready_ == generation) return Ready::Already;
  // Read before `ready_` is overwritten, or a first connection would look like a reconnection.
  const auto again = ready_.has_value();
  ready_ = generation;
  data_.revision.reset();
  data_.synced = false;
  data_.folder_session_counts = {};
  resync_policy_.clear();
  drop_streams();
  return again ? Ready::Again : Ready::First;
}

void Connection::lost() {
  data_.synced = false;
  drop_streams();
}

std::optional<std::uint64_t> Connection::begin_sync() {
  if (!client_ || client_->connection_state() != ConnectionState::Ready) return std::nullopt;
  const auto generation = client_->generation();
  if (syncing_ == generation) return std::nullopt;
  syncing_ = generation;
  data_.synced = false;
  stream_task_.reset();
  return generation;
}

void Connection::drop_streams() {
  stream_task_.reset();
  sync_task_.reset();
  resync_task_.reset();
  // Without this, begin_sync would keep refusing a new start on the same generation.
  syncing_.reset();
}

void Connection::quiet() {
  connect_task_.reset();
  watch_.reset();
  stream_task_.reset();
  sync_task_.reset();
  resync_task_.reset();
}

void Connection::stop() {
  // The listening tasks are dropped first, so they are not left waiting on a closed client.
  quiet();
  if (client_) client_->close();
}

}  // namespace tarv::app::sync
