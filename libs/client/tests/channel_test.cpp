// The bounded queue's joining of small items, its wait for room and its
// one-time notification of the next item.

#include "tarv/client/channel.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tarv::client {
namespace {

using namespace std::chrono_literals;

bool join_short(std::string& newest, const std::string& next) {
  if (newest.size() + next.size() > 4) return false;
  newest += next;
  return true;
}

TEST(ChannelTest, SmallItemsJoinTheNewestQueuedOneInOrder) {
  auto [sender, receiver] = make_channel<std::string>(2);
  for (std::string piece : {"a", "b", "c", "d", "e", "f"})
    ASSERT_EQ(sender.try_send_or_fold(piece, join_short), Offer::accepted) << piece;
  std::string full = "ghijk";
  // Both places are taken and the newest item cannot take more.
  EXPECT_EQ(sender.try_send_or_fold(full, join_short), Offer::full);
  EXPECT_EQ(full, "ghijk");
  EXPECT_EQ(receiver.try_recv(), "abcd");
  EXPECT_EQ(receiver.try_recv(), "ef");
  EXPECT_FALSE(receiver.try_recv());
}

bool fits_short(const std::string& newest, const std::string& next) {
  return newest.size() + next.size() <= 4;
}

TEST(ChannelTest, ValuesOfferedTogetherAreQueuedWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::vector<std::string> queued, offered;
    Offer offer;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"the first joins the newest, the rest take the free places",
       {"ab"},
       {"cd", "efgh", "ij"},
       Offer::accepted,
       {"abcd", "efgh", "ij"}},
      {"one place too few: nothing changes",
       {"ab", "cd"},
       {"efgh", "ij"},
       Offer::full,
       {"ab", "cd"}},
      {"into an empty queue", {}, {"abcd", "efgh", "i"}, Offer::accepted, {"abcd", "efgh", "i"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = make_channel<std::string>(3);
    for (auto q : c.queued) ASSERT_EQ(sender.try_send(q), Offer::accepted);
    auto offered = c.offered;
    EXPECT_EQ(sender.try_send_all_or_fold(offered, join_short, fits_short), c.offer);
    std::vector<std::string> after;
    while (auto item = receiver.try_recv()) after.push_back(*item);
    EXPECT_EQ(after, c.after);
  }
}

TEST(ChannelTest, ARoomWatchWakesWhenAnItemLeavesOrTheQueueEnds) {
  auto [sender, receiver] = make_channel<std::string>(1);
  ASSERT_EQ(sender.try_send("x"), Offer::accepted);
  auto watch = sender.room_watch();
  EXPECT_FALSE(watch.wait_for_room(10ms));

  std::thread taker([&] {
    std::this_thread::sleep_for(20ms);
    (void)receiver.try_recv();
  });
  EXPECT_TRUE(watch.wait_for_room(5s));
  taker.join();

  ASSERT_EQ(sender.try_send("y"), Offer::accepted);
  auto after_close = sender.room_watch();
  sender.close();
  EXPECT_FALSE(after_close.wait_for_room(5s));
}

// The notification comes once per arming, from the thread that queued the
// item; at once when something already waits; on the end of the queue;
// never after the receiver has gone.
TEST(ChannelTest, AnArmedNotificationComesOnceFromTheSendingThread) {
  auto [sender, receiver] = make_channel<std::string>(4);
  std::atomic<int> calls{0};
  std::thread::id caller;
  auto count = [&] {
    caller = std::this_thread::get_id();
    ++calls;
  };

  receiver.notify_once(count);
  EXPECT_EQ(calls, 0);
  std::thread sending([&] { ASSERT_EQ(sender.try_send("a"), Offer::accepted); });
  const auto sending_id = sending.get_id();
  sending.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(caller, sending_id);
  ASSERT_EQ(sender.try_send("b"), Offer::accepted);
  EXPECT_EQ(calls, 1);  // not armed again

  // Items wait: called at once, by the one arming.
  receiver.notify_once(count);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(caller, std::this_thread::get_id());
  EXPECT_EQ(receiver.try_recv(), "a");
  EXPECT_EQ(receiver.try_recv(), "b");

  // A folded value joins an item that was announced already.
  std::string c = "c";
  ASSERT_EQ(sender.try_send_or_fold(c, join_short), Offer::accepted);
  receiver.notify_once(count);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(receiver.try_recv(), "c");

  // The end of the queue is news too.
  receiver.notify_once(count);
  sender.close();
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(receiver.ended());

  // A receiver that goes away takes its notification with it.
  auto [later_sender, later_receiver] = make_channel<std::string>(4);
  later_receiver.notify_once(count);
  { auto gone = std::move(later_receiver); }
  EXPECT_EQ(later_sender.try_send("x"), Offer::closed);
  EXPECT_EQ(calls, 4);
}

TEST(ChannelTest, AReleaseEndsAWaitWithNoTimeOutAndClosesTheQueueForTheSender) {
  auto [sender, receiver] = make_channel<std::string>(4);
  auto release = receiver.releaser();
  std::atomic<int> taken{0};
  // Only an item, the queue's end or the release ends this waiter's waits.
  std::thread waiter([&taken, rx = std::move(receiver)]() mutable {
    while (rx.recv()) ++taken;
  });
  ASSERT_EQ(sender.try_send("first"), Offer::accepted);
  while (taken.load() < 1) std::this_thread::yield();
  release();
  waiter.join();
  EXPECT_EQ(taken.load(), 1);
  EXPECT_FALSE(sender.open());
  EXPECT_EQ(sender.try_send("after"), Offer::closed);
}

TEST(ChannelTest, AReleasedReceiverDropsWhatWaitsAndTellsItHasEnded) {
  auto [sender, receiver] = make_channel<std::string>(4);
  ASSERT_EQ(sender.try_send("a"), Offer::accepted);
  receiver.releaser()();
  EXPECT_TRUE(receiver.ended());
  EXPECT_FALSE(receiver.recv());
  EXPECT_FALSE(receiver.recv_for(1h));
}

}  // namespace
}  // namespace tarv::client
