#include "direct_path.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tarv/protocol/key_probe.hpp"

namespace tarv::client {

namespace {

// The holder reads its viewers all the time: a write that waits this long
// meets a holder that is gone or stuck.
constexpr int send_limit_ms = 2000;
// The stream's one channel on a direct socket.
constexpr std::uint32_t path_channel = 1;

}  // namespace

DirectPath::DirectPath(UniqueFd fd, std::uint32_t channel)
    : fd_(std::move(fd)), channel_(channel) {}

Result<void> DirectPath::send(std::uint8_t kind, protocol::ByteView payload) {
  auto encoded = protocol::encode(path_channel, kind, payload);
  if (!encoded) return fail(encoded.error().message());
  std::lock_guard lock(write_mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(send_limit_ms);
  for (std::size_t at = 0; at < encoded->size();) {
    const ssize_t n =
        ::send(fd_.get(), encoded->data() + at, encoded->size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{fd_.get(), POLLOUT, 0};
      if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) >= 0) continue;
      return fail("direct path write timed out");
    }
    return fail(n < 0 ? std::strerror(errno) : "direct path closed");
  }
  if (kind == protocol::frame_kind::data) protocol::key_probe::stamp("client.wire");
  return {};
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
