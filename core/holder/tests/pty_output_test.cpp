// One read of the program's output on real descriptors (a pipe stands in
// for the PTY master, a socket pair for the controller's link): a short
// chunk is on the link before the holder's model has read it, a long one
// is read by the model first and left for the loop's flush; both carry the
// chunk's sequence and its bytes as they came.

#include "tarv/holder/pty_output.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tarv/holder/frame_queue.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::holder {
namespace {

using platform::UniqueFd;

struct Rig {
  Spec spec;
  InputQueue input;
  std::optional<State> state;
  FrameQueue frames;
  UniqueFd master, program, link, service;

  Rig() {
    spec.cols = 80;
    spec.rows = 24;
    auto t = terminal::Terminal::new_with_facts(80, 24, spec.facts);
    state.emplace(std::move(*t), spec, input);
    state->connection = Connection{&frames, 1};
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    master = UniqueFd(p[0]);
    program = UniqueFd(p[1]);
    int s[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s), 0);
    link = UniqueFd(s[0]);
    service = UniqueFd(s[1]);
    EXPECT_EQ(::fcntl(program.get(), F_SETPIPE_SZ, 1 << 20), 1 << 20);
  }
  bool model_shows(const std::string& text) const {
    auto snap = state->terminal.snapshot();
    return snap && std::string(snap->begin(), snap->end()).find(text) != std::string::npos;
  }
  // The frames the service side has received so far.
  std::vector<protocol::Frame> received() {
    std::vector<protocol::Frame> out;
    std::uint8_t buf[65536];
    for (ssize_t n; (n = ::recv(service.get(), buf, sizeof buf, 0)) > 0;) {
      protocol::ByteView rest(buf, static_cast<std::size_t>(n));
      while (!rest.empty()) {
        auto used = decoder.feed(rest);
        EXPECT_TRUE(used);
        if (!used) return out;
        rest = rest.subspan(*used);
        if (decoder.complete()) out.push_back(decoder.take());
      }
    }
    return out;
  }
  protocol::FrameDecoder decoder;
};

std::uint64_t sequence_of(const protocol::Frame& f) {
  std::uint64_t s = 0;
  for (int i = 7; i >= 0; --i) s = (s << 8) | f.payload[static_cast<std::size_t>(i)];
  return s;
}

TEST(PtyOutput, AShortChunkLeavesBeforeTheModelReadsItALongOneAfter) {
  struct Case {
    std::string name;
    std::size_t size;
    bool sent_first;
  };
  const std::vector<Case> cases = {
      {"echo", 4, true}, {"prompt", 200, true}, {"stream", 12'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const std::string chunk = std::string(c.size - 4, 'q') + "MARK";
    ASSERT_EQ(::write(rig.program.get(), chunk.data(), chunk.size()),
              static_cast<ssize_t>(chunk.size()));
    bool forwarded = false;
    bool model_had_it = false;
    std::vector<protocol::Frame> at_forward;
    const std::function<void()> forward = [&] {
      forwarded = true;
      model_had_it = rig.model_shows("MARK");
      ASSERT_EQ(rig.frames.send(rig.link.get()), FrameQueue::Sent::all);
      at_forward = rig.received();
    };
    const auto r = read_output(
        *rig.state, rig.master.get(), std::nullopt, [](std::string why) { FAIL() << why; },
        forward);
    EXPECT_EQ(r, Output::read);
    EXPECT_EQ(forwarded, c.sent_first);
    EXPECT_FALSE(model_had_it);
    EXPECT_TRUE(rig.model_shows("MARK"));
    if (!c.sent_first) {
      // The loop's flush at the end of its turn sends it.
      ASSERT_EQ(rig.frames.send(rig.link.get()), FrameQueue::Sent::all);
      at_forward = rig.received();
    }
    ASSERT_EQ(at_forward.size(), 1u);
    const auto& f = at_forward[0];
    EXPECT_EQ(f.channel, 1u);
    EXPECT_EQ(f.kind, protocol::frame_kind::data);
    EXPECT_EQ(sequence_of(f), 1u);
    EXPECT_EQ(std::string(f.payload.begin() + 8, f.payload.end()), chunk);
    EXPECT_EQ(rig.state->sequence, 1u);
    EXPECT_EQ(read_output(
                  *rig.state, rig.master.get(), std::nullopt,
                  [](std::string why) { FAIL() << why; }, forward),
              Output::drained);
  }
}

}  // namespace
}  // namespace tarv::holder
