// Input on a stream's direct path never waits for the holder: what the
// socket cannot take now waits for the path's own drain, a queue without
// room refuses the input whole at once, and everything taken arrives once
// and in order when the holder reads again.

#include "direct_path.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {
namespace {

using namespace std::chrono_literals;

struct Pair {
  std::shared_ptr<DirectPath> path;
  UniqueFd holder;
};

// A path as the service hands it over: our end non-blocking, like the
// holder's.
Pair make_pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  return Pair{std::make_shared<DirectPath>(UniqueFd(fds[0]), 9), UniqueFd(fds[1])};
}

protocol::ByteView view(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string pattern(std::size_t size, char tag) {
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i) s += tag + std::to_string(i) + ";";
  s.resize(size);
  return s;
}

// Reads the holder's end until `expected` data bytes came (or 20 s
// passed): the data payloads joined, and the kinds in order.
struct Read {
  std::string data;
  std::string kinds;
};
Read read_until(int fd, std::size_t expected, std::size_t credits) {
  protocol::FrameDecoder decoder;
  Read got;
  std::size_t credit_seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((got.data.size() < expected || credit_seen < credits) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const auto space = decoder.space();
    const ssize_t n = ::recv(fd, space.data(), space.size(), MSG_DONTWAIT);
    if (n <= 0) continue;
    if (!decoder.commit(static_cast<std::size_t>(n))) return got;
    while (decoder.complete()) {
      const auto frame = decoder.take();
      EXPECT_EQ(frame.channel, 1u);
      if (frame.kind == protocol::frame_kind::data) {
        EXPECT_LE(frame.payload.size(), protocol::max_stream_data);
        got.data.append(frame.payload.begin(), frame.payload.end());
        if (got.kinds.empty() || got.kinds.back() != 'd') got.kinds += 'd';
      } else {
        got.kinds += 'c';
        ++credit_seen;
      }
    }
  }
  return got;
}

TEST(DirectPathInput, AHolderThatReadsNothingNeverMakesTheTyperWait) {
  auto [path, holder] = make_pair();
  // Pastes until the queue is full: each is taken whole, past what the
  // socket holds, or refused whole with the queue's words. The calls that
  // a waiting path would hold up are timed on their own (taking a paste
  // whole is copying it, which a slow build makes slow too).
  std::string paste;
  std::optional<std::string> refusal;
  std::chrono::steady_clock::duration spent{};
  for (int i = 0; i < 100 && !refusal; ++i) {
    const std::string more = pattern(200'000, static_cast<char>('a' + i % 26));
    const std::size_t waiting = path->waiting();
    const auto before = std::chrono::steady_clock::now();
    auto sent = path->send_input(view(more));
    const auto took = std::chrono::steady_clock::now() - before;
    if (sent) {
      paste += more;
      continue;
    }
    spent += took;
    refusal = sent.error().message();
    EXPECT_EQ(path->waiting(), waiting) << "a refused paste left some of itself waiting";
  }
  ASSERT_TRUE(refusal) << "a holder that reads nothing took everything";
  EXPECT_EQ(*refusal, "core output queue is full; operation was not queued");
  EXPECT_GT(path->waiting(), max_waiting_input - 220'000);
  EXPECT_LE(path->waiting(), max_waiting_input);
  // Credit is never refused for room: it queues behind the paste.
  const protocol::Bytes grant{0, 1, 0, 0};
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(path->send(protocol::frame_kind::credit, grant));
  spent += std::chrono::steady_clock::now() - before;
  EXPECT_LT(spent, 1s) << "sending waited for the holder";
  // A key typed now still fits and keeps its place after the paste.
  ASSERT_TRUE(path->send_input(view(std::string("k"))));

  const Read got = read_until(holder.get(), paste.size() + 1, 1);
  EXPECT_EQ(got.data.size(), paste.size() + 1);
  EXPECT_TRUE(got.data == paste + "k") << "the paste arrived changed or out of order";
  EXPECT_EQ(got.kinds, "dcd");
  // Once drained nothing waits and a key leaves from the caller at once.
  for (int i = 0; i < 200 && path->waiting() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(path->waiting(), 0u);
  ASSERT_TRUE(path->send_input(view(std::string("z"))));
  EXPECT_EQ(path->waiting(), 0u);
  EXPECT_EQ(read_until(holder.get(), 1, 0).data, "z");
}

TEST(DirectPathInput, AShutPathEndsItsDrainAndRefusesWhatComesAfter) {
  struct Case {
    const char* name;
    bool holder_closes;  // else the client shuts its own end
  };
  for (const Case c :
       {Case{"the holder let the viewer go", true}, Case{"the stream was retired", false}}) {
    SCOPED_TRACE(c.name);
    auto [path, holder] = make_pair();
    ASSERT_TRUE(path->send_input(view(pattern(600'000, 'q'))));
    ASSERT_GT(path->waiting(), 0u);
    if (c.holder_closes)
      holder.reset();
    else
      path->shut();
    // The drain meets the end and lets go of what waited.
    for (int i = 0; i < 500 && path->waiting() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(path->waiting(), 0u);
    auto after = path->send_input(view(std::string("x")));
    EXPECT_FALSE(after);
  }
}

}  // namespace
}  // namespace tarv::client
