/*
 * Decides which recovery attempt may still act, using an epoch number kept under one mutex.
 * Scheduling, a manual retry, blocking and closing each raise the epoch, so a worker holding an
 * older number finds itself out of date. A worker passes the epoch it was given to the wait, the
 * check and the finish.
 */
#include "tarv/client/recovery_control.hpp"

namespace tarv::client {

bool RecoveryControl::current_locked(std::uint64_t epoch) const {
  return !state_.closed && !state_.blocked && state_.epoch == epoch;
}

bool RecoveryControl::current(std::uint64_t epoch) const {
  std::lock_guard lock(mutex_);
  return current_locked(epoch);
}

void RecoveryControl::finish(std::uint64_t epoch) {
  std::lock_guard lock(mutex_);
  // A late finish from a replaced attempt must not clear the flag of the one running now.
  if (state_.epoch == epoch) state_.running = false;
}

void RecoveryControl::block() {
  {
    std::lock_guard lock(mutex_);
    state_.blocked = true;
    state_.running = false;
    ++state_.epoch;
  }
  changed_.notify_all();
}

void RecoveryControl::close() {
  {
    std::lock_guard lock(mutex_);
    state_.closed = true;
    state_.running = false;
    ++state_.epoch;
  }
  changed_.notify_all();
}

std::optional<std::uint64_t> RecoveryControl::schedule() {
  std::lock_guard lock(mutex_);
  if (state_.closed || state_.blocked || state_.running) return std::nullopt;
  ++state_.epoch;
  state_.running = true;
  return state_.epoch;
}

std::optional<std::uint64_t> RecoveryControl::take_manual() {
  std::optional<std::uint64_t> epoch;
  {
    std::lock_guard lock(mutex_);
    // A manual retry lifts a block but not a close.
    if (state_.closed) return std::nullopt;
    ++state_.epoch;
    state_.running = false;
    state_.blocked = false;
    epoch = state_.epoch;
  }
  changed_.notify_all();
  return epoch;
}

bool RecoveryControl::wait(std::uint64_t epoch, std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The predicate ends the wait early once the epoch is replaced, and ignores spurious wakeups.
  changed_.wait_for(lock, delay, [&] { return !current_locked(epoch); });
  return current_locked(epoch);
}

RecoveryState RecoveryControl::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace tarv::client
