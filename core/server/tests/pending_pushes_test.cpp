/*
 * Drives a table of pushes that wait for a reply and reads each outcome through the future paired
 * with the sender's promise. An entry leaves when it is taken, replaced by an add under the same
 * id, pushed out of a full table, expired, or still waiting when the table is destroyed. Taking
 * hands the promise to the caller; in the other cases the table answers it with a reason. Times
 * are passed into add and expire, so the tests move the clock without sleeping.
 */
#include "phone_link/pending_pushes.hpp"

#include <gtest/gtest.h>

namespace tarv::server {
namespace {

using namespace std::chrono_literals;
using Clock = PendingPushes::Clock;

struct Sender {
  PendingPushes::Reply reply = std::make_shared<std::promise<phone::PushReply>>();
  // Has to stay below reply: members are initialised in declaration order, and this one reads
  // reply.
  std::future<phone::PushReply> future = reply->get_future();

  bool answered() { return future.wait_for(0s) == std::future_status::ready; }
  // Works once per sender, since get() leaves the future without a state; call answered() before
  // it, not after.
  phone::PushReply get() { return future.get(); }
};

TEST(PendingPushes, AFullTableAnswersOnlyItsOldestEntry) {
  PendingPushes table;
  const auto t0 = Clock::now();
  std::vector<Sender> senders(PendingPushes::limit + 1);
  // Each push is 1 ms younger than the one before, so p0 is the oldest. The last add is one over
  // the limit and pushes p0 out.
  for (std::size_t i = 0; i < senders.size(); ++i)
    table.add("p" + std::to_string(i), "d", senders[i].reply, t0 + std::chrono::milliseconds(i));
  EXPECT_EQ(table.size(), PendingPushes::limit);
  ASSERT_TRUE(senders[0].answered());
  auto first = senders[0].get();
  EXPECT_EQ(first.status, "error");
  EXPECT_EQ(first.reason, "relay_push_overflow");
  EXPECT_FALSE(table.take("p0"));
  // Every later push still waits for its own result.
  for (std::size_t i = 1; i < senders.size(); ++i) EXPECT_FALSE(senders[i].answered());
  auto last = table.take("p" + std::to_string(PendingPushes::limit));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->device, "d");
  EXPECT_EQ(last->reply, senders.back().reply);
}

TEST(PendingPushes, EntriesLeaveWithAReasonOfTheirOwn) {
  const auto t0 = Clock::now();
  Sender replaced, replacing, old, young, left;
  {
    PendingPushes table;
    // An age of exactly patience already counts as expired: expire(t0) below drops this entry and
    // keeps those added at t0.
    table.add("old", "d", old.reply, t0 - PendingPushes::patience);
    table.add("none", "d", nullptr, t0 - PendingPushes::patience);  // a delivery push
    table.add("same", "d1", replaced.reply, t0);
    table.add("same", "d2", replacing.reply, t0);
    ASSERT_TRUE(replaced.answered());
    EXPECT_EQ(replaced.get().reason, "relay_push_replaced");
    table.add("young", "d", young.reply, t0);
    table.expire(t0);
    ASSERT_TRUE(old.answered());
    auto expired = old.get();
    EXPECT_EQ(expired.status, "error");
    EXPECT_EQ(expired.reason, "relay_push_timeout");
    EXPECT_FALSE(young.answered());
    // The two left are "same", now under its second sender, and "young". The entry without a
    // promise expired too, with nobody to answer.
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.take("same")->device, "d2");
    EXPECT_FALSE(table.take("unknown"));
    table.add("left", "d", left.reply, t0);
  }
  // The link went away with these still waiting.
  for (Sender* s : {&young, &left}) {
    ASSERT_TRUE(s->answered());
    auto r = s->get();
    EXPECT_EQ(r.status, "offline");
    EXPECT_EQ(r.reason, "relay_closed");
  }
  EXPECT_FALSE(replacing.answered());  // taken: its result is the caller's to give
}

TEST(PendingPushes, ASenderThatStoppedWaitingIsIgnored) {
  PendingPushes table;
  auto reply = std::make_shared<std::promise<phone::PushReply>>();
  // A promise takes one value and throws on a second, so expire has to get past this one and still
  // drop the entry.
  reply->set_value(phone::PushReply{"ok", std::nullopt});
  table.add("a", "d", reply, Clock::now() - PendingPushes::patience);
  table.expire(Clock::now());
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace tarv::server
