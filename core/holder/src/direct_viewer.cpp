#include "tarv/holder/direct_viewer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "tarv/protocol/held_output.hpp"

namespace tarv::holder {

namespace {

// One read of a viewer's frames: credit grants and keystrokes.
constexpr std::size_t viewer_read = 16'384;
// Keystrokes held before the fence: at this many the viewer is read no
// more until the fence comes (a paste typed just after the switch), so
// the rest waits in its socket and at the viewer, in order, rather than
// being lost.
constexpr std::size_t max_held_input = 65'536;

std::uint32_t le32(const protocol::Bytes& b) {
  return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

}  // namespace

DirectViewer::DirectViewer(UniqueFd fd, std::uint64_t id) : fd_(std::move(fd)), id_(id) {}

bool DirectViewer::reading_paused() const {
  return !input_open_ && held_input_.size() >= max_held_input;
}

short DirectViewer::events() const {
  short e = reading_paused() ? 0 : POLLIN;
  if (wire_sent_ < wire_.size()) e |= POLLOUT;
  return e;
}

bool DirectViewer::append(std::uint8_t kind, std::string_view payload, Clock::time_point now,
                          bool send) {
  if (!open()) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
  if (kind != protocol::frame_kind::data) {
    queue_.push_back(
        protocol::Frame{direct::channel, kind, protocol::Bytes(bytes, bytes + payload.size())});
    return flush(now);
  }
  queued_ += payload.size();
  if (queued_ > direct::budget) {
    let_go(now);
    return false;
  }
  protocol::queue_output(queue_, direct::channel, protocol::ByteView(bytes, payload.size()));
  return send ? flush(now) : true;
}

void DirectViewer::encode(const protocol::Frame& frame) {
  if (wire_sent_ == wire_.size()) {
    wire_.clear();
    wire_sent_ = 0;
  }
  const auto header = protocol::encode_header(
      {frame.channel, frame.kind, static_cast<std::uint32_t>(frame.payload.size())});
  wire_.append(reinterpret_cast<const char*>(header.data()), header.size());
  wire_.append(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
}

bool DirectViewer::flush(Clock::time_point now) {
  if (!open()) return false;
  // Frames leave in order; output only within the credit window.
  while (!queue_.empty()) {
    const auto& first = queue_.front();
    const bool data = first.kind == protocol::frame_kind::data;
    if (data && first.payload.size() > credit_) break;
    encode(first);
    if (data) {
      if (in_flight_ == 0) waiting_since_ = now;
      credit_ -= first.payload.size();
      in_flight_ += first.payload.size();
      queued_ -= first.payload.size();
    }
    queue_.pop_front();
  }
  while (wire_sent_ < wire_.size()) {
    const ssize_t n = ::send(fd_.get(), wire_.data() + wire_sent_, wire_.size() - wire_sent_,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      close();
      return false;
    }
    wire_sent_ += static_cast<std::size_t>(n);
    moved_at_ = now;
  }
  return true;
}

bool DirectViewer::on_readable(std::string& typed, Clock::time_point now) {
  if (!open()) return false;
  std::array<std::uint8_t, viewer_read> buffer;
  for (;;) {
    if (reading_paused()) {
      // Unread, a viewer that went away still shows: its end is its close.
      pollfd p{fd_.get(), 0, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) {
        close();
        return false;
      }
      return true;
    }
    const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {
      close();
      return false;
    }
    protocol::ByteView rest(buffer.data(), static_cast<std::size_t>(got));
    while (!rest.empty()) {
      auto used = decoder_.feed(rest);
      if (!used) {
        close();
        return false;
      }
      rest = rest.subspan(*used);
      if (!decoder_.complete()) continue;
      if (!record(decoder_.take(), typed, now)) {
        close();
        return false;
      }
    }
    if (static_cast<std::size_t>(got) < buffer.size()) return true;
  }
}

bool DirectViewer::record(const protocol::Frame& frame, std::string& typed, Clock::time_point now) {
  if (frame.channel != direct::channel) return false;
  switch (frame.kind) {
    case protocol::frame_kind::credit: {
      if (!protocol::validate_frame(frame)) return false;
      const std::uint32_t grant = le32(frame.payload);
      if (grant > in_flight_) return false;
      in_flight_ -= grant;
      credit_ += grant;
      waiting_since_ = moved_at_ = now;
      return flush(now);
    }
    case protocol::frame_kind::data: {
      const std::string_view keys(reinterpret_cast<const char*>(frame.payload.data()),
                                  frame.payload.size());
      if (input_open_) {
        typed.append(keys);
        return true;
      }
      held_input_.append(keys);
      if (fenced_ && !asked_) ask_ = asked_ = true;
      return true;
    }
    default: return false;
  }
}

std::string DirectViewer::open_input() {
  input_open_ = fenced_ = true;
  ask_ = asked_ = false;
  return std::exchange(held_input_, {});
}

void DirectViewer::hold_input() {
  // Only the service holds, and only after the fence (it may hold at the
  // fence itself, when the viewer may not type yet): keystrokes already
  // waiting are judged anew.
  input_open_ = false;
  fenced_ = true;
  ask_ = asked_ = !held_input_.empty();
}

bool DirectViewer::take_ask() { return std::exchange(ask_, false); }

bool DirectViewer::stuck(Clock::time_point now) const { return now >= stuck_at(); }

DirectViewer::Clock::time_point DirectViewer::stuck_at() const {
  // While its keystrokes wait for the fence its credit waits unread
  // behind them: it is not the viewer that is slow.
  if (!open() || queued_ <= direct::pace_low || in_flight_ == 0 || reading_paused())
    return Clock::time_point::max();
  return waiting_since_ + direct::stuck_limit;
}

void DirectViewer::let_go(Clock::time_point now) {
  if (!open()) return;
  // Shutting our reading side makes the viewer's next write fail (a local
  // stream socket checks it as it queues), while what it queued before
  // stays to be read: no keystroke falls between the two. Closed with
  // bytes unread, those would be lost though its writes had succeeded.
  ::shutdown(fd_.get(), SHUT_RD);
  while (!reading_paused() && on_readable(last_typed_, now)) {
  }
  close();
}

void DirectViewer::close() {
  if (!fd_) return;
  ::shutdown(fd_.get(), SHUT_RDWR);
  fd_.reset();
  queue_.clear();
  queued_ = 0;
}

}  // namespace tarv::holder
