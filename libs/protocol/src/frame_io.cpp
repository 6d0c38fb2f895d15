#include "tarv/protocol/frame_io.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarv::protocol {
namespace {

std::error_code last_errno() { return {errno, std::system_category()}; }

// Reads until `buffer` is full. Ending before the first byte is reported as
// `clean_end` (only meaningful to the caller reading a frame's first byte).
struct ExactRead {
  std::error_code error;
  bool clean_end = false;
};

ExactRead read_exact(int fd, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {last_errno()};
    }
    if (n == 0) {
      if (done == 0) return {make_error_code(FrameErrc::early_eof), true};
      return {make_error_code(FrameErrc::early_eof)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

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
      if (errno == EPIPE) shield.note_epipe();
      return std::unexpected(last_errno());
    }
    if (n == 0) return std::unexpected(make_error_code(FrameErrc::write_zero));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> write_all(int fd, const std::uint8_t* data,
                                               std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK) return write_all_pipe(fd, data + done, size - done);
      return std::unexpected(last_errno());
    }
    if (n == 0) return std::unexpected(make_error_code(FrameErrc::write_zero));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

ReadFrameResult read_frame(int fd) {
  HeaderBytes header{};
  if (auto first = read_exact(fd, header.data(), 1); first.error) {
    if (first.clean_end) return std::optional<Frame>{};
    return std::unexpected(first.error);
  }
  if (auto rest = read_exact(fd, header.data() + 1, frame_header_size - 1); rest.error) {
    return std::unexpected(rest.error);
  }
  auto decoded = decode_header(header);
  if (!decoded) return std::unexpected(decoded.error());

  Frame frame{decoded->channel, decoded->kind, Bytes(decoded->length)};
  if (auto body = read_exact(fd, frame.payload.data(), frame.payload.size()); body.error) {
    return std::unexpected(body.error);
  }
  if (auto valid = validate_frame(frame); !valid) return std::unexpected(valid.error());
  return std::optional<Frame>{std::move(frame)};
}

std::expected<void, std::error_code> write_frame(int fd, const Frame& frame) {
  auto encoded = encode(frame);
  if (!encoded) return std::unexpected(encoded.error());
  // A descriptor needs no flush: every byte has reached the kernel once written.
  return write_all(fd, encoded->data(), encoded->size());
}

}  // namespace tarv::protocol
