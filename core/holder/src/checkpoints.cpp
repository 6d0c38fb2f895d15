#include "tarv/holder/checkpoints.hpp"

#include <malloc.h>

#include "tarv/holder/files.hpp"
#include "tarv/holder/stack_release.hpp"

namespace tarv::holder {

namespace {

// Writes the checkpoint of the screen now; false when it could not.
bool write_now(State& st, const Spec& spec, std::uint32_t pid) {
  auto snap = st.terminal.snapshot();
  if (!snap) return false;
  return write_checkpoint(spec, st.welcome(spec, pid, *snap), *snap).has_value();
}

}  // namespace

std::optional<CheckpointSchedule::Clock::time_point> CheckpointSchedule::run(
    State& st, const Spec& spec, std::uint32_t pid, Clock::time_point now) {
  if (st.exited || !st.checkpoint_pending) {
    changed_since_.reset();
    return std::nullopt;
  }
  if (!changed_since_) changed_since_ = now;
  const auto due = *changed_since_ + interval_;
  if (now < due) return due;
  st.checkpoint_pending = false;
  changed_since_.reset();
  if (!write_now(st, spec, pid)) {
    st.checkpoint_pending = true;
    changed_since_ = now;
    return now + interval_;
  }
  // A burst of output leaves most of the heap free but kept: the engine's
  // pages of a long history come and go, and the allocator returns only
  // the top of the heap by itself. Once per checkpoint (at most one an
  // interval), with the snapshot's copy gone too, what is free goes back:
  // a holder that printed a lot costs its history, not its busiest moment.
  // The stack the snapshot went down into goes back with it, and so does
  // the page the engine keeps written for its next page of output.
  st.terminal.give_back_spare_pages();
  ::malloc_trim(0);
  release_stack_below_caller();
  return std::nullopt;
}

}  // namespace tarv::holder
