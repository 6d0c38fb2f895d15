#include "tarv/protocol/frame_io_async.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarv::protocol {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;

struct SocketPair {
  asio::io_context io;
  Socket reader{io};
  Socket writer{io};
  SocketPair() { asio::local::connect_pair(reader, writer); }
};

// Runs one coroutine to completion on the pair's context and returns its value.
template <typename T>
T run(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
    if (e) std::rethrow_exception(e);
    out = std::move(value);
  });
  io.restart();
  io.run();
  return std::move(*out);
}

void write_raw(Socket& socket, const Bytes& bytes) { asio::write(socket, asio::buffer(bytes)); }

TEST(AsyncFrameIo, TwoFramesThenCleanEnd) {
  SocketPair pair;
  const Frame first{0, frame_kind::data, Bytes{'{', '}'}};
  const Frame second{5, frame_kind::size, Bytes{80, 0, 24, 0}};
  EXPECT_TRUE(run(pair.io, write_frame_async(pair.writer, first)));
  EXPECT_TRUE(run(pair.io, write_frame_async(pair.writer, second)));
  pair.writer.close();

  auto a = run(pair.io, read_frame_async(pair.reader));
  ASSERT_TRUE(a && *a);
  EXPECT_EQ(**a, first);
  auto b = run(pair.io, read_frame_async(pair.reader));
  ASSERT_TRUE(b && *b);
  EXPECT_EQ(**b, second);
  auto end = run(pair.io, read_frame_async(pair.reader));
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

TEST(AsyncFrameIo, WorksOverAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  asio::io_context io;
  asio::posix::stream_descriptor reader(io, fds[0]);
  asio::posix::stream_descriptor writer(io, fds[1]);
  const Frame frame{2, frame_kind::close, Bytes{'{', '}'}};
  EXPECT_TRUE(run(io, write_frame_async(writer, frame)));
  writer.close();
  auto got = run(io, read_frame_async(reader));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, frame);
  auto end = run(io, read_frame_async(reader));
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

TEST(AsyncFrameIo, EndOfStreamAtEveryOffset) {
  const Bytes whole = encode(7, frame_kind::facts, Bytes{'[', '1', ']', ' '}).value();
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
    SocketPair pair;
    write_raw(pair.writer, Bytes(whole.begin(), whole.begin() + cut));
    pair.writer.close();
    auto result = run(pair.io, read_frame_async(pair.reader));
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

TEST(AsyncFrameIo, RefusesHeaderBeforeReadingPayload) {
  const std::vector<std::pair<FrameHeader, std::string>> cases{
      {{0, frame_kind::data, 8'388'609}, "frame exceeds payload budget"},
      {{3, frame_kind::data, 16'385}, "invalid frame kind, channel or length"},
      {{0, frame_kind::reply, 0}, "invalid frame kind, channel or length"},
      {{1, 7, 0}, "invalid frame kind, channel or length"},
  };
  for (const auto& [header, error] : cases) {
    SCOPED_TRACE(error);
    SocketPair pair;
    const auto bytes = encode_header(header);
    write_raw(pair.writer, Bytes(bytes.begin(), bytes.end()));
    write_raw(pair.writer, Bytes{'m', 'a', 'r', 'k'});
    auto result = run(pair.io, read_frame_async(pair.reader));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), error);
    // The payload is still on the stream, unread.
    std::array<std::uint8_t, 4> rest{};
    EXPECT_EQ(asio::read(pair.reader, asio::buffer(rest)), 4u);
    EXPECT_EQ(rest, (std::array<std::uint8_t, 4>{'m', 'a', 'r', 'k'}));
  }
}

TEST(AsyncFrameIo, RefusesBadControlPayloads) {
  const std::vector<Frame> bad{
      {1, frame_kind::credit, Bytes{0x01, 0x00, 0x04, 0x00}},
      {1, frame_kind::size, Bytes{80, 0, 0, 0}},
      {1, frame_kind::focus, Bytes{2}},
  };
  for (const auto& frame : bad) {
    SocketPair pair;
    const auto header = encode_header(
        {frame.channel, frame.kind, static_cast<std::uint32_t>(frame.payload.size())});
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    write_raw(pair.writer, bytes);
    auto result = run(pair.io, read_frame_async(pair.reader));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "invalid terminal control payload");

    // The writer refuses the same frame before a byte is written.
    auto written = run(pair.io, write_frame_async(pair.writer, frame));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "invalid terminal control payload");
  }
}

TEST(AsyncFrameIo, RefusedWriteLeavesStreamEmpty) {
  SocketPair pair;
  auto written =
      run(pair.io,
          write_frame_async(pair.writer, {1, frame_kind::credit, Bytes{0x01, 0x00, 0x04, 0x00}}));
  ASSERT_FALSE(written);
  pair.writer.close();
  auto end = run(pair.io, read_frame_async(pair.reader));
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value());
}

TEST(AsyncFrameIo, LargestFrameWhileReadingConcurrently) {
  SocketPair pair;
  Frame largest{0, frame_kind::data, Bytes(max_frame_payload)};
  for (std::size_t i = 0; i < largest.payload.size(); ++i) {
    largest.payload[i] = static_cast<std::uint8_t>(i * 7);
  }
  const Frame empty{3, frame_kind::data, {}};
  std::expected<void, std::error_code> write_result;
  std::vector<ReadFrameResult> reads;
  asio::co_spawn(
      pair.io,
      [&]() -> asio::awaitable<void> {
        write_result = co_await write_frame_async(pair.writer, largest);
        if (write_result) write_result = co_await write_frame_async(pair.writer, empty);
        pair.writer.close();
      },
      asio::detached);
  asio::co_spawn(
      pair.io,
      [&]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) reads.push_back(co_await read_frame_async(pair.reader));
      },
      asio::detached);
  pair.io.run();
  EXPECT_TRUE(write_result);
  ASSERT_EQ(reads.size(), 3u);
  ASSERT_TRUE(reads[0] && *reads[0]);
  EXPECT_TRUE(**reads[0] == largest);
  ASSERT_TRUE(reads[1] && *reads[1]);
  EXPECT_EQ(**reads[1], empty);
  ASSERT_TRUE(reads[2]);
  EXPECT_FALSE(reads[2]->has_value());
}

TEST(AsyncFrameIo, ClosedPeerGivesErrorWithoutSigpipe) {
  SocketPair pair;
  pair.reader.close();
  auto written = run(pair.io, write_frame_async(pair.writer, {0, frame_kind::data, Bytes{'x'}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::broken_pipe);
}

TEST(AsyncFrameIo, TalksToTheBlockingReaderAndWriter) {
  SocketPair pair;
  // The desktop side's blocking I/O on one end, the service's async I/O on the other.
  const int blocking_end = pair.writer.native_handle();
  const Frame request{0, frame_kind::data, Bytes{'h', 'i'}};
  const Frame reply{4, frame_kind::focus, Bytes{1}};
  std::thread desktop([&] {
    EXPECT_TRUE(write_frame(blocking_end, request));
    auto answer = read_frame(blocking_end);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, reply);
  });
  auto got = run(pair.io, read_frame_async(pair.reader));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, request);
  EXPECT_TRUE(run(pair.io, write_frame_async(pair.reader, reply)));
  desktop.join();
}

}  // namespace
}  // namespace tarv::protocol
