#include "bridge_input.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::client {

namespace {

// How long the rest of a frame the socket took only in part may wait for
// room. A frame within the direct limit is taken whole or not at all; this
// bounds the wait should a kernel ever cut one.
constexpr int rest_wait_ms = 2000;

// The rest of a frame the socket took only in part, written before the
// order lock is let go: nothing may come between its bytes.
bool finish(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, rest_wait_ms) <= 0) return false;
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

BridgeInput::Direct BridgeInput::write_now(const protocol::Frame& frame) {
  if (frame.payload.size() > direct_frame_limit) return Direct::queue;
  std::lock_guard lock(order_);
  if (handed_ > 0) return Direct::queue;
  auto encoded = protocol::encode(frame);
  if (!encoded) return Direct::queue;
  ssize_t n;
  do {
    n = ::send(fd_.get(), encoded->data(), encoded->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Direct::queue;
  const auto sent = static_cast<std::size_t>(n);
  // A frame cut short would garble every later one: the link is ended
  // instead, and the bridge's end ends this connection as any failure does.
  if (!finish(fd_.get(), encoded->data() + sent, encoded->size() - sent))
    ::shutdown(fd_.get(), SHUT_RDWR);
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire");
  return Direct::written;
}

std::error_code BridgeInput::write_handed(const protocol::Frame& frame) {
  auto written = protocol::write_frame(fd_.get(), frame);
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire.writer");
  std::lock_guard lock(order_);
  --handed_;
  return written ? std::error_code{} : written.error();
}

}  // namespace tarv::client
