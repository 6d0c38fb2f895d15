// When the window reports the user's presence, and the heartbeat step.
#include "shell/presence.hpp"

#include <gtest/gtest.h>

namespace tarv::app::presence {
namespace {

TEST(Presence, ReportsOnChangeAndEvery25SecondsWhileActive) {
  const Reported last{"s1", true, 1, 1000};
  struct Case {
    std::optional<Reported> last;
    bool active;
    std::optional<std::string> viewing;
    std::uint8_t scheme;
    double now;
    Sync expected;
  };
  const Case cases[] = {
      {std::nullopt, false, std::nullopt, 1, 0, Sync::Report},
      {last, true, "s1", 1, 1000 + 24999, Sync::KeepHeartbeat},
      {last, true, "s1", 1, 1000 + 25000, Sync::Report},
      {last, true, "s2", 1, 1001, Sync::Report},
      {last, true, "s1", 0, 1001, Sync::Report},
      {last, false, "s1", 1, 1001, Sync::Report},
      {Reported{"s1", false, 1, 1000}, false, "s1", 1, 90000, Sync::StopHeartbeat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide(c.last, c.active, c.viewing, c.scheme, c.now), c.expected) << c.now;
  EXPECT_EQ(theme_name(0), "paper");
  EXPECT_EQ(theme_name(1), "graphite");
  EXPECT_EQ(theme_name(2), "black");
}

TEST(Presence, HeartbeatSteps) {
  std::optional<Reported> last = Reported{std::nullopt, true, 1, 0};
  // Not connected: no report, the stamp stays.
  EXPECT_FALSE(heartbeat(last, false, 1, 25000).report);
  EXPECT_EQ(last->sent_at, 0);
  // A changed scheme not yet reported goes out with the beat; no session.
  auto beat = heartbeat(last, true, 2, 25000);
  ASSERT_TRUE(beat.report);
  EXPECT_EQ(beat.report->scheme, 2);
  EXPECT_FALSE(beat.report->viewing_session);
  EXPECT_EQ(last->sent_at, 25000);
  // Two beats in a row re-stamp each time.
  last->viewing_session = "s";
  EXPECT_EQ(heartbeat(last, true, 2, 50000).report->viewing_session, "s");
  EXPECT_EQ(last->sent_at, 50000);
  // Inactive: the heartbeat stops itself.
  last->active = false;
  beat = heartbeat(last, true, 2, 75000);
  EXPECT_TRUE(beat.stop_task);
  EXPECT_FALSE(beat.report);
  std::optional<Reported> none;
  EXPECT_FALSE(heartbeat(none, true, 1, 0).report);
}

}  // namespace
}  // namespace tarv::app::presence
