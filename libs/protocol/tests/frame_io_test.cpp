#include "tarv/protocol/frame_io.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "fd_pair.hpp"

namespace tarv::protocol {
namespace {

using test_support::FdPair;
using test_support::write_raw;

struct Transport {
  const char* name;
  std::function<FdPair()> make;
};

const std::vector<Transport> transports{{"socket", test_support::socket_pair},
                                        {"pipe", test_support::pipe_pair}};

Bytes encoded(const Frame& frame) { return encode(frame).value(); }

// Bytes waiting on `fd` right now, without blocking.
Bytes pending_bytes(int fd) {
  Bytes out;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    std::uint8_t buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

TEST(BlockingFrameIo, TwoFramesThenCleanEnd) {
  for (const auto& transport : transports) {
    SCOPED_TRACE(transport.name);
    auto pair = transport.make();
    const Frame first{0, frame_kind::data, Bytes{'{', '}'}};
    const Frame second{5, frame_kind::size, Bytes{80, 0, 24, 0}};
    ASSERT_TRUE(write_frame(pair.writer.get(), first));
    ASSERT_TRUE(write_frame(pair.writer.get(), second));
    pair.writer.reset();

    auto a = read_frame(pair.reader.get());
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, first);
    auto b = read_frame(pair.reader.get());
    ASSERT_TRUE(b && *b);
    EXPECT_EQ(**b, second);
    auto end = read_frame(pair.reader.get());
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
  }
}

TEST(BlockingFrameIo, EndOfStreamAtEveryOffset) {
  const Bytes whole = encoded({7, frame_kind::facts, Bytes{'[', '1', ']', ' '}});
  for (const auto& transport : transports) {
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << transport.name << " cut after " << cut << " bytes");
      auto pair = transport.make();
      ASSERT_TRUE(write_raw(pair.writer.get(), Bytes(whole.begin(), whole.begin() + cut)));
      pair.writer.reset();
      auto result = read_frame(pair.reader.get());
      if (cut == 0) {
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->has_value());
      } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "early eof");
        EXPECT_EQ(io_error_kind(result.error()), IoErrorKind::UnexpectedEof);
      }
    }
  }
}

struct RefusedHeaderCase {
  FrameHeader header;
  std::string error;
};

TEST(BlockingFrameIo, RefusesHeaderBeforeReadingPayload) {
  const std::vector<RefusedHeaderCase> cases{
      {{0, frame_kind::data, 8'388'609}, "frame exceeds payload budget"},
      {{3, frame_kind::data, 16'385}, "invalid frame kind, channel or length"},
      {{1, frame_kind::credit, 3}, "invalid frame kind, channel or length"},
      {{0, frame_kind::close, 2}, "invalid frame kind, channel or length"},
      {{4, 7, 0}, "invalid frame kind, channel or length"},
  };
  const Bytes marker{'m', 'a', 'r', 'k'};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto pair = test_support::socket_pair();
    const auto header = encode_header(c.header);
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    ASSERT_TRUE(write_raw(pair.writer.get(), bytes));

    auto result = read_frame(pair.reader.get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(io_error_kind(result.error()), IoErrorKind::InvalidData);
    // Not one payload byte was taken off the stream.
    EXPECT_EQ(pending_bytes(pair.reader.get()), marker);
  }
}

TEST(BlockingFrameIo, RefusesBadControlPayloadAfterReadingIt) {
  auto pair = test_support::socket_pair();
  const auto header = encode_header({1, frame_kind::credit, 4});
  Bytes bytes(header.begin(), header.end());
  for (std::uint8_t b : {0x01, 0x00, 0x04, 0x00}) bytes.push_back(b);  // 262,145
  ASSERT_TRUE(write_raw(pair.writer.get(), bytes));
  auto result = read_frame(pair.reader.get());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "invalid terminal control payload");
}

TEST(BlockingFrameIo, EmptyAndLargestFramesRoundTrip) {
  for (const auto& transport : transports) {
    SCOPED_TRACE(transport.name);
    auto pair = transport.make();
    const Frame empty{9, frame_kind::data, {}};
    Frame largest{0, frame_kind::data, Bytes(max_frame_payload)};
    for (std::size_t i = 0; i < largest.payload.size(); ++i) {
      largest.payload[i] = static_cast<std::uint8_t>(i * 31);
    }
    // The largest frame does not fit in the kernel's buffer: write from a thread.
    std::thread writer([&] {
      EXPECT_TRUE(write_frame(pair.writer.get(), empty));
      EXPECT_TRUE(write_frame(pair.writer.get(), largest));
      pair.writer.reset();
    });
    auto a = read_frame(pair.reader.get());
    auto b = read_frame(pair.reader.get());
    auto end = read_frame(pair.reader.get());
    writer.join();
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, empty);
    ASSERT_TRUE(b && *b);
    EXPECT_TRUE(**b == largest);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
  }
}

TEST(BlockingFrameIo, InvalidFrameWritesNothing) {
  const std::vector<std::pair<Frame, std::string>> cases{
      {{1, frame_kind::credit, Bytes{0x01, 0x00, 0x04, 0x00}}, "invalid terminal control payload"},
      {{0, frame_kind::focus, Bytes{1}}, "invalid frame kind, channel or length"},
      {{2, frame_kind::data, Bytes(max_stream_data + 1)}, "invalid frame kind, channel or length"},
      {{0, frame_kind::data, Bytes(max_frame_payload + 1)}, "frame exceeds payload budget"},
  };
  for (const auto& [frame, error] : cases) {
    SCOPED_TRACE(error);
    auto pair = test_support::socket_pair();
    auto result = write_frame(pair.writer.get(), frame);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), error);
    pair.writer.reset();
    auto end = read_frame(pair.reader.get());
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
  }
}

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

TEST(BlockingFrameIo, ClosedPeerGivesErrorWithoutSigpipe) {
  // The default action of SIGPIPE would end this test binary.
  for (const auto& transport : transports) {
    SCOPED_TRACE(transport.name);
    auto pair = transport.make();
    pair.reader.reset();
    auto result = write_frame(pair.writer.get(), {0, frame_kind::data, Bytes{'x'}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::errc::broken_pipe);
    EXPECT_EQ(io_error_kind(result.error()), IoErrorKind::Other);
    EXPECT_FALSE(sigpipe_pending());
  }
}

extern "C" void note_signal(int) {}

TEST(BlockingFrameIo, InterruptedReadIsRetried) {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked read fails with EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  auto pair = test_support::socket_pair();
  std::atomic<bool> done = false;
  ReadFrameResult result;
  std::thread reader([&] {
    result = read_frame(pair.reader.get());
    done = true;
  });
  const Bytes whole = encoded({2, frame_kind::data, Bytes{'a', 'b', 'c'}});
  // Interrupt it before the first byte, inside the header and inside the payload.
  std::size_t sent = 0;
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{10}}) {
    ASSERT_TRUE(write_raw(pair.writer.get(), Bytes(whole.begin() + sent, whole.begin() + cut)));
    sent = cut;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done);
  }
  ASSERT_TRUE(write_raw(pair.writer.get(), Bytes(whole.begin() + 10, whole.end())));
  reader.join();
  sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, (Frame{2, frame_kind::data, Bytes{'a', 'b', 'c'}}));
}

}  // namespace
}  // namespace tarv::protocol
