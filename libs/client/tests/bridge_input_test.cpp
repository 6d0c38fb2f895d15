// A frame typed into an idle link is in the bridge's pipe when the call
// returns, with no writer thread involved; frames handed to the writer
// before it keep their place; a pipe with no room, or a frame larger than
// a pipe takes whole, never makes the caller wait.

#include "bridge_input.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {
namespace {

struct Link {
  std::unique_ptr<BridgeInput> input;
  UniqueFd peer;
};

// A pipe as the bridge gets it: our end non-blocking, the reader's not.
Link make_link() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  EXPECT_EQ(::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  return Link{std::make_unique<BridgeInput>(UniqueFd(fds[1])), UniqueFd(fds[0])};
}

protocol::Frame key(std::string text) {
  return protocol::Frame{7, protocol::frame_kind::data, protocol::Bytes(text.begin(), text.end())};
}

// The payloads of every whole frame waiting on the peer, without blocking.
std::string arrived(int fd) {
  protocol::FrameDecoder decoder;
  std::string seen;
  for (;;) {
    const auto space = decoder.space();
    const ssize_t n = ::read(fd, space.data(), space.size());
    if (n <= 0) return seen;
    if (!decoder.commit(static_cast<std::size_t>(n))) return seen + "<bad frame>";
    while (decoder.complete()) {
      const auto frame = decoder.take();
      seen.append(frame.payload.begin(), frame.payload.end());
      seen += '|';
    }
  }
}

TEST(BridgeInput, AKeyIntoAnIdleLinkIsOnTheWireWhenTheCallReturns) {
  auto link = make_link();
  EXPECT_EQ(link.input->write_now(key("a")), BridgeInput::Direct::written);
  EXPECT_EQ(arrived(link.peer.get()), "a|");
}

TEST(BridgeInput, FramesHandedToTheWriterBeforeKeepTheirPlace) {
  auto link = make_link();
  const bool taken = link.input->hand_over([](std::size_t& counted) {
    counted = 1;
    return true;
  });
  ASSERT_TRUE(taken);
  // Something handed over is still unwritten: the next key queues behind it.
  EXPECT_EQ(link.input->write_now(key("b")), BridgeInput::Direct::queue);
  EXPECT_EQ(arrived(link.peer.get()), "");
  EXPECT_FALSE(link.input->write_handed(key("a")));
  EXPECT_EQ(link.input->write_now(key("c")), BridgeInput::Direct::written);
  EXPECT_EQ(arrived(link.peer.get()), "a|c|");
}

TEST(BridgeInput, AFullLinkSendsTheFrameToTheWriterInsteadOfWaiting) {
  auto link = make_link();
  // Filled to the last byte with the smallest frames.
  while (link.input->write_now(key("x")) == BridgeInput::Direct::written) {
  }
  EXPECT_EQ(link.input->write_now(key("late")), BridgeInput::Direct::queue);
}

TEST(BridgeInput, ALargeFrameAlwaysGoesToTheWriter) {
  auto link = make_link();
  EXPECT_EQ(link.input->write_now(key(std::string(PIPE_BUF, 'p'))), BridgeInput::Direct::queue);
  EXPECT_EQ(arrived(link.peer.get()), "");
}

}  // namespace
}  // namespace tarv::client
