#include "tarv/holder/serve_loop.hpp"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "tarv/holder/platform.hpp"
#include "tarv/holder/pty_output.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::holder {

namespace {

using namespace std::chrono_literals;

// A controller whose queue has had no room for a read this long is
// released: the program's output must not stall behind it for good.
constexpr auto stall_limit = 5s;
// Reads of the PTY per wake-up before the loop looks at its other
// descriptors again: a streaming program cannot starve the links.
constexpr int reads_per_turn = 8;
// How often a kernel without pidfds is asked whether the program ended.
constexpr auto exit_tick = 100ms;
// Output read between two trims of the heap while output flows. A
// printing program's history lets go of pages all along, and the
// allocator keeps what was freed below the top of its heap: without a
// trim now and then, that waits for the next checkpoint (megabytes per
// printing holder). Counted in bytes, not reads: a printing program's
// reads are about a kilobyte each, and a trim every few dozen of them
// took a tenth of the holder's time. What a megabyte of output frees is
// about what it allocated.
constexpr std::uint64_t bytes_per_trim = 1 << 20;

int timeout_ms(ServeLoop::Clock::time_point now, ServeLoop::Clock::time_point until) {
  if (until == ServeLoop::Clock::time_point::max()) return -1;
  if (until <= now) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

}  // namespace

ServeLoop::ServeLoop(Served served, State& state)
    : served_(std::move(served)),
      state_(state),
      checkpoints_(served_.options.checkpoint_interval),
      program_end_(served_.program_end) {}

ConnectionContext ServeLoop::context() {
  return ConnectionContext{served_.spec, state_, served_.control, served_.pid, served_.end_holder};
}

bool ServeLoop::may_read_output() {
  if (state_.output_closed) return false;
  // A direct viewer far behind holds the program, as a slow terminal would.
  if (state_.direct_holds()) return false;
  return !state_.connection || state_.connection->frames->has_room(slots_per_read, bytes_per_read);
}

Link* ServeLoop::controller() {
  if (!state_.connection) return nullptr;
  for (auto& l : links_)
    if (l->fd() >= 0 && l->id() == state_.connection->id) return l.get();
  return nullptr;
}

void ServeLoop::program_ended(Result<std::int32_t> code) {
  program_end_ = -1;
  state_.exited = true;
  state_.exit_code = code ? std::optional(*code) : std::nullopt;
}

void ServeLoop::read_output(Clock::time_point now) {
  // The first read of a wake-up is what a keystroke's echo is: it is sent
  // before the model reads it. Later reads of the same wake-up belong to a
  // program that writes on, and leave together at the turn's end.
  const std::function<void()> send_now = [this, now] {
    if (Link* link = controller()) settle(*link, link->flush(now));
  };
  const std::function<void()> later;
  for (int i = 0; i < reads_per_turn && may_read_output(); ++i) {
    const auto r = holder::read_output(state_, served_.master, served_.options.panic_on,
                                       served_.end_holder, i == 0 ? send_now : later);
    if (r == Output::drained) return;
    if (r == Output::closed) {
      state_.output_closed = true;
      return;
    }
    if (state_.output_bytes - output_at_trim_ >= bytes_per_trim) {
      ::malloc_trim(0);
      output_at_trim_ = state_.output_bytes;
    }
  }
}

void ServeLoop::accept_links(Clock::time_point now) {
  for (;;) {
    UniqueFd conn(::accept4(served_.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!conn) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: all taken; anything else (out of descriptors) is met again
      // on the next wake-up rather than ending the holder.
      return;
    }
    // Only the user who owns this holder may read or steer it: nothing
    // is read from or sent to anybody else.
    if (!peer_is_same_user(conn.get())) continue;
    links_.push_back(std::make_unique<Link>(std::move(conn), now));
  }
}

void ServeLoop::settle(Link& link, const Result<bool>& step) {
  if (step && *step) return;
  if (!step)
    std::fprintf(stderr, "holder core connection ended: %s\n", step.error().message.c_str());
  link.close(state_);
}

void ServeLoop::flush_links(Clock::time_point now) {
  for (auto& l : links_)
    if (l->fd() >= 0 && l->controlling()) settle(*l, l->flush(now));
  for (auto& v : state_.direct) v->flush(now);
}

void ServeLoop::serve_direct(const std::vector<pollfd>& fds, std::size_t first,
                             Clock::time_point now) {
  for (std::size_t i = 0; i < direct_polled_; ++i) {
    const short ev = fds[first + i].revents;
    DirectViewer& v = *state_.direct[i];
    if (ev == 0 || !v.open()) continue;
    if (ev & POLLOUT) v.flush(now);
    if (!(ev & (POLLIN | POLLHUP | POLLERR))) continue;
    std::string typed;
    v.on_readable(typed, now);
    // A program that has ended reads nothing more: what a viewer types
    // now is refused, as the relay refuses it once the launch has ended,
    // and the viewer's exit close follows its last output.
    if (!typed.empty() && !state_.exited) {
      protocol::key_probe::stamp("holder.in");
      state_.user_input(std::move(typed));
    }
  }
}

void ServeLoop::ask_for_held_input() {
  // Keys that meet held input ask as they are read; keys read before the
  // service held the viewer ask as the hold comes, when the viewer may
  // send nothing more.
  if (state_.exited) return;
  for (auto& v : state_.direct)
    if (v->open() && v->take_ask()) ask_for_input(v->id());
}

void ServeLoop::ask_for_input(std::uint64_t viewer) {
  json::Object notice;
  notice.set("kind", json::Value("direct_waiting"));
  notice.set("viewer", json::Value(viewer));
  const std::string text = json::to_text(json::Value(std::move(notice)));
  state_.publish(protocol::Frame{0, 0, protocol::Bytes(text.begin(), text.end())});
}

void ServeLoop::check_deadlines(Clock::time_point now) {
  for (auto& l : links_)
    if (l->fd() >= 0) settle(*l, l->on_deadline(now));
  // A viewer that takes output without ever granting credit for it is
  // truly behind: its socket closes and it re-attaches from a snapshot.
  for (auto& v : state_.direct)
    if (v->stuck(now)) {
      std::fprintf(stderr, "holder closed direct viewer %llu: no credit for 2s\n",
                   static_cast<unsigned long long>(v->id()));
      v->let_go(now);
    }
  if (state_.connection && !state_.connection->frames->has_room(slots_per_read, bytes_per_read)) {
    if (!stalled_since_ || stalled_id_ != state_.connection->id) {
      stalled_since_ = now;
      stalled_id_ = state_.connection->id;
    } else if (now - *stalled_since_ >= stall_limit) {
      std::fprintf(stderr, "holder released core relay %llu: no output read for 5s\n",
                   static_cast<unsigned long long>(stalled_id_));
      state_.release_connection();
      stalled_since_.reset();
      flush_links(now);
    }
  } else {
    stalled_since_.reset();
  }
  served_.control.escalate(now);
}

void ServeLoop::drop_closed() {
  std::erase_if(links_, [](const auto& l) { return l->fd() < 0; });
  // What a viewer typed before it was let go follows what it typed before;
  // an ended program reads nothing more.
  for (auto& v : state_.direct)
    if (!v->open())
      if (std::string typed = v->take_last_typed(); !typed.empty() && !state_.exited)
        state_.user_input(std::move(typed));
  std::erase_if(state_.direct, [](const auto& v) { return !v->open(); });
}

Status ServeLoop::serve() {
  std::optional<Clock::time_point> ended_unattached;
  std::vector<pollfd> fds;
  for (;;) {
    auto now = Clock::now();
    auto wake = Clock::time_point::max();
    if (state_.exited && state_.output_closed) {
      if (state_.attached) return {};
      // Nobody may ever come for this launch (the service is gone for
      // good): after a grace period the evidence goes to disk instead.
      if (!ended_unattached) ended_unattached = now;
      const auto until = *ended_unattached + served_.options.unattached_linger;
      if (now >= until) return {};
      wake = until;
    }
    if (auto due = checkpoints_.run(state_, served_.spec, served_.pid, now))
      wake = std::min(wake, *due);
    for (const auto& l : links_) wake = std::min(wake, l->deadline());
    for (const auto& v : state_.direct) wake = std::min(wake, v->stuck_at());
    if (stalled_since_) wake = std::min(wake, *stalled_since_ + stall_limit);
    if (auto due = served_.control.escalation_due()) wake = std::min(wake, *due);
    if (program_end_ < 0 && !state_.exited) wake = std::min(wake, now + exit_tick);

    const bool reading = may_read_output();
    short master_events = 0;
    if (reading) master_events |= POLLIN;
    if (state_.input.waiting()) master_events |= POLLOUT;
    // A terminal whose other side is gone reports a hang-up whatever is
    // asked: while its output may not be read, it would wake the loop
    // without end.
    const bool watch_master = reading || (master_events && !master_hung_up_);
    fds.clear();
    fds.push_back({served_.listener, POLLIN, 0});
    fds.push_back({watch_master ? served_.master : -1, master_events, 0});
    fds.push_back({state_.exited ? -1 : program_end_, POLLIN, 0});
    for (const auto& l : links_) fds.push_back({l->fd(), l->events(), 0});
    // Viewers a command adds during this turn are polled from the next.
    direct_polled_ = state_.direct.size();
    for (const auto& v : state_.direct) fds.push_back({v->fd(), v->events(), 0});

    const int r = ::poll(fds.data(), fds.size(), timeout_ms(now, wake));
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail_errno(errno, "poll");
    }
    now = Clock::now();
    if (fds[2].revents) {
      if (auto code = served_.try_wait()) program_ended(std::move(*code));
    } else if (program_end_ < 0 && !state_.exited) {
      if (auto code = served_.try_wait()) program_ended(std::move(*code));
    }
    if (fds[1].revents & POLLOUT) state_.input.flush();
    // Commands first: a keystroke reaches the program before the holder
    // turns to anything else.
    auto ctx = context();
    const std::size_t link_count = links_.size();
    for (std::size_t i = 0; i < link_count; ++i) {
      Link& l = *links_[i];
      const short ev = fds[3 + i].revents;
      if (ev == 0 || l.fd() < 0) continue;
      if (ev & POLLOUT) settle(l, l.flush(now));
      if (l.fd() >= 0 && (ev & (POLLIN | POLLHUP | POLLERR))) settle(l, l.on_readable(ctx, now));
    }
    serve_direct(fds, 3 + link_count, now);
    ask_for_held_input();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (reading) {
        read_output(now);
      } else if (fds[1].revents & POLLHUP) {
        master_hung_up_ = true;
      }
    }
    if (master_hung_up_ && reading) master_hung_up_ = false;
    if (fds[0].revents & POLLIN) accept_links(now);
    // The output that events above queued leaves now, not a wake-up later.
    flush_links(now);
    check_deadlines(now);
    drop_closed();
  }
}

