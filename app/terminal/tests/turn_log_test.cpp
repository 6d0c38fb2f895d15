// The turn log: prompts that start turns within 15 seconds, the timing of
// the current or last turn, the bound, and duration labels.
#include "terminal/turn_log.hpp"

#include <gtest/gtest.h>

namespace tarv::app::turn_log {
namespace {

using A = Activity;

// Times are in milliseconds and the bound is inclusive: a start 15000 after the prompt files a
// turn, 15001 does not. A start 5 ms before the prompt counts as well, so a small step back of the
// clock does not lose the turn.
TEST(TurnLog, APromptBecomesATurnOnlyWhenTheAgentStartsInTime) {
  struct Case {
    double started_after;
    bool filed;
  };
  for (auto [after, filed] : {Case{15000, true}, Case{15001, false}, Case{-5, true}}) {
    TurnLog log;
    log.prompt("l", "修复测试", 1000);
    EXPECT_EQ(log.observe("l", A::Idle, A::Running, 1000 + after), filed) << after;
    EXPECT_EQ(log.turns("l").size(), filed ? 1u : 0u);
    ASSERT_TRUE(log.timing("l"));  // the timing starts either way
    EXPECT_EQ(log.timing("l")->started, 1000 + after);
    // The start uses up the prompt even when it came too late, so that a later start cannot file
    // the stale text.
    EXPECT_FALSE(log.has_pending("l"));
  }
}

// One log runs through the whole test, so each step builds on the state the earlier ones left, and
// the order of the calls matters.
TEST(TurnLog, StartsEndsAndRestarts) {
  TurnLog log;
  log.prompt("l", "  \n", 0);  // blank: nothing pending
  EXPECT_FALSE(log.has_pending("l"));
  log.prompt("l", "one", 0);
  log.prompt("l", "  ", 1);  // a blank prompt clears the pending one
  // This start is well within the window, but the blank prompt at 1 has removed "one", so no turn
  // is filed.
  EXPECT_FALSE(log.observe("l", A::Idle, A::Submitted, 2));
  log.prompt("l", "two", 10);
  // A prompt sent while running: a new turn, the timing restarts.
  EXPECT_TRUE(log.observe("l", A::Running, A::Submitted, 20));
  // The timing counts from the observed change at 20, not from the prompt at 10.
  EXPECT_EQ(log.timing("l")->started, 20);
  EXPECT_FALSE(log.observe("l", A::Submitted, A::Running, 30));  // no change
  EXPECT_FALSE(log.observe("l", A::Running, A::Idle, 40));
  EXPECT_EQ(log.timing("l")->ended, 40);
  EXPECT_FALSE(log.observe("l", A::Waiting, A::Idle, 50));  // already ended
  EXPECT_EQ(log.timing("l")->ended, 40);
  // Only "two" was filed; "one" was cleared before a start could claim it.
  EXPECT_EQ(log.turns("l"), (std::vector<Turn>{*Turn::from_prompt("two")}));
  // Launches not named here lose both their turns and their timing.
  log.retain({"other"});
  EXPECT_TRUE(log.turns("l").empty());
  EXPECT_FALSE(log.timing("l"));
}

// The bound is 300 turns, so the 301st pushes out "1" and the list runs from "2" to "301", oldest
// first. Each round goes back to Idle, so that the next prompt meets a fresh start.
TEST(TurnLog, KeepsTheNewestTurns) {
  TurnLog log;
  for (int i = 1; i <= 301; ++i) {
    log.prompt("l", std::to_string(i), i * 100.0);
    log.observe("l", A::Idle, A::Running, i * 100.0 + 1);
    log.observe("l", A::Running, A::Idle, i * 100.0 + 2);
  }
  auto turns = log.turns("l");
  ASSERT_EQ(turns.size(), 300u);
  EXPECT_EQ(turns.front().label, "2");
  EXPECT_EQ(turns.back().label, "301");
}

// A launch that has exited reads as Idle afterwards even if its agent state still says Running,
// while activity_before gives Running for the same record. That pair is the change on which
// observe ends a timing. Waiting counts as Idle only when the attention reason is Idle.
TEST(TurnLog, ActivityOfRecords) {
  auto record = [](domain::LaunchPhase phase, domain::AgentState state, bool idle_attention) {
    protocol::Session s;
    s.phase = phase;
    s.agent_state = state;
    if (idle_attention) {
      domain::Attention a;
      a.reason = domain::AttentionReason(domain::attention_reasons::Idle{});
      s.details.attention = a;
    }
    return s;
  };
  using P = domain::LaunchPhase;
  using S = domain::AgentState;
  EXPECT_EQ(activity_after(record(P::Running, S::Running, false)), A::Running);
  EXPECT_EQ(activity_after(record(P::Exited, S::Running, false)), A::Idle);
  EXPECT_EQ(activity_before(record(P::Exited, S::Running, false)), A::Running);
  EXPECT_EQ(activity_after(record(P::Running, S::Waiting, false)), A::Waiting);
  EXPECT_EQ(activity_after(record(P::Running, S::Waiting, true)), A::Idle);
  EXPECT_EQ(activity_after(record(P::Starting, S::Submitted, false)), A::Submitted);
  EXPECT_EQ(activity_after(record(P::Running, S::Completed, false)), A::Idle);
}

// From an hour on the seconds are dropped, so 3661 gives 1时01分, and hours do not roll over into
// days: 90000 / 3600 is 25. The smaller unit is padded to two digits.
TEST(TurnLog, DurationLabels) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0秒"},        {45, "45秒"},      {59, "59秒"},
      {60, "1分00秒"},   {65, "1分05秒"},   {3599, "59分59秒"},
      {3600, "1时00分"}, {3661, "1时01分"}, {90000, "25时00分"},
  };
  for (auto [s, text] : cases) EXPECT_EQ(duration_label(s), text) << s;
}

TEST(TurnLog, TurnTimeShowsAnOpenTurnWhileLiveAndAFinishedOneWithItsResult) {
  using P = domain::LaunchPhase;
  using S = domain::AgentState;
  auto session = [](P phase, S state) {
    protocol::Session s;
    s.phase = phase;
    s.agent_state = state;
    return s;
  };
  // The end comes first and the start second: open has no end yet, and done ran from 1000 to 66000
  // ms, which is 65 s.
  const Timing open{std::nullopt, 1000};
  const Timing done{66'000, 1000};
  struct Case {
    std::optional<Timing> timing;
    P phase;
    S state;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {std::nullopt, P::Running, S::Running, std::nullopt},
      {open, P::Running, S::Running, "1分30秒"},  // now - started = 90.5 s
      {open, P::Starting, S::Submitted, "1分30秒"},
      {open, P::Exited, S::Running, std::nullopt},       // not live any more
      {done, P::Running, S::Completed, "用时 1分05秒"},  // a result is known
      {done, P::Running, S::Running, std::nullopt},      // between turns only
      {done, P::Exited, S::Completed, std::nullopt},
      {Timing{std::nullopt, 500'000}, P::Running, S::Running, "0秒"},  // clock behind
  };
  // With now at 91500 the open turn has run 90500 ms, which is cut to 90 s and not rounded up. A
  // start at 500000 lies ahead of now and gives 0 instead of a negative time.
  for (const auto& c : cases)
    EXPECT_EQ(turn_time(c.timing, session(c.phase, c.state), 91'500), c.label)
        << static_cast<int>(c.phase) << " " << static_cast<int>(c.state);
}

}  // namespace
}  // namespace tarv::app::turn_log
