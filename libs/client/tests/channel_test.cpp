// The bounded queue's joining of small items and its wait for room.

#include "tarv/client/channel.hpp"

#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace tarv::client