void ServeLoop::send_exit_notice(std::chrono::milliseconds limit) {
  json::Object notice;
  notice.set("exit_code", state_.exit_code ? json::Value(std::int64_t{*state_.exit_code})
                                           : json::Value(nullptr));
  const std::string text = json::to_text(json::Value(std::move(notice)));
  // Direct viewers get the end as the service gives it: their close, after
  // the last output queued for them.
  state_.to_direct(protocol::frame_kind::close, text);
  state_.publish_last(
      protocol::Frame{1, protocol::frame_kind::close, protocol::Bytes(text.begin(), text.end())});
  // The controller is drained within `limit`. A viewer's last output waits
  // for its credit, so its grants are read meanwhile (what it types is the
  // ended program's no more); one still reading is not cut off by a clock
  // that ran while the machine was busy elsewhere, and one that stops
  // moving is let go as it would be while serving.
  const auto start = Clock::now();
  const auto deadline = start + limit;
  const auto let_go_at = [start](const DirectViewer& v) {
    return std::max(start, v.moved_at()) + direct::stuck_limit;
  };
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    Link* link = controller();
    if (link && now < deadline) settle(*link, link->flush(now));
    for (auto& v : state_.direct)
      if (v->open() && (v->drained() || now >= let_go_at(*v))) v->close();
    drop_closed();
    link = controller();
    const bool link_done = !link || link->fd() < 0 || !link->has_output() || now >= deadline;
    if (link_done && state_.direct.empty()) return;
    auto wake = link_done ? Clock::time_point::max() : deadline;
    for (const auto& v : state_.direct) wake = std::min(wake, let_go_at(*v));
    fds.clear();
    if (!link_done) fds.push_back({link->fd(), POLLOUT, 0});
    const std::size_t first = fds.size();
    for (const auto& v : state_.direct) fds.push_back({v->fd(), v->events(), 0});
    if (::poll(fds.data(), fds.size(), timeout_ms(now, wake)) < 0 && errno != EINTR) return;
    const auto after = Clock::now();
    for (std::size_t i = 0; i < state_.direct.size(); ++i) {
      const short ev = fds[first + i].revents;
      DirectViewer& v = *state_.direct[i];
      if (ev & POLLOUT) v.flush(after);
      if (!(ev & (POLLIN | POLLHUP | POLLERR))) continue;
      std::string typed;
      v.on_readable(typed, after);
    }
  }
}

}  // namespace tarv::holder
