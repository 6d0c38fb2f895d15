// The presence reports leave one at a time: a report offered while one is
// on its way waits, only the newest waits, and nothing stale follows.
#include "shell/presence_outbox.hpp"

#include <gtest/gtest.h>

namespace tarv::app::presence {
namespace {

const Report active{true, "s1", 1};
const Report inactive{false, "s1", 1};
const Report other{true, "s2", 1};

TEST(PresenceOutbox, OneOnItsWayTheNewestWaits) {
  Outbox box;
  EXPECT_EQ(box.offer(active), active);  // nothing on its way: goes now
  EXPECT_EQ(box.offer(other), std::nullopt);
  EXPECT_EQ(box.offer(inactive), std::nullopt);  // replaces the waiting one
  // The first answered: only the newest state follows, never the older.
  auto next = box.sent();
  EXPECT_EQ(next, inactive);
  EXPECT_EQ(box.offer(*next), inactive);
  EXPECT_EQ(box.sent(), std::nullopt);
  EXPECT_EQ(box.offer(active), active);  // idle again: goes at once
}

TEST(PresenceOutbox, AResetDropsTheWaitingReport) {
  Outbox box;
  ASSERT_TRUE(box.offer(active));
  EXPECT_FALSE(box.offer(inactive));
  box.reset();
  EXPECT_EQ(box.sent(), std::nullopt);
  EXPECT_EQ(box.offer(other), other);
}

}  // namespace
}  // namespace tarv::app::presence
