// The holder's direct paths on real descriptors: input written into a
// non-blocking PTY stand-in by the thread that brings it, the writer thread
// taking over what does not fit, in order; and the link's writing turn,
// which lets the PTY reader send its own output but never ahead of the
// welcome or of frames queued before it.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tarv/holder/frame_queue.hpp"
#include "tarv/holder/input_queue.hpp"
#include "tarv/platform/unique_fd.hpp"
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

TEST(InputQueueDirect, BytesWithNothingAheadReachTheProgramWithoutTheWriter) {
  Pipe pty;
  InputQueue q;
  q.write_directly(pty.write_end.get());
  EXPECT_EQ(q.user("ls\r"), InputQueue::Admission::accepted);
  ASSERT_TRUE(q.automatic("\x1b[0n"));
  EXPECT_EQ(q.queued(), 0u);
  EXPECT_EQ(pty.drain(), "ls\r\x1b[0n");
}

TEST(InputQueueDirect, WhatThePtyCannotTakeGoesToTheWriterInOrder) {
  Pipe pty;
  auto q = std::make_shared<InputQueue>();
  q->write_directly(pty.write_end.get());
  // Fill the pipe, so the next bytes find no room.
  const std::string filler(::fcntl(pty.write_end.get(), F_GETPIPE_SZ), 'f');
  EXPECT_EQ(q->user(filler), InputQueue::Admission::accepted);
  EXPECT_EQ(q->user("abc"), InputQueue::Admission::accepted);
  EXPECT_EQ(q->queued(), 3u);
  EXPECT_EQ(q->user("def"), InputQueue::Admission::accepted);  // behind "abc", not ahead
  std::thread writer(pty_writer, q, pty.write_end.get());
  std::string got;
  for (int i = 0; i < 500 && got.size() < filler.size() + 6; ++i) {
    got += pty.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  q->close();
  writer.join();
  ASSERT_EQ(got.size(), filler.size() + 6);
  EXPECT_EQ(got.substr(filler.size()), "abcdef");
  EXPECT_EQ(q->queued(), 0u);
}

protocol::Frame data(std::uint32_t channel, std::string_view text) {
  return protocol::Frame{channel, protocol::frame_kind::data,
                         protocol::Bytes(text.begin(), text.end())};
}

std::string text_of(const protocol::Frame& f) { return {f.payload.begin(), f.payload.end()}; }

TEST(FrameQueueTurn, TheReaderSendsItsOutputOnlyOnceTheWriterHasLetGo) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  UniqueFd link(fds[0]), service(fds[1]);
  FrameQueue q(8, link.get());

  // The writer holds the turn while it sends the welcome: output waits.
  ASSERT_EQ(q.reserve(2, std::chrono::milliseconds(100)), FrameQueue::Reserve::reserved);
  EXPECT_FALSE(q.push_reserved(data(1, "early"), true));
  ASSERT_TRUE(protocol::write_frame(link.get(), data(0, "welcome")));
  write_in_turn(q, q.next_in_turn());  // what queued meanwhile, then the turn goes

  // The link is idle: the reader takes the turn and sends its own frame.
  EXPECT_TRUE(q.push_reserved(data(1, "late"), true));
  write_in_turn(q, q.next_in_turn());

  for (const char* expected : {"welcome", "early", "late"}) {
    auto f = protocol::read_frame(service.get());
    ASSERT_TRUE(f && *f);
    EXPECT_EQ(text_of(**f), expected);
  }
  q.wait_turn_free();  // returns: nobody holds it
}

TEST(FrameQueueTurn, AFailedWriteClosesTheQueueAndGivesTheTurnBack) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  UniqueFd link(fds[0]);
  ::close(fds[1]);
  FrameQueue q(8, link.get());
  q.end_turn();
  ASSERT_EQ(q.reserve(1, std::chrono::milliseconds(100)), FrameQueue::Reserve::reserved);
  ASSERT_TRUE(q.push_reserved(data(1, "lost"), true));
  write_in_turn(q, q.next_in_turn());
  EXPECT_TRUE(q.closed());
  q.wait_turn_free();
  EXPECT_FALSE(q.pop());
}

}  // namespace
}  // namespace tarv::holder
