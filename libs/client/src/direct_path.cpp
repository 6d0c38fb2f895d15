#include "direct_path.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::client {

namespace {

// The stream's one channel on a direct socket.
constexpr std::uint32_t path_channel = 1;

// What the socket takes now of `data`; an error once it has broken.
std::expected<std::size_t, int> send_now(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    const ssize_t n = ::send(fd, data + at, size - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return std::unexpected(n < 0 ? errno : EPIPE);
  }
  return at;
}

}  // namespace

DirectPath::DirectPath(UniqueFd fd, std::uint32_t channel)
    : fd_(std::move(fd)), channel_(channel) {}

Result<void> DirectPath::send(std::uint8_t kind, protocol::ByteView payload) {
  auto encoded = protocol::encode(path_channel, kind, payload);
  if (!encoded) return fail(encoded.error().message());
  // Credit is never refused for room: the holder's output waits on it.
  std::lock_guard lock(write_mutex_);
  return put(std::move(*encoded));
}

Result<void> DirectPath::send_input(protocol::ByteView bytes) {
  std::vector<std::uint8_t> encoded;
  encoded.reserve(bytes.size() + (bytes.size() / protocol::max_stream_data + 1) * 9);
  for (std::size_t at = 0; at < bytes.size(); at += protocol::max_stream_data) {
    const std::size_t n = std::min<std::size_t>(protocol::max_stream_data, bytes.size() - at);
    auto frame = protocol::encode(path_channel, protocol::frame_kind::data, bytes.subspan(at, n));
    if (!frame) return fail(frame.error().message());
    encoded.insert(encoded.end(), frame->begin(), frame->end());
  }
  if (encoded.empty()) return {};
  std::lock_guard lock(write_mutex_);
  if (!broken_ && waiting_locked() + encoded.size() > max_waiting_input)
    return fail(std::string(direct_path_full_text));
  auto put_now = put(std::move(encoded));
  if (put_now && waiting_locked() == 0) protocol::key_probe::stamp("client.wire");
  return put_now;
}

std::size_t DirectPath::waiting() const {
  std::lock_guard lock(write_mutex_);
  return waiting_locked();
}

bool DirectPath::broken() const {
  std::lock_guard lock(write_mutex_);
  return broken_;
}

Result<void> DirectPath::put(std::vector<std::uint8_t> encoded) {
  if (broken_) return fail("direct path closed");
  std::size_t taken = 0;
  if (waiting_locked() == 0) {
    auto sent = send_now(fd_.get(), encoded.data(), encoded.size());
    if (!sent) {
      broken_ = true;
      return fail(std::strerror(sent.error()));
    }
    taken = *sent;
    if (taken == encoded.size()) return {};
  }
  if (waiting_from_ > 0 && waiting_from_ == waiting_.size()) {
    waiting_.clear();
    waiting_from_ = 0;
  }
  waiting_.insert(waiting_.end(), encoded.begin() + static_cast<std::ptrdiff_t>(taken),
                  encoded.end());
  if (draining_) return {};
  try {
    std::thread([self = shared_from_this()] { self->drain(); }).detach();
  } catch (const std::system_error&) {
    // Nothing can carry what waits: the path ends, and its stream
    // re-attaches from a snapshot as for any path that closed.
    broken_ = true;
    ::shutdown(fd_.get(), SHUT_RDWR);
    return fail("direct path closed");
  }
  draining_ = true;
  return {};
}

void DirectPath::drain() {
  std::unique_lock lock(write_mutex_);
  while (!broken_ && waiting_locked() > 0) {
    auto sent = send_now(fd_.get(), waiting_.data() + waiting_from_, waiting_locked());
    if (!sent) {
      broken_ = true;
      break;
    }
    waiting_from_ += *sent;
    if (waiting_locked() == 0) break;
    // Keeping the half written at the front small: the holder reads in
    // pieces far smaller than what a paste leaves waiting.
    if (waiting_from_ >= waiting_.size() / 2) {
      waiting_.erase(waiting_.begin(),
                     waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_from_));
      waiting_from_ = 0;
    }
    // Waiting for room without the lock, so that keys and credit queue on
    // meanwhile; `shut` wakes it.
    lock.unlock();
    pollfd p{fd_.get(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, -1);
    lock.lock();
    if (ready < 0 && errno != EINTR) broken_ = true;
  }
  if (broken_) {
    waiting_.clear();
    waiting_from_ = 0;
  } else if (waiting_locked() == 0) {
    waiting_.clear();
    waiting_from_ = 0;
  }
  draining_ = false;
}

DirectPath::Read DirectPath::read() {
  for (;;) {
    if (begin_ < end_) {
      auto taken = decoder_.feed(protocol::ByteView(buffer_.data() + begin_, end_ - begin_));
      if (!taken) {
        ended_ = true;
        return Read{Read::Kind::ended, {}};
      }
      begin_ += *taken;
      if (decoder_.complete()) {
        auto frame = decoder_.take();
        // Only the stream's records come this way; anything else is a
        // holder that broke the path's rules.
        if (frame.channel != path_channel || frame.kind == protocol::frame_kind::credit ||
            frame.kind == protocol::frame_kind::reply) {
          ended_ = true;
          return Read{Read::Kind::ended, {}};
        }
        frame.channel = channel_;
        return Read{Read::Kind::frame, std::move(frame)};
      }
      continue;
    }
    if (ended_) return Read{Read::Kind::ended, {}};
    begin_ = end_ = 0;
    const ssize_t n = ::recv(fd_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read{};
    ended_ = true;
    return Read{Read::Kind::ended, {}};
  }
}

void DirectPath::shut() { ::shutdown(fd_.get(), SHUT_RDWR); }

}  // namespace tarv::client
