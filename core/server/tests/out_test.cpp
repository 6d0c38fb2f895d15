/*
 * Checks the outgoing queue of a connection: control frames are limited by bytes, stream frames by
 * count, and a stream frame may bypass the queue when the writer is idle. The io_context is never
 * run, so queued frames stay put until a test inspects them or plays the writer itself. In that
 * role `take` collects queued frames and leaves the writer busy until `written` is called. Closing
 * is final: later control, stream and offered frames are refused.
 */
#include "rpc/out.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::server {
namespace {

// The frame is on channel 0 with n payload bytes. The budget test relies on payload size alone
// being counted, as two frames totalling the budget fit exactly.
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
  // A second refusal must add neither another line to stderr nor another `on_closed` call.
  auto again = out.control(payload_of(1));
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "connection_control_limit");
  ASSERT_FALSE(again);
  EXPECT_EQ(printed, "desktop connection closed: control queue over 16 MiB\n");
  EXPECT_TRUE(out.closed());
  EXPECT_EQ(closed_calls, 1);
  // The refused frame was never added to the count.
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
  // Nothing drains the queue here, so the limit is reached by number of frames, whatever their
  // size.
  for (std::size_t i = 0; i < Out::stream_capacity; ++i) ASSERT_TRUE(out.stream(payload_of(1)));
  EXPECT_FALSE(out.stream(payload_of(1)));
}

TEST(Out, CloseFramesCarryTheReasonAsJson) {
  boost::asio::io_context io;
  Out out(io.get_executor());
  out.close_channel(9, "viewer_command_backlog: holder is not accepting input");
  // The close frame travels in the control queue, so a full stream queue does not hold it back.
  ASSERT_EQ(out.control_queue.size(), 1u);
  const auto& f = out.control_queue.front();
  EXPECT_EQ(f.channel, 9u);
  EXPECT_EQ(f.kind, protocol::frame_kind::close);
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()),
            R"({"reason":"viewer_command_backlog: holder is not accepting input"})");
}

TEST(Out, OutputFindingTheWriterIdleIsSentOnTheSocketAtOnce) {
  boost::asio::io_context io;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  platform::UniqueFd mine(fds[0]), peer(fds[1]);
  auto out = std::make_shared<Out>(io.get_executor());
  out->write_directly(mine.get());

  protocol::Frame echo{3, protocol::frame_kind::data, protocol::Bytes{'x'}};
  // With the writer idle and nothing queued, the frame goes straight to the socket, where the peer
  // can read it without the io_context running.
  ASSERT_EQ(out->offer_stream(echo), ViewerOut::Slot::sent);
  auto got = protocol::read_frame(peer.get());
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((**got).channel, 3u);
  EXPECT_EQ((**got).payload, protocol::Bytes{'x'});
  std::vector<protocol::Frame> frames;
  std::vector<std::uint8_t> unsent;
  // False means there is nothing left for the writer, neither a queued frame nor an unsent
  // remainder.
  EXPECT_FALSE(out->take(frames, unsent, 1 << 20));

  // A reply waiting for the writer keeps its place: output queues behind it.
  ASSERT_TRUE(out->json("{}"));
  protocol::Frame after{3, protocol::frame_kind::data, protocol::Bytes{'y'}};
  // `sent` means accepted, not necessarily written: this frame is queued behind the reply.
  ASSERT_EQ(out->offer_stream(after), ViewerOut::Slot::sent);
  ASSERT_TRUE(out->take(frames, unsent, 1 << 20));
  // Only the reply on channel 0 is handed over; 'y' stays queued for the next round.
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].channel, 0u);
  // The writer is busy until it has written what it took.
  protocol::Frame busy{3, protocol::frame_kind::data, protocol::Bytes{'z'}};
  ASSERT_EQ(out->offer_stream(busy), ViewerOut::Slot::sent);
  out->written();
  frames.clear();
  ASSERT_TRUE(out->take(frames, unsent, 1 << 20));
  // 'y' and 'z' come out together in the order they were offered, though one was queued before the
  // first `take` and the other while the writer was busy.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, protocol::Bytes{'y'});
  EXPECT_EQ(frames[1].payload, protocol::Bytes{'z'});

  // Once closed, nothing more touches the socket.
  out->written();
  out->set_closed();
  protocol::Frame late{3, protocol::frame_kind::data, protocol::Bytes{'w'}};
  EXPECT_EQ(out->offer_stream(late), ViewerOut::Slot::closed);
}

}  // namespace
}  // namespace tarv::server
