// Frame encode and decode through a real Unix socket pair: the throughput of
// 16 KiB terminal data frames and the rate of small JSON-RPC-sized frames,
// with the blocking I/O of the desktop's connection threads and the
// asynchronous I/O of the service.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <memory>
#include <string_view>
#include <thread>

#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/frame_io_async.hpp"

namespace {

using namespace tarv::protocol;
namespace asio = boost::asio;

Frame data_frame_16k() { return {1, frame_kind::data, Bytes(max_stream_data, 0x61)}; }

Frame small_message() {
  constexpr std::string_view json =
      R"({"jsonrpc":"2.0","id":42,"method":"session.read","params":{"session_id":"s-1"}})";
  return {0, frame_kind::data, Bytes(json.begin(), json.end())};
}

class SocketPairFds {
 public:
  SocketPairFds() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_); }
  ~SocketPairFds() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  SocketPairFds(const SocketPairFds&) = delete;
  SocketPairFds& operator=(const SocketPairFds&) = delete;
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

// One frame written and read back per iteration; the frame fits in the
// socket's buffer, so one thread does both.
void blocking_round_trip(benchmark::State& state, const Frame& frame) {
  SocketPairFds pair;
  for (auto _ : state) {
    if (!write_frame(pair.writer(), frame)) state.SkipWithError("write failed");
    auto read = read_frame(pair.reader());
    if (!read || !*read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.payload.size()));
  state.SetItemsProcessed(state.iterations());
}

void async_round_trip(benchmark::State& state, const Frame& frame) {
  asio::io_context io;
  asio::local::stream_protocol::socket reader(io), writer(io);
  asio::local::connect_pair(reader, writer);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (auto _ : state) {
          if (!co_await write_frame_async(writer, frame)) state.SkipWithError("write failed");
          auto read = co_await read_frame_async(reader);
          if (!read || !*read) state.SkipWithError("read failed");
          benchmark::DoNotOptimize(read);
        }
      },
      asio::detached);
  io.run();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.payload.size()));
  state.SetItemsProcessed(state.iterations());
}

// A writer thread streams frames while this thread reads them, as on a busy
// terminal channel; the writer stops when the reading end goes away.
void BM_StreamingData16K(benchmark::State& state) {
  auto pair = std::make_unique<SocketPairFds>();
  const Frame frame = data_frame_16k();
  std::thread writer([&pair, &frame] {
    while (write_frame(pair->writer(), frame)) {
    }
  });
  for (auto _ : state) {
    auto read = read_frame(pair->reader());
    if (!read || !*read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
  ::shutdown(pair->reader(), SHUT_RDWR);
  writer.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.payload.size()));
  state.SetItemsProcessed(state.iterations());
}

void BM_BlockingData16K(benchmark::State& state) { blocking_round_trip(state, data_frame_16k()); }
void BM_BlockingSmallMessage(benchmark::State& state) {
  blocking_round_trip(state, small_message());
}
void BM_AsyncData16K(benchmark::State& state) { async_round_trip(state, data_frame_16k()); }
void BM_AsyncSmallMessage(benchmark::State& state) { async_round_trip(state, small_message()); }

BENCHMARK(BM_StreamingData16K)->UseRealTime();
BENCHMARK(BM_BlockingData16K);
BENCHMARK(BM_BlockingSmallMessage);
BENCHMARK(BM_AsyncData16K);
BENCHMARK(BM_AsyncSmallMessage);

}  // namespace

BENCHMARK_MAIN();
