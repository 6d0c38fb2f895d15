// When a terminal view repaints after a batch: the answer to a key at
// once, a focused view's bulk output 4 ms after the last batch (at most
// 12 ms after the first deferred one), unfocused views on the shared timer.
#include "terminal/repaint_pacing.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/executor.hpp"

namespace tarv::app::terminal {
namespace {

using Kind = PacingDecision::Kind;

// A focused, visible view that applied changed output with nothing more
// waiting, at the test clock's time.
PacingFacts focused_output(const ui::Clock& clock) {
  PacingFacts f;
  f.applied = f.visible = f.changed = f.focused = f.queue_empty = true;
  f.applied_bytes = 1;
  f.now_ms = clock.now_ms();
  return f;
}

TEST(RepaintPacing, TheAnswerToInputIsDrawnAtOnceAndBulkOutputIsPaced) {
  struct Case {
    const char* name;
    void (*change)(PacingFacts&);
    Kind want;
  };
  const Case cases[] = {
      {"typed echo", [](PacingFacts& f) { f.input_lately = f.small_plain = true; }, Kind::Answer},
      {"echo again for the same input",
       [](PacingFacts& f) { f.input_lately = f.small_plain = f.input_answered = true; },
       Kind::Answer},
      {"a redrawn line with escapes after a key",
       [](PacingFacts& f) {
         f.input_lately = true;
         f.applied_bytes = 300;
       },
       Kind::Answer},
      {"more output for an input already answered",
       [](PacingFacts& f) { f.input_lately = f.input_answered = true; }, Kind::Defer},
      {"a screenful after a key",
       [](PacingFacts& f) {
         f.input_lately = true;
         f.applied_bytes = answer_bytes_limit + 1;
       },
       Kind::Defer},
      {"echo with more output waiting",
       [](PacingFacts& f) {
         f.input_lately = f.small_plain = true;
         f.queue_empty = false;
       },
       Kind::Defer},
      {"echo during a synchronized update",
       [](PacingFacts& f) { f.input_lately = f.small_plain = f.held = true; }, Kind::Defer},
      {"output without input", [](PacingFacts& f) { f.small_plain = true; }, Kind::Defer},
      {"nothing changed on screen",
       [](PacingFacts& f) {
         f.input_lately = f.small_plain = true;
         f.changed = false;
       },
       Kind::None},
      {"hidden view",
       [](PacingFacts& f) {
         f.input_lately = true;
         f.visible = false;
       },
       Kind::None},
      {"closed stream, nothing applied",
       [](PacingFacts& f) {
         f.applied = false;
         f.forced = true;
       },
       Kind::Now},
      {"unfocused, not painted lately", [](PacingFacts& f) { f.focused = false; }, Kind::Now},
      {"unfocused, painted lately",
       [](PacingFacts& f) { f.focused = false, f.painted_lately = true; }, Kind::Shared},
      {"unfocused, more waiting", [](PacingFacts& f) { f.focused = false, f.queue_empty = false; },
       Kind::Shared},
  };
  ui::Clock clock(true);
  clock.set_now(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacingFacts f = focused_output(clock);
    c.change(f);
    EXPECT_EQ(pace_repaint(f).kind, c.want);
  }
}

TEST(RepaintPacing, BulkOutputRepaintsFourMillisecondsAfterTheLastBatchAtMostTwelveAfterTheFirst) {
  ui::Clock clock(true);
  clock.set_now(100);
  PacingFacts f = focused_output(clock);
  PacingDecision d = pace_repaint(f);
  ASSERT_EQ(d.kind, Kind::Defer);
  EXPECT_DOUBLE_EQ(d.at, 104);
  EXPECT_DOUBLE_EQ(d.latest, 112);
  // Batches keep coming: the repaint moves along with them up to the cap.
  for (double t : {103.0, 106.0, 109.0, 111.0}) {
    clock.set_now(t);
    f.now_ms = clock.now_ms();
    f.repaint_at = d.at;
    f.repaint_latest = d.latest;
    d = pace_repaint(f);
    ASSERT_EQ(d.kind, Kind::Defer);
    EXPECT_DOUBLE_EQ(d.latest, 112);
    EXPECT_DOUBLE_EQ(d.at, std::min(t + 4, 112.0));
  }
}

}  // namespace
}  // namespace tarv::app::terminal
