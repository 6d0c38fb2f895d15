#include "../src/quiet_trim.hpp"

#include <gtest/gtest.h>

namespace tarv::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = QuietTrim::Clock;

TEST(QuietTrim, NothingIsDueUntilABurstHasBeenRead) {
  QuietTrim trim;
  const auto t0 = Clock::now();
  for (std::uint64_t i = 0; i + 1 < QuietTrim::burst_reads; ++i) trim.read(t0);
  EXPECT_FALSE(trim.due());
  EXPECT_FALSE(trim.take(t0 + 1h));
  trim.read(t0);
  ASSERT_TRUE(trim.due());
  EXPECT_EQ(*trim.due(), t0 + QuietTrim::quiet);
}

TEST(QuietTrim, TheTrimWaitsForQuietAfterTheLastReadAndComesOncePerBurst) {
  QuietTrim trim;
  const auto t0 = Clock::now();
  for (std::uint64_t i = 0; i < QuietTrim::burst_reads; ++i) trim.read(t0);
  // Output goes on: the trim moves with the last read.
  trim.read(t0 + 1s);
  EXPECT_FALSE(trim.take(t0 + 1s + QuietTrim::quiet - 1ms));
  EXPECT_EQ(*trim.due(), t0 + 1s + QuietTrim::quiet);
  EXPECT_TRUE(trim.take(t0 + 1s + QuietTrim::quiet));
  // Once taken, nothing more is due: the idle service sleeps.
  EXPECT_FALSE(trim.due());
  EXPECT_FALSE(trim.take(t0 + 1h));
  trim.read(t0 + 2h);
  EXPECT_FALSE(trim.due());
}

TEST(QuietTrim, OutputThatFlowsOnIsTrimmedEveryFlowingSpell) {
  QuietTrim trim;
  const auto t0 = Clock::now();
  // A read every 10 ms, never quiet: a trim a spell after each burst began.
  auto at = t0;
  for (int spell = 0; spell < 3; ++spell) {
    const auto began = at;
    bool trimmed = false;
    for (; at < began + QuietTrim::flowing + 100ms && !trimmed; at += 10ms) {
      trim.read(at);
      trimmed = trim.take(at);
      if (trimmed) {
        EXPECT_EQ(at, began + QuietTrim::flowing);
      }
    }
    EXPECT_TRUE(trimmed) << spell;
  }
}

TEST(QuietTrim, AFlowTrimmedWhileItRanIsTrimmedOnceMoreWhenItStops) {
  struct Case {
    const char* name;
    int reads_after;  // reads between the flowing trim and the quiet
    bool trims_at_quiet;
  };
  const Case cases[] = {
      {"a few reads after the flowing trim", 3, true},
      {"one read after it", 1, true},
      {"nothing read after it", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuietTrim trim;
    const auto t0 = Clock::now();
    auto at = t0;
    bool flowing_trim = false;
    for (; at <= t0 + QuietTrim::flowing && !flowing_trim; at += 10ms) {
      trim.read(at);
      flowing_trim = trim.take(at);
    }
    ASSERT_TRUE(flowing_trim);
    for (int i = 0; i < c.reads_after; ++i, at += 10ms) trim.read(at);
    const auto quiet_at = at + QuietTrim::quiet;
    EXPECT_EQ(trim.take(quiet_at), c.trims_at_quiet);
    EXPECT_FALSE(trim.due());
    if (!c.trims_at_quiet) continue;
    // The trim at quiet owes nothing: the idle service sleeps, and a key
    // typed later is no burst.
    trim.read(quiet_at + 1h);
    EXPECT_FALSE(trim.due());
  }
}

}  // namespace
}  // namespace tarv::runtime
