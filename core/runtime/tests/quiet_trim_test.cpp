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

}  // namespace
}  // namespace tarv::runtime
