#include "frame_source.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tarv::client {

namespace {

std::error_code read_error() { return {errno, std::system_category()}; }

}  // namespace

protocol::ReadFrameResult FrameSource::next() {
  for (;;) {
    if (begin_ < end_) {
      auto taken = decoder_.feed(protocol::ByteView(buffer_.data() + begin_, end_ - begin_));
      if (!taken) return std::unexpected(taken.error());
      begin_ += *taken;
      if (decoder_.complete()) return std::optional<protocol::Frame>{decoder_.take()};
      continue;
    }
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) return decoder_.end_of_stream();
  }
}

std::expected<bool, std::error_code> FrameSource::fill() {
  begin_ = end_ = 0;
  if (socket_) return fill_from_socket();
  for (;;) {
    const ssize_t n = ::read(output_.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(read_error());
    // The bridge's output ended: it ended, or it handed the socket over.
    socket_ = link_ ? link_->after_output_end() : nullptr;
    if (!socket_) return false;
    output_.reset();
    return fill_from_socket();
  }
}

std::expected<bool, std::error_code> FrameSource::fill_from_socket() {
  for (;;) {
    pollfd fds[2] = {{socket_->get(), POLLIN, 0}, {link_->watch_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_error());
    }
    // The bridge says nothing once it has handed over: anything from its
    // end is its end.
    if (fds[1].revents) return false;
    if (!fds[0].revents) continue;
    const ssize_t n = ::read(socket_->get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A service that ended with our bytes unread resets the connection:
    // through the bridge that was the end of its output, and so it is here.
    return false;
  }
}

}  // namespace tarv::client
