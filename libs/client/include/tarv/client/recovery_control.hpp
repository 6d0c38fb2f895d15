#pragma once
// The recovery gate: which series of connection attempts may still connect.
//
// Every scheduled supervisor, block, close and explicit reconnection takes a
// new epoch; an attempt carries the epoch that authorised it and gives up as
// soon as that epoch is no longer current, so a newer decision always wins
// over an older one without anyone waiting for a back-off to elapse.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tarv::client {

struct RecoveryState {
  std::uint64_t epoch = 0;
  bool running = false;  // a supervisor works for the current epoch
  bool closed = false;   // final
  bool blocked = false;  // until the next explicit reconnection
};

class RecoveryControl {
 public:
  bool current(std::uint64_t epoch) const;
  void finish(std::uint64_t epoch);
  void block();
  void close();

  // A new supervisor's epoch, or none when the gate is closed, blocked or a
  // supervisor already runs.
  std::optional<std::uint64_t> schedule();
  // An explicit reconnection's epoch (lifting a block, superseding any
  // supervisor), or none when the gate is closed.
  std::optional<std::uint64_t> take_manual();

  // Waits `delay` or until `epoch` stops being current; returns whether it
  // is still current.
  bool wait(std::uint64_t epoch, std::chrono::milliseconds delay);

  RecoveryState snapshot() const;

 private:
  bool current_locked(std::uint64_t epoch) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  RecoveryState state_;
};

}  // namespace tarv::client
