#include "bridge_input.hpp"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::client {

namespace {

std::error_code send_error() { return {errno, std::system_category()}; }

// The rest of a frame the socket took only part of: it must follow before
// anything else, so it is written here, waiting for room.
std::expected<void, std::error_code> send_rest(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return std::unexpected(send_error());
        continue;
      }
      return std::unexpected(send_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// One attempt that never waits: true when the whole frame went in, false
// when it does not fit now or is larger than one write queues whole.
std::expected<bool, std::error_code> try_send_frame(int fd, const protocol::Frame& frame) {
  auto encoded = protocol::encode(frame);
  if (!encoded) return std::unexpected(encoded.error());
  if (encoded->size() > PIPE_BUF) return false;
  for (;;) {
    const ssize_t n = ::send(fd, encoded->data(), encoded->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      const auto sent = static_cast<std::size_t>(n);
      if (sent == encoded->size()) return true;
      auto rest = send_rest(fd, encoded->data() + sent, encoded->size() - sent);
      if (!rest) return std::unexpected(rest.error());
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    return std::unexpected(send_error());
  }
}

}  // namespace

BridgeInput::Direct BridgeInput::write_now(const protocol::Frame& frame) {
  std::lock_guard lock(order_);
  if (handed_ > 0) return Direct::queue;
  // A failed write is left to the writer thread, which meets it again and
  // reports it as the connection's failure.
  auto written = socket_ ? try_send_frame(socket_->get(), frame)
                         : protocol::try_write_frame_to_pipe(fd_.get(), frame);
  if (!written || !*written) return Direct::queue;
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire");
  return Direct::written;
}

std::error_code BridgeInput::write_handed(const protocol::Frame& frame) {
  std::shared_ptr<UniqueFd> socket;
  int pipe = -1;
  {
    std::lock_guard lock(order_);
    socket = socket_;
    pipe = fd_.get();
  }
  // The pipe is closed only while nothing handed is unwritten (use_socket),
  // so it is still open here.
  auto written = socket ? protocol::write_frame(socket->get(), frame)
                        : protocol::write_frame_to_pipe(pipe, frame);
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire.writer");
  std::lock_guard lock(order_);
  --handed_;
  if (written) return {};
  // A service that ended with our bytes unread resets the socket; through
  // the bridge that was a closed pipe, and it is reported as one.
  if (written.error() == std::errc::connection_reset)
    return std::error_code(EPIPE, std::system_category());
  return written.error();
}

bool BridgeInput::use_socket(std::shared_ptr<UniqueFd> socket) {
  std::lock_guard lock(order_);
  if (handed_ > 0) return false;
  socket_ = std::move(socket);
  fd_.reset();
  return true;
}

void BridgeInput::shut_down() {
  std::lock_guard lock(order_);
  if (socket_) ::shutdown(socket_->get(), SHUT_RDWR);
}

}  // namespace tarv::client
