// The live relay's viewer rules on a real terminal model, with a socket
// pair standing in for the holder link and a recording connection output.

#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../src/parts.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/frame_io.hpp"

namespace tarv::runtime {
namespace {

// A connection output whose stream queue holds `capacity` frames.
class RecordingOut final : public server::ViewerOut {
 public:
  explicit RecordingOut(std::size_t capacity = 1'000'000) : capacity_(capacity) {}
  Slot offer_stream(protocol::Frame& frame) override {
    if (stream.size() >= capacity_) return Slot::full;
    stream.push_back(std::move(frame));
    return Slot::sent;
  }
  // The desktop's own socket carries a direct path's descriptor.
  Slot offer_descriptor(protocol::Frame& frame,
                        std::shared_ptr<platform::UniqueFd> descriptor) override {
    descriptors.push_back(std::move(descriptor));
    return offer_stream(frame);
  }
  Result<void> control(protocol::Frame frame) override {
    controls.push_back(std::move(frame));
    return {};
  }
  bool closed() const override { return false; }

  std::uint64_t data_bytes() const {
    std::uint64_t n = 0;
    for (const auto& f : stream)
      if (f.kind == protocol::frame_kind::data) n += f.payload.size();
    return n;
  }
  std::string last_close() const {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (it->kind == protocol::frame_kind::close) return {it->payload.begin(), it->payload.end()};
    for (auto it = stream.rbegin(); it != stream.rend(); ++it)
      if (it->kind == protocol::frame_kind::close) return {it->payload.begin(), it->payload.end()};
    return {};
  }

  std::deque<protocol::Frame> stream;
  std::deque<protocol::Frame> controls;
  std::vector<std::shared_ptr<platform::UniqueFd>> descriptors;

 private:
  std::size_t capacity_;
};

struct Relay {
  Relay() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    holder = platform::UniqueFd(fds[1]);
    auto t = terminal::Terminal::new_with_facts(80, 24, terminal::default_display_facts());
    live = std::make_shared<Live>("s", "L", std::move(*t));
    live->writer = platform::UniqueFd(fds[0]);
    live->view.holder_size = {80, 24};
  }

  // Attaches and acknowledges the rebuild, so the viewer may act.
  std::shared_ptr<RecordingOut> attach(const std::string& key, bool observe = false,
                                       bool remote = false) {
    auto out = std::make_shared<RecordingOut>();
    protocol::AttachParams params{"L", 80, 24, observe};
    EXPECT_TRUE(live->attach(key, 1, params, out, json::Value(std::uint64_t{7}),
                             server::LiveRelay::viewer_budget, remote));
    const auto rebuilt = out->data_bytes();
    if (rebuilt > 0 && live->has_viewer(key)) {
      EXPECT_TRUE(live->credit(key, static_cast<std::uint32_t>(rebuilt)));
      out->stream.clear();
    }
    return out;
  }

  // The next frame the relay wrote to the holder.
  protocol::Frame holder_frame() {
    auto f = protocol::read_frame(holder.get());
    EXPECT_TRUE(f && *f);
    return f && *f ? **f : protocol::Frame{};
  }

  std::shared_ptr<Live> live;
  platform::UniqueFd holder;
  std::uint64_t sequence = 0;

