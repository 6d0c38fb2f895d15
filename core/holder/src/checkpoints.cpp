#include "tarv/holder/checkpoints.hpp"

#include "tarv/holder/files.hpp"

namespace tarv::holder {

std::optional<CheckpointSchedule::Clock::time_point> CheckpointSchedule::run(
    State& st, const Spec& spec, std::uint32_t pid, Clock::time_point now) {
  if (st.exited || !st.checkpoint_pending) {
    changed_since_.reset();
    return std::nullopt;
  }
  if (!changed_since_) changed_since_ = now;
  const auto due = *changed_since_ + interval_;
  if (now < due) return due;
  auto snap = st.terminal.snapshot();
  if (!snap) {
    changed_since_ = now;
    return now + interval_;
  }
  st.checkpoint_pending = false;
  changed_since_.reset();
  if (!write_checkpoint(spec, st.welcome(spec, pid, *snap), *snap)) {
    st.checkpoint_pending = true;
    changed_since_ = now;
    return now + interval_;
  }
  return std::nullopt;
}

}  // namespace tarv::holder
