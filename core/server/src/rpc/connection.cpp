#include "rpc/connection.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <random>
#include <set>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

#include "desktop/file_change_relay.hpp"
#include "phone_link/remote_checks.hpp"
#include "phone_link/remote_files.hpp"
#include "phone_link/tunnel_lane.hpp"
#include "rpc/out.hpp"
#include "rpc/request_task.hpp"
#include "service/core.hpp"
#include "sessions/handoff.hpp"
#include "sessions/session_watch.hpp"
#include "sessions/viewer_lane.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/push.hpp"
#include "tarv/protocol/descriptor_passing.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/refusal.hpp"
#include "worker/blocking.hpp"
#include "worker/latch.hpp"
#include "worker/signal.hpp"

namespace tarv::server {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

constexpr std::size_t incoming_limit = 32;
constexpr std::size_t request_permits = 32;
// A frame begun and then left without a byte more for this long holds the
// connection for nothing: a local client writes a frame in one go, so the
// rest is not coming. A phone's bytes cross the relay in pieces over a
// network that may be slow, so its wait is longer.
constexpr auto unfinished_frame_limit = std::chrono::seconds(5);
constexpr auto unfinished_phone_frame_limit = std::chrono::seconds(30);
// The read buffer starts small, so an idle connection costs little, and
// grows while reads fill it.
constexpr std::size_t read_buffer_start = 4096;
constexpr std::size_t read_buffer_most = 64 * 1024;
// A client that has not said hello has nothing large to send: its first
// frame is the hello. Until then a frame may announce this much at most,
// and the client has this long to say hello.
constexpr std::uint32_t ungreeted_frame_most = 64 * 1024;
constexpr auto hello_limit = std::chrono::seconds(10);
constexpr auto phone_hello_limit = std::chrono::seconds(30);
// What the read buffers of all connections may hold together: room for a
// few dozen of the largest frames at once.
constexpr std::uint64_t read_buffers_most = 256ull * 1024 * 1024;

// A connection's share of the service's read-buffer budget, given back
// when the buffer shrinks and when the connection ends.
class BufferShare {
 public:
  explicit BufferShare(std::atomic<std::uint64_t>& total) : total_(total) {}
  BufferShare(const BufferShare&) = delete;
  BufferShare& operator=(const BufferShare&) = delete;
  ~BufferShare() { total_.fetch_sub(held_); }

  // Takes the budget for a buffer of `bytes`; false (nothing taken) when
  // the service's connections hold too much already.
  bool resize(std::size_t bytes) {
    if (bytes <= held_) {
      total_.fetch_sub(held_ - bytes);
      held_ = bytes;
      return true;
    }
    const std::uint64_t more = bytes - held_;
    if (total_.fetch_add(more) + more > read_buffers_most) {
      total_.fetch_sub(more);
      return false;
    }
    held_ = bytes;
    return true;
  }

 private:
  std::atomic<std::uint64_t>& total_;
  std::size_t held_ = 0;
};

struct Connection {
  Connection(Caller c, std::shared_ptr<Core> k, Duplex s)
      : caller(std::move(c)),
        core(std::move(k)),
        stream(std::move(s)),
        out(std::make_shared<Out>(stream.get_executor())),
        loop_wake(stream.get_executor()),
        reader_space(stream.get_executor()),
        writer_done(stream.get_executor()),
        attach_settled(stream.get_executor()),
        watchdog_wake(stream.get_executor()) {}

  Caller caller;
  std::shared_ptr<Core> core;
  Duplex stream;
  std::shared_ptr<Out> out;
  std::string id = new_uuid();

  std::deque<protocol::Frame> incoming;
  bool input_ended = false;
  // The read loop is waiting for work, with nothing of its own under way.
  bool loop_idle = false;
  Signal loop_wake;
  Signal reader_space;
  Signal writer_done;
  bool writer_finished = false;
  bool space_freed = false;
  asio::cancellation_signal reader_cancel;

  bool hello_done = false;
  std::shared_ptr<std::size_t> permits_in_use = std::make_shared<std::size_t>(0);
  std::uint32_t next_channel = 1;  // channel numbers are never reused
  // Attached viewers by channel.
  std::map<std::uint32_t, std::shared_ptr<ViewerLane>> viewers;
  // Lanes of viewers the client closed that are still completing the close:
  // an attach to the same relay waits for them, so the closed viewer's
  // place is free by the time it asks.
  std::vector<std::shared_ptr<ViewerLane>> closing;
  // Channels handed out to attaches still finding or attaching their
  // relay: an attach runs beside the read loop (a restore may take
  // seconds), and a frame naming its channel waits for it to settle.
  std::set<std::uint32_t> attaching;
  Signal attach_settled;
  // The newest attach of each launch still under way: attaches of one
  // launch keep their order (the newest local viewer owns the size), while
  // those of other launches go on beside them.
  std::map<std::string, std::shared_ptr<Latch>> last_attach;
  // Why a task of the connection ended it, for the read loop to return.
  std::optional<Error> failure;
  // The read loop has returned: the connection is being taken down.
  bool ended = false;
  // Port tunnels by channel.
  std::map<std::uint32_t, std::unique_ptr<TunnelLane>> tunnels;
  std::shared_ptr<SessionWatch> session_watch;

  std::optional<Signal::Clock::time_point> writing_since;
  std::uint64_t writes = 0;  // writes started, so the watchdog tells them apart
  bool write_timed_out = false;
  bool watchdog_idle = false;
  Signal watchdog_wake;

