#include "sessions/viewer_lane.hpp"
#include "tarv/protocol/key_probe.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "rpc/out.hpp"
#include "service/core.hpp"
#include "tarv/display/palette.hpp"
#include "worker/blocking.hpp"

namespace tarv::server {

namespace asio = boost::asio;

namespace {

Result<void> store_result(const repository::Result<void>& r) {
  if (!r) return fail(r.error().message());
  return {};
}

// What one frame asked for: nothing more, the end of the lane without a
// close frame (the viewer's own close), or an error that closes the channel.
struct Outcome {
  bool detached = false;
  std::optional<protocol::DisplayFacts> theme_facts;
};

Result<Outcome> input_fact(Core& core, LiveRelay& live, const std::string& key,
                           const protocol::InputFact& fact) {
  if (auto allowed = live.viewer_allowed(key, true); !allowed)
    return std::unexpected(allowed.error());
  auto& store = *core.repository;
  const std::int64_t now = now_ms();
  Result<void> done;
  if (const auto* submit = std::get_if<protocol::InputSubmit>(&fact)) {
    done = store_result(store.observe_input(live.launch(), false, submit->prompt, now));
  } else if (std::holds_alternative<protocol::InputChoice>(fact)) {
    done = store_result(store.observe_input(live.launch(), true, false, now));
  } else {
    const auto key_pressed = std::get<protocol::InputInterrupt>(fact).key;
    done = store_result(
        store.observe_interrupt(live.launch(), key_pressed == protocol::InterruptKey::CtrlC, now));
  }
  if (!done) return std::unexpected(done.error());
  return Outcome{};
}

Result<Outcome> handle(Core& core, LiveRelay& live, const std::string& key,
                       const protocol::Frame& frame) {
  const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()),
                              frame.payload.size());
  switch (frame.kind) {
    case protocol::frame_kind::data: {
      // Joined input goes to the holder in frames of the stream's size.
      for (std::size_t at = 0; at < text.size(); at += protocol::max_stream_data) {
        if (auto r = live.input(key, text.substr(at, protocol::max_stream_data)); !r)
          return std::unexpected(r.error());
      }
      return Outcome{};
    }
    case protocol::frame_kind::close: live.detach(key); return Outcome{true, std::nullopt};
    case protocol::frame_kind::size: {
      if (auto r = live.resize(key, frame.payload); !r) return std::unexpected(r.error());
      return Outcome{};
    }
    case protocol::frame_kind::focus: {
      const bool focused = !frame.payload.empty() && frame.payload[0] == 1;
      if (auto r = live.focus(key, focused); !r) return std::unexpected(r.error());
      return Outcome{};
    }
    case protocol::frame_kind::facts: {
      auto fact = protocol::read_viewer_fact(text);
      if (fact) {
        if (const auto* input = std::get_if<protocol::InputFact>(&*fact))
          return input_fact(core, live, key, *input);
        if (std::holds_alternative<protocol::ViewerNotice>(*fact)) {
          // The lane takes frames in order: every keystroke the viewer sent
          // before this fence has been written to the holder.
          if (auto r = live.direct_input(key); !r) return std::unexpected(r.error());
          return Outcome{};
        }
      }
      auto shown = live.display(key, text);
      if (!shown) return std::unexpected(shown.error());
      return Outcome{false, std::move(*shown)};
    }
    case protocol::frame_kind::reply:
      return fail("automatic_input_not_authorized: core owns terminal replies");
    default: return fail("invalid_channel_frame");
  }
}

}  // namespace

ViewerLane::ViewerLane(std::shared_ptr<Core> core, std::string key, std::uint32_t channel,
                       std::shared_ptr<LiveRelay> live, std::shared_ptr<Out> out)
    : core_(std::move(core)),
      key_(std::move(key)),
      channel_(channel),
      live_(std::move(live)),
      out_(std::move(out)),
      wake_(core_->executor),
      ended_signal_(core_->executor) {}

