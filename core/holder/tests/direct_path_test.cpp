// The holder's direct paths on real descriptors: input written into a
// non-blocking PTY stand-in as it comes, what does not fit waiting in order
// for the next flush; and a link's outgoing queue, whose opening bytes go
// before every frame, which resumes a partial write where it stopped and
// ends with the exit notice.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tarv/holder/direct_viewer.hpp"
#include "tarv/holder/frame_queue.hpp"
#include "tarv/holder/input_queue.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame_decoder.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::holder {
namespace {

using platform::UniqueFd;

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    read_end = UniqueFd(fds[0]);
    write_end = UniqueFd(fds[1]);
  }
  // Everything that is there now.
  std::string drain() {
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  }
  UniqueFd read_end, write_end;
};

TEST(InputQueueDirect, BytesWithNothingAheadReachTheProgramAtOnce) {
  Pipe pty;
  InputQueue q;
  q.write_directly(pty.write_end.get());
  EXPECT_EQ(q.user("ls\r"), InputQueue::Admission::accepted);
  ASSERT_TRUE(q.automatic("\x1b[0n"));
  EXPECT_EQ(q.queued(), 0u);
  EXPECT_FALSE(q.waiting());
  EXPECT_EQ(pty.drain(), "ls\r\x1b[0n");
}

TEST(InputQueueDirect, WhatThePtyCannotTakeWaitsInOrder) {
  Pipe pty;
  InputQueue q;
  q.write_directly(pty.write_end.get());
  // Fill the pipe, and one chunk beyond it.
  const std::string filler(::fcntl(pty.write_end.get(), F_GETPIPE_SZ) + 5, 'f');
  EXPECT_EQ(q.user(filler), InputQueue::Admission::accepted);
  EXPECT_EQ(q.queued(), 5u);
  EXPECT_EQ(q.user("abc"), InputQueue::Admission::accepted);
  EXPECT_EQ(q.user("def"), InputQueue::Admission::accepted);  // behind "abc", not ahead
  EXPECT_EQ(q.queued(), 11u);
  EXPECT_TRUE(q.waiting());
  std::string got = pty.drain();
  q.flush();
  got += pty.drain();
  EXPECT_EQ(got.size(), filler.size() + 6);
  EXPECT_EQ(got.substr(filler.size()), "abcdef");
  EXPECT_EQ(q.queued(), 0u);
  EXPECT_FALSE(q.waiting());
}

TEST(InputQueueDirect, AClosedTerminalDropsWhatWaitsAndWhatComes) {
  Pipe pty;
  InputQueue q;
  q.write_directly(pty.write_end.get());
  const std::string filler(::fcntl(pty.write_end.get(), F_GETPIPE_SZ), 'f');
  EXPECT_EQ(q.user(filler), InputQueue::Admission::accepted);
  EXPECT_EQ(q.user("lost"), InputQueue::Admission::accepted);
  pty.read_end.reset();
  // A pipe raises SIGPIPE where a terminal would not; the holder ignores it.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  q.flush();
  ::signal(SIGPIPE, previous);
  EXPECT_EQ(q.queued(), 0u);
  EXPECT_FALSE(q.waiting());
  EXPECT_EQ(q.user("later"), InputQueue::Admission::accepted);
  EXPECT_EQ(q.queued(), 0u);
}

protocol::Frame data(std::uint32_t channel, std::string_view text) {
  return protocol::Frame{channel, protocol::frame_kind::data,
                         protocol::Bytes(text.begin(), text.end())};
}

std::string text_of(const protocol::Frame& f) { return {f.payload.begin(), f.payload.end()}; }

struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    link = UniqueFd(fds[0]);
    service = UniqueFd(fds[1]);
  }
  UniqueFd link, service;
};

