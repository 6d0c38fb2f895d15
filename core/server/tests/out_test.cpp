#include "rpc/out.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace tarv::server {
namespace {

protocol::Frame payload_of(std::size_t n) {
  return protocol::Frame{0, protocol::frame_kind::data, protocol::Bytes(n, 'x')};
}

TEST(Out, ControlBudgetIsSixteenMebibytesThenTheConnectionCloses) {
  boost::asio::io_context io;
  Out out(io.get_executor());
  int closed_calls = 0;
  out.on_closed = [&] { ++closed_calls; };
  ASSERT_TRUE(out.control(payload_of(Out::control_budget - 10)));
  ASSERT_TRUE(out.control(payload_of(10)));  // exactly the budget
  testing::internal::CaptureStderr();
  auto over = out.control(payload_of(1));
  auto again = out.control(payload_of(1));
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "connection_control_limit");
  ASSERT_FALSE(again);
  EXPECT_EQ(printed, "desktop connection closed: control queue over 16 MiB\n");
  EXPECT_TRUE(out.closed());
  EXPECT_EQ(closed_calls, 1);
  EXPECT_EQ(out.control_bytes, Out::control_budget);
}

TEST(Out, AfterCloseEverythingIsRefusedSilently) {
  boost::asio::io_context io;
  Out out(io.get_executor());
  out.set_closed();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(out.json("{}"));
  EXPECT_FALSE(out.stream(payload_of(1)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Out, StreamQueueHoldsAHundredAndTwentyEightFrames) {
  boost::asio::io_context io;
  Out out(io.get_executor());
  for (std::size_t i = 0; i < Out::stream_capacity; ++i) ASSERT_TRUE(out.stream(payload_of(1)));
  EXPECT_FALSE(out.stream(payload_of(1)));
}

TEST(Out, CloseFramesCarryTheReasonAsJson) {
  boost::asio::io_context io;
  Out out(io.get_executor());
  out.close_channel(9, "viewer_command_backlog: holder is not accepting input");
  ASSERT_EQ(out.control_queue.size(), 1u);
  const auto& f = out.control_queue.front();
  EXPECT_EQ(f.channel, 9u);
  EXPECT_EQ(f.kind, protocol::frame_kind::close);
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()),
            R"({"reason":"viewer_command_backlog: holder is not accepting input"})");
}

}  // namespace
}  // namespace tarv::server