  void output(std::string_view bytes) {
    ASSERT_TRUE(live->output(++sequence,
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  }
};

TEST(LiveRelay, TheSeventeenthViewerIsRefused) {
  Relay r;
  for (int i = 0; i < 16; ++i) r.attach("c:" + std::to_string(i), true);
  auto out = std::make_shared<RecordingOut>();
  auto refused = r.live->attach("c:16", 1, {"L", 80, 24, true}, out, json::Value(), 1 << 23, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "viewer_limit");
}

TEST(LiveRelay, AnEndedLaunchShowsObserversItsLastScreenAndExit) {
  Relay r;
  r.output("bye\r\n");
  r.live->end(3, false);
  auto out = std::make_shared<RecordingOut>();
  auto interactive =
      r.live->attach("c:1", 1, {"L", 80, 24, false}, out, json::Value(), 1 << 23, false);
  ASSERT_FALSE(interactive);
  EXPECT_EQ(interactive.error().message, "launch_exited");
  out = r.attach("c:2", true);
  EXPECT_EQ(out->last_close(), R"({"exit_code":3})");
  EXPECT_FALSE(r.live->has_viewer("c:2"));
}

TEST(LiveRelay, OutputWaitsForCreditInWholeFramesAndCreditBeyondInFlightIsRefused) {
  Relay r;
  auto out = r.attach("c:1");
  out->stream.clear();
  r.output(std::string(300'000, 'x'));
  // 16 whole frames of 16 KiB fill the window; the rest waits.
  EXPECT_EQ(out->data_bytes(), 262'144u);
  for (const auto& f : out->stream) EXPECT_LE(f.payload.size(), 16'384u);
  ASSERT_TRUE(r.live->credit("c:1", 16'384));
  EXPECT_EQ(out->data_bytes(), 262'144u + 16'384u);
  auto over = r.live->credit("c:1", 262'144 + 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "invalid_credit");
  EXPECT_FALSE(r.live->has_viewer("c:1"));
}

TEST(LiveRelay, HeldBackOutputJoinsWholeFramesInItsOrder) {
  Relay r;
  auto out = r.attach("c:1");
  out->stream.clear();
  r.output(std::string(262'144, 'a'));  // the whole window
  std::string expected;
  for (int i = 0; i < 2'000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    expected += piece;
    r.output(piece);
  }
  out->stream.clear();
  ASSERT_TRUE(r.live->credit("c:1", 262'144));
  std::string seen;
  for (const auto& f : out->stream) {
    EXPECT_LE(f.payload.size(), 16'384u);
    seen.append(f.payload.begin(), f.payload.end());
  }
  EXPECT_EQ(seen, expected);
  // 2,000 small pieces held back leave as one frame.
  EXPECT_EQ(out->stream.size(), 1u);
}

TEST(LiveRelay, OutOfOrderHolderEventsAreASequenceGap) {
  Relay r;
  r.live->sequence = 4;
  ASSERT_TRUE(r.live->output(5, {}));
  auto gap = r.live->output(7, {});
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error().message, "holder output sequence gap");
}

TEST(LiveRelay, AViewerOverItsBudgetIsClosedAndTheOthersStream) {
  Relay r;
  auto slow = std::make_shared<RecordingOut>(0);  // its connection takes nothing
  ASSERT_TRUE(
      r.live->attach("slow:1", 1, {"L", 80, 24, true}, slow, json::Value(), 1 << 20, false));
  // The slow viewer never acknowledges its rebuild: 16 MiB may wait.
  auto fast = r.attach("fast:1");
  const std::string chunk(1 << 20, 'y');
  for (int i = 0; i < 17 && r.live->has_viewer("slow:1"); ++i) {
    r.output(chunk);
    // The fast viewer reads everything and acknowledges it.
    while (const auto read = fast->data_bytes()) {
      fast->stream.clear();
      ASSERT_TRUE(r.live->credit("fast:1", static_cast<std::uint32_t>(read)));
    }
  }
  EXPECT_FALSE(r.live->has_viewer("slow:1"));
  EXPECT_EQ(slow->last_close(),
            R"({"reason":"resync_required: slow viewer exceeded byte budget"})");
  EXPECT_TRUE(r.live->has_viewer("fast:1"));
}

TEST(LiveRelay, InputNeedsTheSizeOwnerAndAFinishedRebuild) {
  Relay r;
  r.attach("a:1");
  r.attach("b:1");  // the newest local viewer owns the size
  auto inactive = r.live->input("a:1", "x");
  ASSERT_FALSE(inactive);
  EXPECT_EQ(inactive.error().message, "inactive_viewer");
  ASSERT_TRUE(r.live->input("b:1", "ls\r"));
  const auto f = r.holder_frame();
  EXPECT_EQ(f.kind, protocol::frame_kind::data);
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), "ls\r");

  auto rebuilding = std::make_shared<RecordingOut>();
  r.output("some screen\r\n");
  ASSERT_TRUE(
      r.live->attach("c:1", 1, {"L", 80, 24, false}, rebuilding, json::Value(), 1 << 23, false));
  auto refused = r.live->input("c:1", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "terminal_rebuilding");
}

TEST(LiveRelay, InputWrittenAtOnceKeepsTheRulesAndLeavesWhatWouldWait) {
  Relay r;
  r.attach("a:1");
  r.attach("b:1");
  auto inactive = r.live->input_now("a:1", "x");
  ASSERT_TRUE(inactive);
  ASSERT_FALSE(*inactive);
  EXPECT_EQ(inactive->error().message, "inactive_viewer");

  auto done = r.live->input_now("b:1", "ls\r");
  ASSERT_TRUE(done);
  ASSERT_TRUE(*done);
  const auto f = r.holder_frame();
  EXPECT_EQ(f.kind, protocol::frame_kind::data);
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), "ls\r");

  {
    // Another writer at the holder: the caller is told to wait elsewhere.
    std::lock_guard busy(r.live->writer_mutex);
    EXPECT_FALSE(r.live->input_now("b:1", "y"));
  }
  // A holder socket without room: nothing is written, nothing is lost.
  const int fd = r.live->writer.get();
  int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string filler(1 << 16, 'f');
  while (::send(fd, filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
  }
  EXPECT_FALSE(r.live->input_now("b:1", "z"));
  EXPECT_TRUE(r.live->writer);
}

TEST(LiveRelay, SizesOutsideTheRangeAreRefused) {
  Relay r;
  r.attach("a:1");
  for (auto [cols, rows] : {std::pair{0, 24}, std::pair{1001, 24}, std::pair{80, 0}}) {
    const protocol::Bytes payload{
        static_cast<std::uint8_t>(cols & 0xFF), static_cast<std::uint8_t>(cols >> 8),
        static_cast<std::uint8_t>(rows & 0xFF), static_cast<std::uint8_t>(rows >> 8)};
    auto r2 = r.live->resize("a:1", payload);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().message, "invalid_terminal_size");
  }
}

TEST(LiveRelay, APhoneThatTookTheSizeGivesTheDesktopSizeBackWhenItLeaves) {
  // Without a reactor, with one, and with one while another write holds
  // the relay when the phone leaves (the reactor tries again).
  enum class Case { inline_write, on_reactor, after_busy };
  for (const Case c : {Case::inline_write, Case::on_reactor, Case::after_busy}) {
    SCOPED_TRACE(static_cast<int>(c));
    Relay r;
    auto reactor = c == Case::inline_write ? nullptr : std::make_shared<HolderReactor>();
    r.live->reactor = reactor;
    auto desk = r.attach("desk:1");
    auto phone = r.attach("phone:1", false, true);
    ASSERT_TRUE(r.live->focus("phone:1", true));
    ASSERT_TRUE(r.live->resize("phone:1", {40, 0, 20, 0}));
    auto asked = r.holder_frame();
    EXPECT_EQ(asked.kind, protocol::frame_kind::size);
    EXPECT_EQ(asked.payload, (protocol::Bytes{40, 0, 20, 0}));
    // The holder applies it; the desktop learned the phone owns the size.
    ASSERT_TRUE(r.live->resized(++r.sequence, 40, 20));
    bool told = false;
    for (const auto& f : desk->stream)
      if (f.kind == protocol::frame_kind::facts &&
          std::string(f.payload.begin(), f.payload.end()) ==
              R"({"kind":"size_owner","remote":true})")
        told = true;
    EXPECT_TRUE(told);
    std::unique_lock busy(r.live->control, std::defer_lock);
    if (c == Case::after_busy) busy.lock();
    r.live->detach("phone:1");
    if (c == Case::after_busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      busy.unlock();
    }
    auto restored = r.holder_frame();
    EXPECT_EQ(restored.kind, protocol::frame_kind::size);
    EXPECT_EQ(restored.payload, (protocol::Bytes{80, 0, 24, 0}));
  }
}

// A key typed on the desktop's direct path while a phone owns the size
// takes the size back, as a key through the relay does: the holder is
// given the desktop's size before it lets the direct viewer's keys in.
TEST(LiveRelay, ADirectKeyTakesTheSizeBackFromAPhone) {
  Relay r;
  timeval limit{5, 0};
  ASSERT_EQ(::setsockopt(r.holder.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
  auto out = std::make_shared<RecordingOut>();
  protocol::AttachParams params{"L", 80, 24, false, true};
  ASSERT_TRUE(r.live->attach("desk:1", 1, params, out, json::Value(std::uint64_t{7}),
                             server::LiveRelay::viewer_budget, false));
  ASSERT_TRUE(r.live->has_viewer("desk:1"));
  if (const auto rebuilt = out->data_bytes(); rebuilt > 0) {
    ASSERT_TRUE(r.live->credit("desk:1", static_cast<std::uint32_t>(rebuilt)));
  }
  const auto offer = r.holder_frame();
  ASSERT_EQ(std::string(offer.payload.begin(), offer.payload.end()),
            R"({"kind":"direct","viewer":1})");
  ASSERT_TRUE(r.live->direct_started(1, r.sequence));
  ASSERT_TRUE(r.live->has_viewer("desk:1"));
  EXPECT_EQ(out->descriptors.size(), 1u);
  {
    auto focused = r.live->focus("desk:1", true);
    ASSERT_TRUE(focused) << focused.error().message;
  }
  // The fence opens the desktop's input.
  ASSERT_TRUE(r.live->direct_input("desk:1"));
  auto command_of = [](const protocol::Frame& f) {
    return std::string(f.payload.begin(), f.payload.end());
  };
  protocol::Frame f = r.holder_frame();
  while (f.kind != protocol::frame_kind::data) f = r.holder_frame();
  EXPECT_EQ(command_of(f), R"({"kind":"direct_input","viewer":1})");

  auto phone = r.attach("phone:1", false, true);
  ASSERT_TRUE(r.live->focus("phone:1", true));
  ASSERT_TRUE(r.live->resize("phone:1", {40, 0, 20, 0}));
  // The phone's size, and the desktop's input held while the phone owns it.
  bool phone_size = false, held = false;
  for (int n = 0; n < 16 && !(phone_size && held); ++n) {
    f = r.holder_frame();
    if (f.kind == protocol::frame_kind::size && f.payload == protocol::Bytes{40, 0, 20, 0})
      phone_size = true;
    if (f.kind == protocol::frame_kind::data)
      held |= command_of(f) == R"({"kind":"direct_hold","viewer":1})";
  }
  ASSERT_TRUE(phone_size && held) << phone_size << held;
  ASSERT_TRUE(r.live->resized(++r.sequence, 40, 20));
  // The holder asks about the desktop's next key.
  r.live->direct_waiting(1);
  f = r.holder_frame();
  while (f.kind == protocol::frame_kind::facts) f = r.holder_frame();
  EXPECT_EQ(f.kind, protocol::frame_kind::size);
  EXPECT_EQ(f.payload, (protocol::Bytes{80, 0, 24, 0}));
  f = r.holder_frame();
  EXPECT_EQ(command_of(f), R"({"kind":"direct_input","viewer":1})");
  bool told = false;
  for (const auto& frame : out->stream)
    told |= frame.kind == protocol::frame_kind::facts &&
            std::string(frame.payload.begin(), frame.payload.end()) ==
                R"({"kind":"size_owner","remote":false})";
  EXPECT_TRUE(told);
}

TEST(LiveRelay, FocusReachesOnlyAProgramThatAskedForFocusEvents) {
  Relay r;
  r.attach("a:1");
  ASSERT_TRUE(r.live->focus("a:1", true));  // mode 1004 off: nothing written
  r.output("\x1b[?1004h");
  ASSERT_TRUE(r.live->focus("a:1", false));
  ASSERT_TRUE(r.live->focus("a:1", true));
  auto lost = r.holder_frame();
  auto gained = r.holder_frame();
  EXPECT_EQ(std::string(lost.payload.begin(), lost.payload.end()), "\x1b[O");
  EXPECT_EQ(std::string(gained.payload.begin(), gained.payload.end()), "\x1b[I");
}

TEST(LiveRelay, AViewerHoldingTheKeyboardKeepsTheSizeWhenAnotherAttaches) {
  Relay r;
  r.attach("a:1");
  ASSERT_TRUE(r.live->focus("a:1", true));
  // A window or view that attaches meanwhile watches: the pane being typed
  // into still sizes the terminal and types.
  r.attach("b:1");
  ASSERT_TRUE(r.live->input("a:1", "ls\r"));
  EXPECT_EQ(r.holder_frame().kind, protocol::frame_kind::data);
  ASSERT_TRUE(r.live->resize("a:1", {60, 0, 20, 0}));
  auto sized = r.holder_frame();
  EXPECT_EQ(sized.kind, protocol::frame_kind::size);
  EXPECT_EQ(sized.payload, (protocol::Bytes{60, 0, 20, 0}));
  auto inactive = r.live->input("b:1", "x");
  ASSERT_FALSE(inactive);
  EXPECT_EQ(inactive.error().message, "inactive_viewer");

  // Once it lets the keyboard go, the next viewer to attach owns the size.
  ASSERT_TRUE(r.live->focus("a:1", false));
  r.attach("c:1");
  ASSERT_TRUE(r.live->input("c:1", "pwd\r"));
  EXPECT_EQ(r.holder_frame().kind, protocol::frame_kind::data);
}

TEST(LiveRelay, WithoutAHolderLinkInputFailsAsNotConnected) {
  Relay r;
  r.attach("a:1");
  r.live->writer.reset();
  auto refused = r.live->input("a:1", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "launch has no live holder connection");
  EXPECT_FALSE(r.live->holder_connected());
}

TEST(LiveRelay, AWriteWithADeadlineGivesUpAtItAndTheStalledLinkIsDropped) {
  using namespace std::chrono_literals;
  Relay r;
  // The holder reads nothing and its socket is full; the pair carries no
  // send time-out of its own, so only the deadline ends the wait.
  const std::string chunk(4096, 'x');
  while (::send(r.live->writer.get(), chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
  }
  const auto began = std::chrono::steady_clock::now();
  auto w = r.live->holder_write_until(1, protocol::frame_kind::close, {}, began + 300ms);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message, "holder_write_timeout");
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_FALSE(r.live->holder_connected());
}

}  // namespace
}  // namespace tarv::runtime

namespace tarv::runtime {
namespace {

std::set<int> rows_in(const std::deque<protocol::Frame>& frames) {
  std::string text;
  for (const auto& f : frames)
    if (f.kind == protocol::frame_kind::data) text.append(f.payload.begin(), f.payload.end());
  std::set<int> rows;
  for (std::size_t at = text.find("row-"); at != std::string::npos; at = text.find("row-", at + 4))
    rows.insert(std::atoi(text.c_str() + at + 4));
  return rows;
}

std::set<int> one_to(int n) {
  std::set<int> all;
  for (int i = 1; i <= n; ++i) all.insert(i);
  return all;
}

TEST(LiveRelay, TheModelOfALaunchNobodyWatchesKeepsAShortHistoryAndNoJournal) {
  // Output past the short history needs the holder's snapshot before the
  // next viewer; output within it does not.
  struct Case {
    int rows;
    bool needs_snapshot;
  };
  for (const Case c : {Case{50, false}, Case{3000, true}}) {
    SCOPED_TRACE(c.rows);
    Relay r;
    {
      std::lock_guard lock(r.live->mutex);
      r.live->unwatch_if_alone_locked();  // as a relay starts
    }
    r.attach("c:1");
    r.output("watched\r\n");
    {
      std::lock_guard lock(r.live->mutex);
      EXPECT_FALSE(r.live->unwatched);
      EXPECT_GT(r.live->terminal.journal_bytes(), 0u);
    }
    r.live->detach("c:1");
    for (int i = 1; i <= c.rows; ++i) r.output("row-" + std::to_string(i) + "\r\n");
    {
      std::lock_guard lock(r.live->mutex);
      EXPECT_TRUE(r.live->unwatched);
      EXPECT_TRUE(r.live->terminal.journal_paused());
      EXPECT_EQ(r.live->terminal.journal_bytes(), 0u);
      EXPECT_TRUE(r.live->terminal.baseline_size() == 0);
      auto history = r.live->terminal.history_rows();
      ASSERT_TRUE(history);
      EXPECT_LE(*history, unwatched_history_lines);
    }
    EXPECT_EQ(r.live->needs_snapshot(), c.needs_snapshot);

    // A viewer coming back restores the usual history and journal.
    auto out = std::make_shared<RecordingOut>();
    ASSERT_TRUE(r.live->attach("c:2", 1, {"L", 80, 24, false}, out, json::Value(), 1 << 23, false));
    {
      std::lock_guard lock(r.live->mutex);
      EXPECT_FALSE(r.live->unwatched);
      EXPECT_FALSE(r.live->terminal.journal_paused());
      EXPECT_FALSE(r.live->terminal.baseline_size() == 0);
    }
    if (!c.needs_snapshot) {
      EXPECT_EQ(rows_in(out->stream), one_to(c.rows));
    }
    r.output("row-9999\r\n");
    std::lock_guard lock(r.live->mutex);
    EXPECT_GT(r.live->terminal.journal_bytes(), 0u);
  }
}

TEST(LiveRelay, ANewModelFromTheHolderReplacesTheShortOneWithItsWholeHistory) {
  Relay r;
  {
    std::lock_guard lock(r.live->mutex);
    r.live->unwatch_if_alone_locked();  // as a relay starts
  }
  for (int i = 1; i <= 3000; ++i) r.output("row-" + std::to_string(i) + "\r\n");
  ASSERT_TRUE(r.live->needs_snapshot());
  // The holder's model: the same output, never cut short.
  auto full = terminal::Terminal::new_with_facts(80, 24, terminal::default_display_facts());
  ASSERT_TRUE(full);
  Live fresh("s", "L", std::move(*full));
  for (int i = 1; i <= 3000; ++i)
    ASSERT_TRUE(fresh.terminal.write("row-" + std::to_string(i) + "\r\n"));
  fresh.sequence = r.sequence + 5;
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  platform::UniqueFd holder(fds[1]);
  fresh.writer = platform::UniqueFd(fds[0]);
  r.live->replace_model(fresh);
  EXPECT_FALSE(r.live->needs_snapshot());
  // Output continues from the holder's sequence and, with no viewer yet,
  // leaves the whole model for the viewer about to attach; writes go to
  // the new link.
  EXPECT_FALSE(r.live->output(r.sequence + 1, {}));
  ASSERT_TRUE(r.live->output(r.sequence + 6, {}));
  auto out = std::make_shared<RecordingOut>();
  ASSERT_TRUE(r.live->attach("c:1", 1, {"L", 80, 24, false}, out, json::Value(), 1 << 23, false));
  EXPECT_EQ(rows_in(out->stream), one_to(3000));
  ASSERT_TRUE(r.live->credit("c:1", static_cast<std::uint32_t>(out->data_bytes())));
  ASSERT_TRUE(r.live->input("c:1", "x"));
  auto sent = protocol::read_frame(holder.get());
  ASSERT_TRUE(sent && *sent);
  EXPECT_EQ((*sent)->payload, (protocol::Bytes{'x'}));
}

// A reactor that runs nothing: a hold's deferred check is run by hand.
std::shared_ptr<HolderReactor> idle_reactor() {
  auto reactor = std::make_shared<HolderReactor>();
  reactor->stop();
  return reactor;
}

std::uint64_t queued_for(Relay& r, const std::string& key) {
  std::lock_guard lock(r.live->mutex);
  return r.live->view.viewers.at(key).queued;
}

TEST(LiveRelay, ADesktopViewerFarBehindHoldsTheStreamUntilItCatchesUp) {
  Relay r;
  auto reactor = idle_reactor();
  r.live->reactor = reactor;
  auto desk = r.attach("desk:1");
  auto phone = r.attach("phone:1", false, true);
  const std::string chunk(64 * 1024, 'y');
  int pieces = 0;
  while (!r.live->reading_is_held()) {
    r.output(chunk);
    ASSERT_LT(++pieces, 64);
  }
  // Held once more than `pace_high` waits behind the credit window in
  // flight.
  EXPECT_EQ(pieces, static_cast<int>((initial_credit + pace_high) / 65536 + 1));
  EXPECT_GT(queued_for(r, "desk:1"), pace_high);
  // The desktop reads on: the stream is read again once it is back
  // within a credit window, and it has lost nothing.
  std::uint64_t read = 0;
  while (r.live->reading_is_held()) {
    const auto n = desk->data_bytes();
    ASSERT_GT(n, 0u);
    desk->stream.clear();
    read += n;
    ASSERT_TRUE(r.live->credit("desk:1", static_cast<std::uint32_t>(n)));
  }
  EXPECT_LE(queued_for(r, "desk:1"), pace_low);
  while (const auto n = desk->data_bytes()) {
    desk->stream.clear();
    read += n;
    ASSERT_TRUE(r.live->credit("desk:1", static_cast<std::uint32_t>(n)));
  }
  EXPECT_EQ(read, static_cast<std::uint64_t>(pieces) * chunk.size());
  // A phone as far behind holds nothing: its own byte budget bounds it.
  EXPECT_GT(queued_for(r, "phone:1"), pace_high);
  r.output(chunk);
  EXPECT_FALSE(r.live->reading_is_held());
  EXPECT_TRUE(r.live->has_viewer("phone:1"));
}

// A stop's end notice comes behind whatever the holder queued: once the
// stop is asked, the stream is read on at once, whoever lags, and no new
// hold starts (a hold would wait out its slice while the holder's drain
// time runs, and its end notice could be lost with it).
TEST(LiveRelay, AStopReadsTheStreamOnPastAViewerFarBehind) {
  Relay r;
  auto reactor = idle_reactor();
  r.live->reactor = reactor;
  auto desk = r.attach("desk:1");
  const std::string chunk(64 * 1024, 'y');
  int pieces = 0;
  while (!r.live->reading_is_held()) {
    r.output(chunk);
    ASSERT_LT(++pieces, 64);
  }
  r.live->stop_asked();
  EXPECT_FALSE(r.live->reading_is_held());
  for (int i = 0; i < 8; ++i) r.output(chunk);
  EXPECT_FALSE(r.live->reading_is_held());
  // The viewer keeps what it was sent; its own budget bounds it.
  EXPECT_TRUE(r.live->has_viewer("desk:1"));
}

TEST(LiveRelay, AViewerThatGrantsNothingThroughAHoldIsClosedAndTheStreamReadAgain) {
  Relay r;
  auto reactor = idle_reactor();
  r.live->reactor = reactor;
  auto stuck = r.attach("stuck:1");
  auto reading = r.attach("reading:1", true);
  const std::string chunk(64 * 1024, 'y');
  while (!r.live->reading_is_held()) r.output(chunk);
  // The other viewer keeps reading, which the stuck one does not.
  while (const auto n = reading->data_bytes()) {
    reading->stream.clear();
    ASSERT_TRUE(r.live->credit("reading:1", static_cast<std::uint32_t>(n)));
  }
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(r.live->mutex);
    epoch = r.live->hold_epoch;
  }
  // Its output has waited for credit past the limit.
  r.live->check_hold(epoch, std::chrono::steady_clock::now() + stuck_limit);
  EXPECT_FALSE(r.live->has_viewer("stuck:1"));
  EXPECT_EQ(stuck->last_close(),
            R"({"reason":"resync_required: slow viewer exceeded byte budget"})");
  EXPECT_TRUE(r.live->has_viewer("reading:1"));
  EXPECT_FALSE(r.live->reading_is_held());
}

TEST(LiveRelay, ViewersThatKeepGrantingOutliveAHoldsSlice) {
  Relay r;
  auto reactor = idle_reactor();
  r.live->reactor = reactor;
  auto desk = r.attach("desk:1");
  const std::string chunk(64 * 1024, 'y');
  while (!r.live->reading_is_held()) r.output(chunk);
  // Some credit within the slice, though not enough to catch up.
  const auto n = desk->data_bytes();
  desk->stream.clear();
  ASSERT_TRUE(r.live->credit("desk:1", static_cast<std::uint32_t>(n / 4)));
  ASSERT_TRUE(r.live->reading_is_held());
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(r.live->mutex);
    epoch = r.live->hold_epoch;
  }
  r.live->check_hold(epoch, std::chrono::steady_clock::now());
  EXPECT_TRUE(r.live->has_viewer("desk:1"));
  // The stream is read on for a while, then held again.
  for (std::uint64_t read = 0; read < trickle_bytes; read += chunk.size()) {
    EXPECT_FALSE(r.live->reading_is_held());
    r.output(chunk);
  }
  EXPECT_TRUE(r.live->reading_is_held());
}

TEST(LiveRelay, TheLastViewerClosedToReattachFindsTheWholeModelWhenItComesBack) {
  Relay r;
  auto reactor = idle_reactor();
  r.live->reactor = reactor;
  // A phone is closed at its byte budget rather than paced.
  auto phone = r.attach("phone:1", false, true);
  const std::string chunk(1 << 20, 'y');
  for (int i = 0; i < 10 && r.live->has_viewer("phone:1"); ++i) r.output(chunk + "\r\n");
  ASSERT_FALSE(r.live->has_viewer("phone:1"));
  EXPECT_EQ(phone->last_close(),
            R"({"reason":"resync_required: slow viewer exceeded byte budget"})");
  for (int i = 1; i <= 3000; ++i) r.output("row-" + std::to_string(i) + "\r\n");
  // Its rebuild comes from the relay's own model, without the holder's
  // snapshot.
  EXPECT_FALSE(r.live->needs_snapshot());
  auto out = std::make_shared<RecordingOut>();
  ASSERT_TRUE(
      r.live->attach("phone:2", 1, {"L", 80, 24, false}, out, json::Value(), 1 << 23, true));
  std::deque<protocol::Frame> rebuilt;
  while (const auto n = out->data_bytes()) {
    std::move(out->stream.begin(), out->stream.end(), std::back_inserter(rebuilt));
    out->stream.clear();
    ASSERT_TRUE(r.live->credit("phone:2", static_cast<std::uint32_t>(n)));
  }
  EXPECT_EQ(rows_in(rebuilt), one_to(3000));
}

}  // namespace
}  // namespace tarv::runtime