std::shared_ptr<ViewerLane> ViewerLane::start(std::shared_ptr<Core> core, std::string key,
                                              std::uint32_t channel,
                                              std::shared_ptr<LiveRelay> live,
                                              std::shared_ptr<Out> out) {
  auto lane =
      std::make_shared<ViewerLane>(core, std::move(key), channel, std::move(live), std::move(out));
  asio::co_spawn(core->executor, lane->run(), asio::detached);
  return lane;
}

bool ViewerLane::offer(protocol::Frame frame) {
  if (aborted_ || finished_ || failure_) return true;  // dropped: the lane is going away
  if (frame.kind == protocol::frame_kind::data) protocol::key_probe::stamp("service.in");
  if (frame.kind == protocol::frame_kind::data && queue_.empty() && !busy_) {
    const std::string_view text(reinterpret_cast<const char*>(frame.payload.data()),
                                frame.payload.size());
    if (auto done = live_->input_now(key_, text)) {
      if (!*done) {
        failure_ = done->error().message;
        wake_.notify();
      }
      return true;
    }
  }
  if (frame.kind == protocol::frame_kind::close && queue_.empty() && !busy_) {
    // Nothing of the viewer's waits before its close: detaching takes only
    // the relay's state lock, so it is done here rather than a pool trip
    // later, when an attach on the same connection may already be asking.
    finished_ = true;
    live_->detach(key_);
    wake_.notify();
    return true;
  }
  // Typed input waiting behind a slow holder write joins the input queued
  // before it: a burst of keys or a paste takes a few places, not one each.
  if (frame.kind == protocol::frame_kind::data && !queue_.empty() &&
      queue_.back().kind == protocol::frame_kind::data &&
      queue_.back().payload.size() + frame.payload.size() <= joined_input_limit) {
    auto& newest = queue_.back().payload;
    newest.insert(newest.end(), frame.payload.begin(), frame.payload.end());
    return true;
  }
  if (queue_.size() >= queue_limit) return false;
  queue_.push_back(std::move(frame));
  wake_.notify();
  return true;
}

void ViewerLane::abort() {
  if (aborted_) return;
  aborted_ = true;
  queue_.clear();
  wake_.notify();
  if (!finished_) live_->detach(key_);
}

asio::awaitable<void> ViewerLane::wait_ended() {
  while (!ended_) co_await ended_signal_.wait();
}

asio::awaitable<void> ViewerLane::run() {
  auto self = shared_from_this();
  co_await steps();
  ended_ = true;
  ended_signal_.notify();
}

asio::awaitable<void> ViewerLane::steps() {
  for (;;) {
    while (queue_.empty() && !aborted_ && !finished_ && !failure_) co_await wake_.wait();
    if (aborted_ || finished_) co_return;
    if (failure_) {
      co_await fail_viewer(*failure_);
      co_return;
    }
    protocol::Frame frame = std::move(queue_.front());
    queue_.pop_front();
    auto job = [core = core_, live = live_, key = key_, frame = std::move(frame)] {
      return handle(*core, *live, key, frame);
    };
    busy_ = true;
    auto done = co_await run_blocking(core_->blocking, job);
    busy_ = false;
    if (aborted_) co_return;
    Result<Outcome> outcome = done ? std::move(*done) : fail("service_task_failed");
    if (outcome && outcome->detached) {
      finished_ = true;
      co_return;
    }
    if (outcome) {
      if (const auto& facts = outcome->theme_facts) {
        const auto& bg = facts->background;
        const std::uint32_t rgb =
            bg[0] | (std::uint32_t{bg[1]} << 8) | (std::uint32_t{bg[2]} << 16);
        core_->set_desktop_theme(display::classify_theme_rgb(rgb));
      }
      continue;
    }
    co_await fail_viewer(outcome.error().message);
    co_return;
  }
}

asio::awaitable<void> ViewerLane::fail_viewer(std::string message) {
  // The viewer goes; the reason tells it whether the holder is still
  // there to re-attach to.
  finished_ = true;
  auto ending = [live = live_, key = key_] {
    live->detach(key);
    return live->holder_connected();
  };
  auto connected = co_await run_blocking(core_->blocking, ending);
  out_->close_channel(channel_, connected && *connected ? message : "relay_lost: " + message);
}

}  // namespace tarv::server
