#include "terminal/repaint_pacing.hpp"

#include <algorithm>

namespace tarv::app::terminal {

PacingDecision pace_repaint(const PacingFacts& f) {
  using Kind = PacingDecision::Kind;
  if (f.forced) return {Kind::Now};
  if (!f.applied || !f.visible || !f.changed) return {Kind::None};
  if (!f.focused) return {f.painted_lately || !f.queue_empty ? Kind::Shared : Kind::Now};
  // Plain echo is drawn at once every time; any other output after input
  // once, as the answer to it (more output for the same input is bulk).
  const bool answer =
      f.input_lately && f.queue_empty && !f.held &&
      (f.small_plain || (!f.input_answered && f.applied_bytes <= answer_bytes_limit));
  if (answer) return {Kind::Answer};
  const double latest = f.repaint_at ? f.repaint_latest : f.now_ms + repaint_defer_cap_ms;
  return {Kind::Defer, std::min(latest, f.now_ms + repaint_defer_ms), latest};
}

}  // namespace tarv::app::terminal
