#include "tarv/protocol/frame_io.hpp"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::protocol {
namespace {

std::error_code last_errno() { return {errno, std::system_category()}; }

// Keeps a SIGPIPE that our own write to a pipe raises from reaching the
// process: the signal is thread-directed, so blocking it in this thread and
// consuming it before unblocking leaves every other thread untouched.
class SigpipeShield {
 public:
  SigpipeShield() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  SigpipeShield(const SigpipeShield&) = delete;
  SigpipeShield& operator=(const SigpipeShield&) = delete;

  ~SigpipeShield() {
    if (raised_ && !already_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&sigpipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

  void note_epipe() { raised_ = true; }

 private:
  sigset_t sigpipe_{};
  sigset_t previous_{};
  bool already_pending_ = false;
  bool raised_ = false;
};

std::expected<void, std::error_code> write_all_pipe(int fd, const std::uint8_t* data,
                                                    std::size_t size) {
  SigpipeShield shield;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A non-blocking pipe that is full: wait for room.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return std::unexpected(last_errno());
        continue;
      }
      if (errno == EPIPE) shield.note_epipe();
      return std::unexpected(last_errno());
    }
    if (n == 0) return std::unexpected(make_error_code(FrameErrc::WriteZero));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK) return write_all_pipe(fd, data + done, size - done);
      return std::unexpected(last_errno());
    }
    if (n == 0) return std::unexpected(make_error_code(FrameErrc::WriteZero));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

ReadFrameResult read_frame(int fd) {
  FrameDecoder decoder;
  while (!decoder.complete()) {
    const auto space = decoder.space();
    const ssize_t n = ::read(fd, space.data(), space.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_errno());
    }
    if (n == 0) return decoder.end_of_stream();
    if (auto ok = decoder.commit(static_cast<std::size_t>(n)); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return std::optional<Frame>{decoder.take()};
}

std::expected<void, std::error_code> write_frame_to_pipe(int fd, const Frame& frame) {
  auto encoded = encode(frame);
  if (!encoded) return std::unexpected(encoded.error());
  return write_all_pipe(fd, encoded->data(), encoded->size());
}

std::expected<bool, std::error_code> try_write_frame_to_pipe(int fd, const Frame& frame) {
  auto encoded = encode(frame);
  if (!encoded) return std::unexpected(encoded.error());
  // Up to PIPE_BUF bytes a pipe takes a write whole or not at all.
  if (encoded->size() > PIPE_BUF) return false;
  SigpipeShield shield;
  for (;;) {
    const ssize_t n = ::write(fd, encoded->data(), encoded->size());
    if (n >= 0) {
      const auto sent = static_cast<std::size_t>(n);
      if (sent == encoded->size()) return true;
      // Not expected of a pipe; the rest must follow before anything else.
      auto rest = write_all_pipe(fd, encoded->data() + sent, encoded->size() - sent);
      if (!rest) return std::unexpected(rest.error());
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return false;
    if (errno == EPIPE) shield.note_epipe();
    return std::unexpected(last_errno());
  }
}

std::expected<void, std::error_code> write_frame(int fd, const Frame& frame) {
  auto encoded = encode(frame);
  if (!encoded) return std::unexpected(encoded.error());
  // A descriptor needs no flush: every byte has reached the kernel once written.
  return write_all(fd, encoded->data(), encoded->size());
}

}  // namespace tarv::protocol