  std::optional<EventBroadcast::Receiver> events;
  std::uint64_t events_watch = 0;
  std::unique_ptr<FileChangeRelay> file_changes;
  std::minstd_rand order_rng{std::random_device{}()};
  // Set once "desktop.watch" registered this connection as a desktop window.
  std::optional<DesktopLink::Window> desktop_window;
};

// The line a refused frame leaves on standard error: the header's fields
// as they came, and what the frame checks found wrong.
void log_refused_frame(const std::uint8_t* header, const std::string& why) {
  const std::uint32_t channel = header[0] | (std::uint32_t{header[1]} << 8) |
                                (std::uint32_t{header[2]} << 16) | (std::uint32_t{header[3]} << 24);
  const std::uint32_t length = header[5] | (std::uint32_t{header[6]} << 8) |
                               (std::uint32_t{header[7]} << 16) | (std::uint32_t{header[8]} << 24);
  std::fprintf(stderr,
               "desktop connection closed: refused frame (channel %u, kind %u, length %u): %s\n",
               channel, static_cast<unsigned>(header[4]), length, why.c_str());
}

void handle_channel_frame(Connection& c, const protocol::Frame& frame);

// Whether the reader hands `frame` on itself: a viewer's keystroke (or
// credit, size, close) that finds the read loop waiting with nothing
// queued before it is handled where it was read, as the loop would handle
// it next, without a wake-up of the loop in between. Requests, and
// anything behind queued frames, keep their order through the queue.
bool handled_at_once(Connection& c, const protocol::Frame& frame) {
  if (frame.channel == 0 || !c.hello_done || !c.loop_idle || !c.incoming.empty() ||
      c.out->closed() || c.attaching.contains(frame.channel))
    return false;
  handle_channel_frame(c, frame);
  return true;
}

// Reads the stream in chunks and cuts frames out of them with the frame
// codec's checks, so a burst of small requests costs one read, not three
// per frame. A refused frame, or an unfinished frame whose bytes stop
// arriving, ends the input with one line on standard error.
asio::awaitable<void> reader_task(std::shared_ptr<Connection> c) {
  BufferShare share(c->core->read_buffer_bytes);
  (void)share.resize(read_buffer_start);
  std::vector<std::uint8_t> buf(read_buffer_start);
  std::size_t begin = 0, end = 0;
  const auto unfinished_limit =
      c->caller.is_phone() ? unfinished_phone_frame_limit : unfinished_frame_limit;
  const auto greet_by = Clock::now() + (c->caller.is_phone() ? phone_hello_limit : hello_limit);
  asio::steady_timer deadline(c->stream.get_executor());
  for (;;) {
    bool refused = false;
    while (end - begin >= protocol::frame_header_size) {
      const auto* at = buf.data() + begin;
      auto header =
          protocol::decode_header(std::span<const std::uint8_t, protocol::frame_header_size>(
              at, protocol::frame_header_size));
      if (!header) {
        log_refused_frame(at, header.error().message());
        refused = true;
        break;
      }
      if (header->length > ungreeted_frame_most && !c->hello_done) {
        // The hello may be among the frames read ahead and not handled
        // yet: the decision waits for them.
        while (!c->incoming.empty() && !c->hello_done) {
          co_await c->reader_space.wait();
          auto state = co_await asio::this_coro::cancellation_state;
          if (state.cancelled() != asio::cancellation_type::none) co_return;
        }
        if (!c->hello_done) {
          log_refused_frame(
              at, "more than " + std::to_string(ungreeted_frame_most) + " bytes before hello");
          refused = true;
          break;
        }
      }
      const std::size_t need = protocol::frame_header_size + header->length;
      if (end - begin < need) {
        if (buf.size() < need) {
          // The buffer grows with the bytes that come, not with what the
          // header announces, and within the service's budget.
          if (begin > 0) {
            std::copy(buf.begin() + static_cast<std::ptrdiff_t>(begin),
                      buf.begin() + static_cast<std::ptrdiff_t>(end), buf.begin());
            end -= begin;
            begin = 0;
          }
          if (end == buf.size()) {
            const std::size_t grown = std::min(need, std::max(buf.size() * 2, read_buffer_most));
            if (!share.resize(grown)) {
              std::fprintf(stderr,
                           "desktop connection closed: the connections' unfinished frames hold "
                           "%llu bytes, no room for %zu more\n",
                           static_cast<unsigned long long>(c->core->read_buffer_bytes.load()),
                           grown - buf.size());
              refused = true;
              break;
            }
            buf.resize(grown);
          }
        }
        break;
      }
      const auto* payload = at + protocol::frame_header_size;
      protocol::Frame frame{header->channel, header->kind,
                            protocol::Bytes(payload, payload + header->length)};
      if (auto valid = protocol::validate_frame(frame); !valid) {
        log_refused_frame(at, valid.error().message());
        refused = true;
        break;
      }
      begin += need;
      if (handled_at_once(*c, frame)) continue;
      while (c->incoming.size() >= incoming_limit) {
        co_await c->reader_space.wait();
        auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return;
      }
      c->incoming.push_back(std::move(frame));
      c->loop_wake.notify();
    }
    if (refused) break;
    if (begin == end) {
      begin = end = 0;
      // A large frame's buffer is not kept once it has been handled.
      if (buf.size() > read_buffer_most) {
        buf.resize(read_buffer_most);
        buf.shrink_to_fit();
        (void)share.resize(buf.size());
      }
    } else if (begin > 0 && buf.size() - end < std::min<std::size_t>(4096, buf.size() / 2)) {
      std::copy(buf.begin() + static_cast<std::ptrdiff_t>(begin),
                buf.begin() + static_cast<std::ptrdiff_t>(end), buf.begin());
      end -= begin;
      begin = 0;
    }
    const auto room = asio::buffer(buf.data() + end, buf.size() - end);
    boost::system::error_code ec;
    std::size_t n = 0;
    if (begin == end && c->hello_done) {
      // Between frames a greeted connection may stay quiet as long as it likes.
      n = co_await c->stream.async_read_some(room, asio::redirect_error(asio::use_awaitable, ec));
    } else if (begin == end) {
      // One that has not said hello yet has until its hello time-out.
      deadline.expires_at(greet_by);
      auto first = co_await (c->stream.async_read_some(room, asio::as_tuple(asio::use_awaitable)) ||
                             deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (first.index() == 1) {
        auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) break;
        if (c->hello_done) continue;
        if (!c->incoming.empty()) {
          // Its frames wait to be handled; the hello may be among them.
          co_await c->reader_space.wait();
          continue;
        }
        std::fprintf(
            stderr, "desktop connection closed: no hello within %llds\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                       c->caller.is_phone() ? phone_hello_limit : hello_limit)
                                       .count()));
        break;
      }
      std::tie(ec, n) = std::get<0>(first);
    } else {
      // Before its hello a client cannot stretch its time by trickling.
      deadline.expires_at(c->hello_done ? Clock::now() + unfinished_limit
                                        : std::min(Clock::now() + unfinished_limit, greet_by));
      auto first = co_await (c->stream.async_read_some(room, asio::as_tuple(asio::use_awaitable)) ||
                             deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (first.index() == 1) {
        auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) break;
        std::fprintf(stderr,
                     "desktop connection closed: an unfinished frame got no more bytes for %llds "
                     "(%zu bytes received)\n",
                     static_cast<long long>(unfinished_limit.count()), end - begin);
        break;
      }
      std::tie(ec, n) = std::get<0>(first);
    }
    if (ec == asio::error::interrupted) continue;
    if (ec || n == 0) break;
    end += n;
    // Reads that fill the buffer ask for a bigger one.
    if (end == buf.size() && buf.size() < read_buffer_most && share.resize(buf.size() * 2))
      buf.resize(buf.size() * 2);
  }
  c->input_ended = true;
  c->loop_wake.notify();
}

