#pragma once
// When the holder writes its checkpoint: one interval after the first
// change since the last one, never while nothing changed (an idle holder
// has nothing to wake for), and again one interval later when writing
// failed. A written checkpoint also hands the heap freed since back to
// the system.

#include <chrono>
#include <cstdint>
#include <optional>

#include "tarv/holder/records.hpp"
#include "tarv/holder/state.hpp"

namespace tarv::holder {

class CheckpointSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CheckpointSchedule(std::chrono::milliseconds interval) : interval_(interval) {}

  // Writes the checkpoint when it is due; says when the next one falls
  // due (none: nothing changed, nothing to wake for).
  std::optional<Clock::time_point> run(State& state, const Spec& spec, std::uint32_t pid,
                                       Clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> changed_since_;
};

}  // namespace tarv::holder
