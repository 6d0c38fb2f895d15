#pragma once
// When a terminal view repaints after a batch of output: at once for what
// the user waits on (the answer to a key), on a short timer for a focused
// view's bulk output (so a flood paints paced frames, not one per batch),
// and on the shared timer for views without the keyboard. Pure: the view
// gathers the facts and carries the decision out.

#include <optional>

namespace tarv::app::terminal {

// A focused view's bulk output is drawn this long after the last batch,
// but no later than the cap after the first deferred one.
inline constexpr double repaint_defer_ms = 4, repaint_defer_cap_ms = 12;
// Output up to this size after input is its answer (an echo, a redrawn
// prompt line), drawn at once even with escape sequences in it.
inline constexpr unsigned long long answer_bytes_limit = 4096;

struct PacingFacts {
  bool forced = false;   // closed, size owner changed, became ready
  bool applied = false;  // output was applied in the batch
  bool visible = false;
  bool changed = false;  // the screen shows a change (or graphics were seen)
  bool focused = false;
  bool painted_lately = false;  // within the last 16 ms
  bool queue_empty = false;     // nothing more waits in the stream
  bool input_lately = false;    // input was sent within the echo window
  bool input_answered = false;  // that input's answer was already drawn at once
  bool small_plain = false;     // small output without escape sequences
  unsigned long long applied_bytes = 0;
  bool held = false;  // a synchronized update held the screen before or now
  double now_ms = 0;
  std::optional<double> repaint_at;  // a deferred repaint already pending
  double repaint_latest = 0;
};

struct PacingDecision {
  enum class Kind {
    None,    // no repaint
    Now,     // repaint with the next frame
    Answer,  // the answer to input: the next frame is drawn without an idle wait
    Shared,  // on the shared timer of unfocused views
    Defer,   // at `at`, no later than `latest`
  } kind = Kind::None;
  double at = 0, latest = 0;
};

PacingDecision pace_repaint(const PacingFacts& f);

}  // namespace tarv::app::terminal