TEST(FrameQueueSend, TheOpeningGoesFirstAndAPartialWriteResumes) {
  SocketPair s;
  int small = 4096;
  ASSERT_EQ(::setsockopt(s.link.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  FrameQueue q(8);
  ASSERT_TRUE(q.try_push(data(1, "early")));
  const std::string big(16'000, 'b');  // several socket buffers' worth
  ASSERT_TRUE(q.try_push(data(1, big)));
  ASSERT_TRUE(q.try_push(data(1, "late")));
  auto welcome = *protocol::encode(data(0, "welcome"));
  q.lead(std::string(welcome.begin(), welcome.end()));
  EXPECT_TRUE(q.leading());

  // The socket takes a little at a time; the service reads between sends.
  std::string stream;
  for (int i = 0; i < 10'000; ++i) {
    const auto sent = q.send(s.link.get());
    ASSERT_NE(sent, FrameQueue::Sent::failed);
    if (sent == FrameQueue::Sent::all) break;
    char buf[3000];
    const ssize_t n = ::read(s.service.get(), buf, sizeof buf);
    if (n > 0) stream.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(q.empty());
  EXPECT_FALSE(q.leading());
  char buf[65536];
  for (ssize_t n; (n = ::read(s.service.get(), buf, sizeof buf)) > 0;)
    stream.append(buf, static_cast<std::size_t>(n));

  protocol::FrameDecoder decoder;
  protocol::ByteView rest(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  std::vector<std::string> frames;
  while (!rest.empty()) {
    auto used = decoder.feed(rest);
    ASSERT_TRUE(used);
    rest = rest.subspan(*used);
    if (decoder.complete()) frames.push_back(text_of(decoder.take()));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"welcome", "early", big, "late"}));
}

TEST(FrameQueueSend, OutputWaitsWhileTheQueuedBytesReachTheirBudget) {
  SocketPair s;
  FrameQueue q;
  const std::string full(protocol::max_stream_data, 'o');
  std::size_t pushed = 0;
  while (q.has_room(1, full.size())) {
    ASSERT_TRUE(q.try_push(data(1, full)));
    ++pushed;
  }
  // Far fewer frames than the queue holds: the bytes stop it.
  EXPECT_TRUE(q.has_room(1));
  EXPECT_LT(pushed, frame_queue_capacity);
  EXPECT_LE(q.queued_bytes(), frame_queue_bytes);
  EXPECT_GT(q.queued_bytes() + full.size(), frame_queue_bytes);
  // What the socket takes makes room again.
  for (int i = 0; i < 1000 && !q.has_room(1, full.size()); ++i) {
    ASSERT_NE(q.send(s.link.get()), FrameQueue::Sent::failed);
    char buf[65536];
    while (::read(s.service.get(), buf, sizeof buf) > 0) {
    }
  }
  EXPECT_TRUE(q.has_room(1, full.size()));
}

TEST(FrameQueueSend, TheExitNoticeEndsTheQueueAndAFailedWriteClosesIt) {
  SocketPair s;
  FrameQueue q(2);
  ASSERT_TRUE(q.try_push(data(1, "out")));
  ASSERT_TRUE(q.try_push(protocol::Frame{1, protocol::frame_kind::close, {'{', '}'}}));
  EXPECT_FALSE(q.try_push(data(1, "full")));
  EXPECT_EQ(q.send(s.link.get()), FrameQueue::Sent::finished);
  EXPECT_TRUE(q.closed());
  EXPECT_FALSE(q.try_push(data(1, "after")));

  SocketPair gone;
  gone.service.reset();
  FrameQueue r(2);
  ASSERT_TRUE(r.try_push(data(1, "lost")));
  EXPECT_EQ(r.send(gone.link.get()), FrameQueue::Sent::failed);
  EXPECT_TRUE(r.closed());
}

// A viewer the holder lets go (stuck without credit, or too far behind)
// may have keystrokes waiting unread in its socket: its writes of them
// succeeded, so they are the program's, not lost with the socket; what it
// writes after fails, so it keeps that for the stream it attaches again.
TEST(DirectViewerLetGo, KeystrokesItSentBeforeAreKeptForTheProgram) {
  using Clock = DirectViewer::Clock;
  struct Case {
    const char* name;
    bool over_budget;  // let go by `append`, else by the holder's deadline
    std::string kept;
  };
  const Case cases[] = {
      {"stuck", false, "abc"},
      {"over its budget", true, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair s;
    DirectViewer v(std::move(s.link), 4);
    (void)v.open_input();
    for (const char* key : {"a", "b", "c"}) {
      auto frame = protocol::encode(data(direct::channel, key));
      ASSERT_TRUE(frame);
      ASSERT_EQ(::send(s.service.get(), frame->data(), frame->size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(frame->size()));
    }
    const auto now = Clock::now();
    if (c.over_budget)
      EXPECT_FALSE(v.append(protocol::frame_kind::data, std::string(direct::budget + 1, 'x'), now));
    else
      v.let_go(now);
    EXPECT_FALSE(v.open());
    EXPECT_EQ(v.take_last_typed(), c.kept);
    EXPECT_EQ(v.take_last_typed(), "");
    const char key = 'd';
    EXPECT_EQ(::send(s.service.get(), &key, 1, MSG_NOSIGNAL), -1);
    EXPECT_EQ(errno, EPIPE);
  }
}

}  // namespace
}  // namespace tarv::holder