// Ends a write that has taken longer than the caller's limit. It sleeps
// while nothing is being written and otherwise wakes at the limit of the
// write under way, so an idle connection costs no wake-ups and a busy one
// no timer per write.
asio::awaitable<void> write_watchdog(std::shared_ptr<Connection> c, int limit_seconds) {
  while (!c->writer_finished) {
    if (!c->writing_since) {
      c->watchdog_idle = true;
      co_await c->watchdog_wake.wait();
      c->watchdog_idle = false;
      continue;
    }
    const auto write = c->writes;
    co_await c->watchdog_wake.wait_until(*c->writing_since + std::chrono::seconds(limit_seconds));
    if (c->writer_finished) break;
    if (c->writing_since && c->writes == write &&
        Clock::now() - *c->writing_since >= std::chrono::seconds(limit_seconds)) {
      c->write_timed_out = true;
      boost::system::error_code ignored;
      c->stream.cancel(ignored);
      break;
    }
  }
}

// Control frames are written before stream frames; the control frames that
// wait together go out in one write.
asio::awaitable<void> writer_task(std::shared_ptr<Connection> c) {
  auto& out = *c->out;
  const int limit_seconds = c->caller.is_phone() ? 10 : 2;
  asio::co_spawn(c->stream.get_executor(), write_watchdog(c, limit_seconds), asio::detached);
  std::vector<std::uint8_t> batch;
  std::vector<std::uint8_t> unsent;
  std::vector<protocol::Frame> frames;
  std::shared_ptr<platform::UniqueFd> descriptor;
  constexpr std::size_t batch_limit = 256 * 1024;
  for (;;) {
    if (out.closed()) break;
    batch.clear();
    bool encoded_ok = true;
    const auto append = [&](const protocol::Frame& frame) {
      auto encoded = protocol::encode(frame);
      if (!encoded) {
        encoded_ok = false;
        return;
      }
      batch.insert(batch.end(), encoded->begin(), encoded->end());
    };
    // Terminal output is written in batches too, so a fast program costs
    // one write per batch rather than one per 16 KiB frame.
    frames.clear();
    descriptor.reset();
    if (!out.take(frames, unsent, batch_limit, descriptor)) {
      co_await out.writer_wake.wait();
      continue;
    }
    batch.swap(unsent);
    unsent.clear();
    for (const auto& frame : frames) append(frame);
    if (out.on_space_freed) out.on_space_freed();
    if (!encoded_ok) {
      std::fputs("desktop connection closed: write failed: invalid frame kind, channel or length\n",
                 stderr);
      break;
    }
    c->writing_since = Clock::now();
    ++c->writes;
    if (c->watchdog_idle) c->watchdog_wake.notify();
    boost::system::error_code ec;
    std::size_t at = 0;
    if (descriptor) {
      // A viewer's direct socket goes with the batch's first bytes.
      for (;;) {
        auto sent =
            protocol::descriptor_passing::send(c->stream.native_handle(), batch, descriptor->get());
        if (sent) {
          at = *sent;
          break;
        }
        if (sent.error() != std::errc::resource_unavailable_try_again) {
          ec = boost::system::error_code(sent.error().value(), boost::system::system_category());
          break;
        }
        co_await c->stream.async_wait(asio::socket_base::wait_write,
                                      asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
      }
      descriptor.reset();
    }
    if (!ec && at < batch.size())
      co_await asio::async_write(c->stream, asio::buffer(batch.data() + at, batch.size() - at),
                                 asio::redirect_error(asio::use_awaitable, ec));
    c->writing_since.reset();
    out.written();
    if (c->write_timed_out) {
      std::fprintf(stderr, "desktop connection closed: a frame took over %ds to write\n",
                   limit_seconds);
      break;
    }
    if (ec) {
      std::fprintf(stderr, "desktop connection closed: write failed: %s\n", ec.message().c_str());
      break;
    }
  }
  out.set_closed();
  boost::system::error_code ignored;
  c->stream.shutdown(asio::socket_base::shutdown_send, ignored);
  c->writer_finished = true;
  c->watchdog_wake.notify();
  c->writer_done.notify();
}

// Closes a viewer channel from the connection's side: the viewer leaves the
// relay, its lane ends and the client learns why.
void close_viewer(Connection& c, std::map<std::uint32_t, std::shared_ptr<ViewerLane>>::iterator it,
                  std::string_view reason) {
  const std::uint32_t channel = it->first;
  auto lane = std::move(it->second);
  c.viewers.erase(it);
  lane->abort();
  c.out->close_channel(channel, reason);
}

// Drops viewers whose relay no longer has them (closed by it, or their
// lane ended by itself).
void prune_viewers(Connection& c) {
  for (auto it = c.viewers.begin(); it != c.viewers.end();) {
    if (it->second->finished() || !it->second->live()->has_viewer(it->second->key())) {
      it->second->abort();
      it = c.viewers.erase(it);
    } else {
      ++it;
    }
  }
}

void flush_viewers(Connection& c) {
  for (auto it = c.viewers.begin(); it != c.viewers.end();) {
    if (!it->second->finished() && it->second->live()->flush(it->second->key())) {
      ++it;
    } else {
      it->second->abort();
      it = c.viewers.erase(it);
    }
  }
}

void viewer_frame(Connection& c, std::map<std::uint32_t, std::shared_ptr<ViewerLane>>::iterator it,
                  const protocol::Frame& frame) {
  auto& lane = *it->second;
  if (lane.finished()) {
    lane.abort();
    c.viewers.erase(it);
    return;
  }
  if (frame.kind == protocol::frame_kind::credit) {
    if (frame.payload.size() != 4) return close_viewer(c, it, "invalid_channel_frame");
    const std::uint32_t credit = frame.payload[0] | (std::uint32_t{frame.payload[1]} << 8) |
                                 (std::uint32_t{frame.payload[2]} << 16) |
                                 (std::uint32_t{frame.payload[3]} << 24);
    if (auto r = lane.live()->credit(lane.key(), credit); !r)
      return close_viewer(c, it, r.error().message);
    return;
  }
  if (!lane.offer(frame))
    return close_viewer(c, it, "viewer_command_backlog: holder is not accepting input");
  // The lane completes a close; the connection forgets the channel now and
  // keeps the lane only while the close is under way.
  if (frame.kind == protocol::frame_kind::close) {
    if (!lane.ended() && !lane.finished()) c.closing.push_back(std::move(it->second));
    c.viewers.erase(it);
  }
}

// Waits for the closes this connection's client sent to viewers of `live`:
// its next attach there must not find its own closed viewers in the way.
asio::awaitable<void> closes_done(Connection& c, const std::shared_ptr<LiveRelay>& live) {
  // Other attaches of the connection prune the list while this one waits.
  for (;;) {
    std::erase_if(c.closing, [](const auto& lane) { return lane->ended(); });
    auto it = std::find_if(c.closing.begin(), c.closing.end(),
                           [&](const auto& lane) { return lane->live() == live; });
    if (it == c.closing.end()) co_return;
    auto lane = *it;
    co_await lane->wait_ended();
  }
}

constexpr std::size_t channel_limit = 64;

// Holds a channel in `attaching` from when it is handed out until its
// attach has settled: a lane started or the attach refused.
class AttachingChannel {
 public:
  AttachingChannel(Connection& c, std::uint32_t channel) : c_(c), channel_(channel) {
    c_.attaching.insert(channel_);
  }
  AttachingChannel(const AttachingChannel&) = delete;
  AttachingChannel& operator=(const AttachingChannel&) = delete;
  ~AttachingChannel() {
    c_.attaching.erase(channel_);
    c_.attach_settled.notify();
  }

 private:
  Connection& c_;
  std::uint32_t channel_;
};

// An attach's place among the attaches of its launch on this connection:
// it waits for the one before it, and the one after it waits for it.
class AttachTurn {
 public:
  AttachTurn(Connection& c, std::string launch_id)
      : c_(c),
        launch_id_(std::move(launch_id)),
        mine_(std::make_shared<Latch>(c.stream.get_executor())) {
    auto& last = c_.last_attach[launch_id_];
    before_ = std::exchange(last, mine_);
  }
  AttachTurn(const AttachTurn&) = delete;
  AttachTurn& operator=(const AttachTurn&) = delete;
  ~AttachTurn() {
    mine_->open();
    if (auto it = c_.last_attach.find(launch_id_);
        it != c_.last_attach.end() && it->second == mine_)
      c_.last_attach.erase(it);
  }
  asio::awaitable<void> wait() const {
    if (before_) co_await before_->wait_until(Latch::Clock::now() + std::chrono::hours(24 * 365));
  }

 private:
  Connection& c_;
  std::string launch_id_;
  std::shared_ptr<Latch> mine_;
  std::shared_ptr<Latch> before_;
};

// The launch's relay for a viewer. One that is attached and whole is taken
// as it is; a relay to restore, re-attach or refetch the history of is
// made in the restore lane, where it waits for no store call and no store
// call waits for it.
asio::awaitable<Result<std::shared_ptr<LiveRelay>>> relay_for_viewer(
    const std::shared_ptr<Core>& core, const std::string& launch_id) {
  auto runtime = core->runtime;
  if (auto live = runtime->live_now(launch_id)) co_return live;
  auto find = [runtime, launch_id] { return runtime->live(launch_id); };
  auto found = co_await run_blocking(core->restore_work(), find);
  if (!found) co_return fail("service_task_failed");
  co_return std::move(*found);
}

// Attaches the viewer of `channel` to the relay found for it and starts
// its lane; the relay answers the request itself.
asio::awaitable<Result<void>> attach_found(const std::shared_ptr<Connection>& c,
                                           const protocol::RpcRequest& request,
                                           const protocol::AttachParams& params, bool remote,
                                           std::uint32_t channel,
                                           const std::shared_ptr<LiveRelay>& live) {
  const std::string key = c->id + ":" + std::to_string(channel);
  // The rebuild paints the whole screen and its history: off the worker.
  auto attach = [live, key, channel, params, out = c->out, id = request.id, remote] {
    return live->attach(key, channel, params, out, id, LiveRelay::viewer_budget, remote);
  };
  auto attached = co_await run_blocking(c->core->blocking, attach);
  auto& out = *c->out;
  if (!attached) co_return out.json(protocol::failure_reply(request.id, "service_task_failed"));
  if (!*attached)
    co_return out.json(protocol::failure_reply(request.id, attached->error().message));
  auto lane = ViewerLane::start(c->core, key, channel, live, c->out);
  // A connection that ended meanwhile has no place for the viewer.
  if (c->ended) {
    lane->abort();
    co_return Result<void>{};
  }
  c->viewers[channel] = std::move(lane);
  co_return Result<void>{};
}

// With no close of this connection's pending, the channel is handed out
// first and the relay found for it. A channel number taken for an attach
// that found nothing is given back when still the newest.
asio::awaitable<Result<void>> find_and_attach(const std::shared_ptr<Connection>& c,
                                              const protocol::RpcRequest& request,
                                              const protocol::AttachParams& params, bool remote) {
  auto& out = *c->out;
  if (c->next_channel == std::numeric_limits<std::uint32_t>::max())
    co_return out.json(protocol::failure_reply(request.id, "channel_limit"));
  const std::uint32_t channel = c->next_channel++;
  const AttachingChannel held(*c, channel);
  auto found = co_await relay_for_viewer(c->core, params.launch_id);
  if (!found) {
    if (c->next_channel == channel + 1) c->next_channel = channel;
    co_return out.json(protocol::failure_reply(request.id, found.error().message));
  }
  co_return co_await attach_found(c, request, params, remote, channel, *found);
}

// "terminal.attach": a new channel on this connection, a viewer on the
// launch's relay (which answers the request itself) and the viewer's lane.
asio::awaitable<Result<void>> attach_viewer(const std::shared_ptr<Connection>& c,
                                            const protocol::RpcRequest& request) {
  protocol::key_probe::stamp("attach.asked");
  auto& out = *c->out;
  auto refuse = [&](std::string message) {
    return out.json(protocol::failure_reply(request.id, std::move(message)));
  };
  auto params = json::from_value<protocol::AttachParams>(request.params);
  if (!params) co_return refuse(protocol::parameter_refusal(params.error()));
  // A phone may watch; it controls a terminal only with the input permission.
  if (c->caller.is_phone() && !c->caller.can_input) params->observe = true;
  const bool remote = c->caller.is_phone() && !params->observe;
  if (params->cols < 1 || params->cols > 1000 || params->rows < 1 || params->rows > 1000)
    co_return refuse("invalid_terminal_size");
  prune_viewers(*c);
  if (c->viewers.size() + c->attaching.size() + c->tunnels.size() >= channel_limit)
    co_return refuse("connection_channel_limit");
  const AttachTurn turn(*c, params->launch_id);
  co_await turn.wait();
  std::erase_if(c->closing, [](const auto& lane) { return lane->ended(); });
  if (c->closing.empty()) co_return co_await find_and_attach(c, request, *params, remote);
  auto found = co_await relay_for_viewer(c->core, params->launch_id);
  if (!found) co_return refuse(found.error().message);
  std::shared_ptr<LiveRelay> live = std::move(*found);
  co_await closes_done(*c, live);
  if (c->next_channel == std::numeric_limits<std::uint32_t>::max())
    co_return refuse("channel_limit");
  const std::uint32_t channel = c->next_channel++;
  const AttachingChannel held(*c, channel);
  co_return co_await attach_found(c, request, *params, remote, channel, live);
}

// An attach runs beside the read loop: finding its relay may restore or
// re-attach a holder, which takes seconds, while the input, resizes and
// requests of this connection's other viewers go on. A failure to queue
// its answer ends the connection, as one of the read loop's own would.
void start_attach(const std::shared_ptr<Connection>& c, protocol::RpcRequest request) {
  asio::co_spawn(
      c->stream.get_executor(),
      [c, request = std::move(request)]() -> asio::awaitable<void> {
        auto attached = co_await attach_viewer(c, request);
        if (attached || c->failure) co_return;
        c->failure = attached.error();
        c->out->set_closed();
      },
      asio::detached);
}

// The viewer channel a request names by "viewer_channel", when it names
// one.
std::optional<std::uint32_t> named_viewer_channel(const json::Value& params) {
  const json::Value* channel = params.is_object() ? params.find("viewer_channel") : nullptr;
  if (!channel || channel->kind() != json::Kind::U64) return std::nullopt;
  const std::uint64_t n = channel->as_u64();
  if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// A frame or request naming a channel whose attach is under way waits for
// it: the client may use the channel as soon as the relay has answered,
// which is a moment before its lane is in place.
asio::awaitable<void> attach_settled(Connection& c, std::uint32_t channel) {
  while (c.attaching.contains(channel) && !c.ended) co_await c.attach_settled.wait();
}

constexpr std::size_t tunnel_limit = 12;

// "remote.tunnel.open": a new channel carrying a TCP stream to a local
// port; the lane answers the request once it is connected.
Result<void> open_tunnel(const std::shared_ptr<Connection>& c,
                         const protocol::RpcRequest& request) {
  auto& out = *c->out;
  auto refuse = [&](std::string message) {
    return out.json(protocol::failure_reply(request.id, std::move(message)));
  };
  // A phone reaches local ports only with the right to act.
  if (c->caller.is_phone() && !c->caller.can_input) return refuse("remote_method_not_allowed");
  const auto& prefs = c->core->services.preferences;
  if (!prefs || !prefs->remote_tunnel_enabled()) return refuse("remote_tunnel_disabled");
  auto params = json::from_value<protocol::RemoteTunnelOpenParams>(request.params);
  if (!params) return refuse("invalid_params: " + params.error().message());
  if (params->port == 0) return refuse("remote_tunnel_port_invalid");
  std::erase_if(c->tunnels, [](const auto& t) { return t.second->finished(); });
  prune_viewers(*c);
  if (c->tunnels.size() >= tunnel_limit) return refuse("remote_tunnel_limit");
  if (c->tunnels.size() + c->viewers.size() + c->attaching.size() >= channel_limit)
    return refuse("connection_channel_limit");
  if (c->next_channel == std::numeric_limits<std::uint32_t>::max()) return refuse("channel_limit");
  const std::uint32_t channel = c->next_channel++;
  c->tunnels[channel] =
      TunnelLane::start(c->stream.get_executor(), params->port, channel, request.id, c->out);
  return {};
}

void close_tunnel(Connection& c, std::map<std::uint32_t, std::unique_ptr<TunnelLane>>::iterator it,
                  std::string_view reason) {
  const std::uint32_t channel = it->first;
  it->second->close();
  c.tunnels.erase(it);
  c.out->close_channel(channel, reason);
}

void tunnel_frame(Connection& c, std::map<std::uint32_t, std::unique_ptr<TunnelLane>>::iterator it,
                  const protocol::Frame& frame) {
  auto& lane = *it->second;
  if (frame.kind == protocol::frame_kind::credit) {
    if (frame.payload.size() != 4) return close_tunnel(c, it, "invalid_channel_frame");
    const std::uint32_t credit = frame.payload[0] | (std::uint32_t{frame.payload[1]} << 8) |
                                 (std::uint32_t{frame.payload[2]} << 16) |
                                 (std::uint32_t{frame.payload[3]} << 24);
    if (auto r = lane.credit(credit); !r) return close_tunnel(c, it, r.error().message);
    return;
  }
  if (frame.kind != protocol::frame_kind::data && frame.kind != protocol::frame_kind::close)
    return close_tunnel(c, it, "invalid_channel_frame");
  const bool closing = frame.kind == protocol::frame_kind::close;
  switch (lane.push(frame)) {
    case TunnelLane::Push::full: return close_tunnel(c, it, "tunnel_command_backlog");
    case TunnelLane::Push::closed: c.tunnels.erase(it); return;
    case TunnelLane::Push::queued: break;
  }
  // The lane writes what the client queued before its close, then ends.
  if (closing) {
    lane.detach();
    c.tunnels.erase(it);
  }
}

// "session.watch": a new subscription with its snapshot as the answer, and
// the task that sends what changes after it (replacing an earlier one).
asio::awaitable<Result<void>> watch_sessions(const std::shared_ptr<Connection>& c,
                                             const protocol::RpcRequest& request) {
  if (c->session_watch) {
    c->session_watch->abort();
    c->session_watch.reset();
  }
  auto repo = c->core->repository;
  auto subscribe = [repo] { return repo->subscribe(); };
  auto subscribed = co_await run_blocking(c->core->blocking, subscribe);
  if (!subscribed) co_return fail("service_task_failed");
  if (!*subscribed) co_return fail((*subscribed).error().message());
  auto& [snapshot, receiver] = **subscribed;
  const std::uint64_t revision = snapshot.revision;
  if (auto r = c->out->json(protocol::success_reply(request.id, json::to_value(snapshot))); !r)
    co_return r;
  c->session_watch = std::make_shared<SessionWatch>(c->core, c->out, std::move(receiver), revision,
                                                    c->caller.is_phone());
  c->session_watch->start();
  co_return Result<void>{};
}

std::string unavailable(std::string_view method) {
  return "method_not_found: " + std::string(method);
}

// Takes one of the connection's request permits without waiting.
std::shared_ptr<void> take_permit(Connection& c) {
  if (*c.permits_in_use >= request_permits) return nullptr;
  ++*c.permits_in_use;
  return std::shared_ptr<void>(c.permits_in_use.get(),
                               [counter = c.permits_in_use](void*) { --*counter; });
}

// The viewer lane a hand-off names by "viewer_channel": one of this
// connection's viewers, or none.
std::shared_ptr<ViewerLane> handoff_viewer(Connection& c, const json::Value& params) {
  const auto channel = named_viewer_channel(params);
  if (!channel) return nullptr;
  auto it = c.viewers.find(*channel);
  if (it == c.viewers.end() || it->second->finished()) return nullptr;
  return it->second;
}

asio::awaitable<void> handoff_task(std::shared_ptr<Core> core, std::shared_ptr<Out> out,
                                   protocol::RpcRequest request, std::string key,
                                   std::shared_ptr<LiveRelay> live, std::shared_ptr<void> permit) {
  auto job = [core, method = request.method, params = request.params, key, live] {
    return handoff_request(*core, method, params, key, *live);
  };
  auto done = co_await run_blocking(core->blocking, job);
  Result<json::Value> answer = done ? std::move(*done) : fail("service_task_failed");
  std::string text;
  if (answer)
    text = protocol::success_reply(request.id, std::move(*answer));
  else
    text = co_await operation_failure(answer.error().message, request.id, core, request.method,
                                      request.params);
  (void)out->json(std::move(text));
  permit.reset();
}

asio::awaitable<Result<void>> start_handoff(const std::shared_ptr<Connection>& c,
                                            protocol::RpcRequest request) {
  auto lane = handoff_viewer(*c, request.params);
  if (!lane) {
    const std::string error = "handoff_viewer_unavailable";
    auto text =
        co_await operation_failure(error, request.id, c->core, request.method, request.params);
    co_return c->out->json(std::move(text));
  }
  auto permit = take_permit(*c);
  if (!permit)
    co_return c->out->json(
        protocol::failure_reply(request.id, std::string(protocol::rpc_limit_text)));
  asio::co_spawn(c->stream.get_executor(),
                 handoff_task(c->core, c->out, std::move(request), lane->key(), lane->live(),
                              std::move(permit)),
                 asio::detached);
  co_return Result<void>{};
}

// "remote.push.register" and a phone's own "remote.push.test": both are
// about the calling phone, so a local caller has no device to name.
asio::awaitable<Result<void>> phone_push_request(const std::shared_ptr<Connection>& c,
                                                 const protocol::RpcRequest& request, Route route) {
  auto& out = *c->out;
  auto remote = c->core->services.phone;
  if (!c->caller.is_phone() || !remote)
    co_return out.json(protocol::failure_reply(request.id, "remote_device_unknown"));
  auto permit = take_permit(*c);
  if (!permit)
    co_return out.json(protocol::failure_reply(request.id, std::string(protocol::rpc_limit_text)));
  auto job = [remote, route, device = c->caller.device_id,
              params = request.params]() -> Result<json::Value> {
    auto convert = [](auto r) -> Result<json::Value> {
      if (!r) {
        Error e(r.error().code);
        if (!r.error().cause.empty()) e.causes.push_back(r.error().cause);
        return std::unexpected(e);
      }
      return json::to_value(*r);
    };
    if (route == Route::push_test) return convert(phone::send_test(*remote, device));
    auto p = json::from_value<protocol::RemotePushRegisterParams>(params);
    if (!p) return fail("invalid_params: " + p.error().message());
    return convert(remote->register_push(device, *p));
  };
  auto done = co_await run_blocking(c->core->blocking, job);
  if (!done) co_return out.json(protocol::failure_reply(request.id, "service_task_failed"));
  if (!*done) co_return out.json(protocol::failure_reply(request.id, done->error().message));
  co_return out.json(protocol::success_reply(request.id, std::move(**done)));
}

// "remote.file.resolve", "remote.file.stat" and "remote.file.read_chunk":
// one blocking job each, bound to the caller's identity.
asio::awaitable<Result<void>> phone_file_request(const std::shared_ptr<Connection>& c,
                                                 const protocol::RpcRequest& request) {
  auto& out = *c->out;
  auto store = c->core->services.remote_files;
  if (!store) co_return out.json(protocol::failure_reply(request.id, unavailable(request.method)));
  auto permit = take_permit(*c);
  if (!permit)
    co_return out.json(protocol::failure_reply(request.id, std::string(protocol::rpc_limit_text)));
  const std::string identity = c->caller.is_phone() ? c->caller.device_id : "local";
  auto job = [store, repo = c->core->repository, identity, method = request.method,
              params = request.params]() -> Result<json::Value> {
    auto answer = [](auto r) -> Result<json::Value> {
      if (!r) return std::unexpected(r.error());
      return json::to_value(*r);
    };
    if (method == "remote.file.resolve") {
      auto p = json::from_value<protocol::RemoteFileResolveParams>(params);
      if (!p) return fail("invalid_params: " + p.error().message());
      return answer(store->resolve(*repo, identity, *p));
    }
    if (method == "remote.file.stat") {
      auto p = json::from_value<protocol::RemoteFileRef>(params);
      if (!p) return fail("invalid_params: " + p.error().message());
      return answer(store->stat(*repo, identity, *p));
    }
    auto p = json::from_value<protocol::RemoteFileReadChunkParams>(params);
    if (!p) return fail("invalid_params: " + p.error().message());
    return answer(store->read_chunk(*repo, identity, *p));
  };
  auto done = co_await run_blocking(c->core->file_work(), job);
  if (!done) co_return out.json(protocol::failure_reply(request.id, "service_task_failed"));
  if (!*done) co_return out.json(protocol::failure_reply(request.id, done->error().message));
  co_return out.json(protocol::success_reply(request.id, std::move(**done)));
}

asio::awaitable<Result<void>> handle_request(const std::shared_ptr<Connection>& c,
                                             const protocol::Frame& frame) {
  auto& out = *c->out;
  const std::string_view payload(reinterpret_cast<const char*>(frame.payload.data()),
                                 frame.payload.size());
  auto admission = admit(payload, c->hello_done, c->caller);
  if (auto* refusal = std::get_if<protocol::EnvelopeRefusal>(&admission))
    co_return out.json(protocol::failure_reply(refusal->id, refusal->message));
  auto& admitted = std::get<Admitted>(admission);
  auto& request = admitted.request;
  if (auto checked =
          check_remote_params(c->caller, *c->core->repository, request.method, request.params);
      !checked)
    co_return out.json(protocol::failure_reply(request.id, checked.error().message));
  switch (admitted.route) {
    case Route::hello: {
      c->hello_done = true;
      protocol::Hello hello{protocol::protocol_version, c->core->repository->host_id(),
                            c->core->instance_id, c->core->build};
      co_return out.json(protocol::success_reply(request.id, json::to_value(hello)));
    }
    case Route::desktop_watch: {
      if (!c->desktop_window && c->core->services.desktop)
        c->desktop_window.emplace(c->core->services.desktop->register_window());
      json::Object registered;
      registered.set("registered", true);
      co_return out.json(protocol::success_reply(request.id, std::move(registered)));
    }
    case Route::terminal_attach: start_attach(c, std::move(request)); co_return Result<void>{};
    case Route::session_watch: co_return co_await watch_sessions(c, request);
    case Route::push_register:
    case Route::push_test: co_return co_await phone_push_request(c, request, admitted.route);
    case Route::tunnel_open: co_return open_tunnel(c, request);
    case Route::phone_file: co_return co_await phone_file_request(c, request);
    case Route::handoff:
      if (auto channel = named_viewer_channel(request.params))
        co_await attach_settled(*c, *channel);
      co_return co_await start_handoff(c, std::move(request));
    case Route::request_task: {
      auto permit = take_permit(*c);
      if (!permit)
        co_return out.json(
            protocol::failure_reply(request.id, std::string(protocol::rpc_limit_text)));
      auto task = request_task(c->core, c->out, std::move(request.id), std::move(request.method),
                               std::move(request.params), std::move(permit));
      asio::co_spawn(c->stream.get_executor(), std::move(task), asio::detached);
      co_return Result<void>{};
    }
  }
  co_return Result<void>{};
}

void handle_channel_frame(Connection& c, const protocol::Frame& frame) {
  if (auto it = c.viewers.find(frame.channel); it != c.viewers.end()) {
    viewer_frame(c, it, frame);
    return;
  }
  if (auto it = c.tunnels.find(frame.channel); it != c.tunnels.end()) {
    tunnel_frame(c, it, frame);
    return;
  }
  // A channel without a viewer: late credits and closes of channels handed
  // out before are dropped.
  const bool handed_out = frame.channel != 0 && frame.channel < c.next_channel;
  const bool late =
      frame.kind == protocol::frame_kind::credit || frame.kind == protocol::frame_kind::close;
  if (handed_out && late) return;
  c.out->close_channel(frame.channel, "unknown_channel");
}

asio::awaitable<Result<void>> read_loop(const std::shared_ptr<Connection>& c) {
  std::array<int, 4> order{0, 1, 2, 3};
  for (;;) {
    std::shuffle(order.begin(), order.end(), c->order_rng);
    bool handled = false;
    for (int source : order) {
      switch (source) {
        case 0: {  // a service event (local callers only)
          if (!c->events) break;
          bool lagged = false;
          auto event = c->events->next(lagged);
          if (lagged) {
            json::Object scope;
            scope.set("scope", "navigation");
            if (auto r =
                    c->out->json(protocol::notification_text("desktop.resync", std::move(scope)));
                !r)
              co_return r;
            handled = true;
          } else if (event) {
            if (auto r = c->out->json(json::write(*event)); !r) co_return r;
            handled = true;
          } else if (c->events->closed()) {
            co_return Result<void>{};
          }
          break;
        }
        case 1:  // the closed flag
          if (c->out->closed()) {
            if (c->failure) co_return std::unexpected(*c->failure);
            co_return Result<void>{};
          }
          break;
        case 2:  // the writer freed space: viewers flush held-back output
          if (c->space_freed) {
            c->space_freed = false;
            flush_viewers(*c);
            for (auto& [channel, lane] : c->tunnels) lane->space_freed();
            handled = true;
          }
          break;
        case 3: {  // the next incoming frame
          if (c->incoming.empty()) {
            if (c->input_ended) co_return Result<void>{};
            break;
          }
          protocol::Frame frame = std::move(c->incoming.front());
          c->incoming.pop_front();
          c->reader_space.notify();
          if (frame.channel == 0 && frame.kind == protocol::frame_kind::data) {
            if (auto r = co_await handle_request(c, frame); !r) co_return r;
          } else {
            co_await attach_settled(*c, frame.channel);
            handle_channel_frame(*c, frame);
          }
          handled = true;
          break;
        }
      }
      if (handled) break;
    }
    if (!handled) {
      c->loop_idle = true;
      co_await c->loop_wake.wait();
      c->loop_idle = false;
    }
  }
}

}  // namespace

asio::awaitable<Result<void>> connection(const Caller& caller, const std::shared_ptr<Core>& core,
                                         Duplex& stream) {
  auto c = std::make_shared<Connection>(caller, core, std::move(stream));
  auto ex = c->stream.get_executor();
  std::weak_ptr<Connection> weak = c;
  c->out->on_closed = [weak] {
    if (auto s = weak.lock()) s->loop_wake.notify();
  };
  c->out->on_space_freed = [weak] {
    if (auto s = weak.lock()) {
      s->space_freed = true;
      s->loop_wake.notify();
    }
  };
  auto& events = c->core->services.events;
  if (!c->caller.is_phone() && events) {
    c->events = events->subscribe(events);
    // The broadcast may send from any thread; the wake-up is posted to the worker.
    c->events_watch = events->watch([weak, ex] {
      asio::post(ex, [weak] {
        if (auto s = weak.lock()) s->loop_wake.notify();
      });
    });
  }
  if (!c->caller.is_phone() && c->core->services.files) {
    c->file_changes =
        std::make_unique<FileChangeRelay>(*c->core->services.files, ex, [weak](std::string text) {
          if (auto s = weak.lock()) (void)s->out->json(std::move(text));
        });
  }
  const std::uint64_t registered = c->core->add_connection([weak] {
    if (auto s = weak.lock()) {
      s->out->set_closed();
      boost::system::error_code ignored;
      s->stream.cancel(ignored);
    }
  });
  asio::co_spawn(ex, reader_task(c),
                 asio::bind_cancellation_slot(c->reader_cancel.slot(), asio::detached));
  c->out->write_directly(c->stream.native_handle());
  asio::co_spawn(ex, writer_task(c), asio::detached);

  Result<void> result = co_await read_loop(c);

  // Teardown. Attaches still under way find the connection ended.
  c->ended = true;
  c->attach_settled.notify();
  c->desktop_window.reset();
  c->core->remove_connection(registered);
  if (c->events_watch) events->unwatch(c->events_watch);
  c->file_changes.reset();
  c->reader_cancel.emit(asio::cancellation_type::terminal);
  if (c->session_watch) c->session_watch->abort();
  for (auto& [channel, lane] : c->viewers) lane->abort();
  c->viewers.clear();
  // Lanes completing a close finish it on their own.
  c->closing.clear();
  c->tunnels.clear();
  c->out->set_closed();
  while (!c->writer_finished) co_await c->writer_done.wait();
  c->out->on_closed = nullptr;
  c->out->on_space_freed = nullptr;
  co_return result;
}

}  // namespace tarv::server
