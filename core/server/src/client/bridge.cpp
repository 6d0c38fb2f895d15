// "connect": the desktop's bridge. Bytes are copied unchanged both ways
// between standard input/output and the service's socket; frames are never
// read here. A desktop that passed a hand-over socket may take the
// connection itself once the service has answered
// (tarv/protocol/bridge_handover.hpp); the bridge then stays until the
// desktop lets go of it, so that its end is still the connection's end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/client_link.hpp"
#include "tarv/protocol/bridge_handover.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/server/serve.hpp"

namespace tarv::server {

namespace {

namespace handover = protocol::bridge_handover;

[[noreturn]] void end_with(const Result<void>& outcome) {
  if (outcome) std::_Exit(0);
  const std::string text = outcome.error().chain() + "\n";
  (void)!::write(STDERR_FILENO, text.data(), text.size());
  std::_Exit(1);
}

// One read and the complete write of what was read. False at end of input.
Result<bool> copy_once(int from, int to) {
  char buf[65536];
  ssize_t n;
  do {
    n = ::read(from, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(platform::last_system_error());
  if (n == 0) return false;
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(n)) {
    const ssize_t w = ::write(to, buf + done, static_cast<std::size_t>(n) - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return std::unexpected(platform::last_system_error());
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// The desktop's hand-over socket, when it passed one; -1 otherwise. The
// variable goes at once: a service this bridge starts must not take it for
// its own, nor inherit the descriptor.
int handover_socket() {
  const char* named = std::getenv(handover::fd_variable);
  if (!named) return -1;
  const bool agreed = std::string(named) == std::to_string(handover::child_fd);
  ::unsetenv(handover::fd_variable);
  if (!agreed) return -1;
  const int fd = handover::child_fd;
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
    return -1;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return -1;
  return fd;
}

// Everything the desktop wrote before it asked for the connection goes to
// the service first: it writes nothing more here once it has asked.
Result<void> drain_input(int sock) {
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_system_error());
    }
    if (ready == 0) return {};
    auto copied = copy_once(STDIN_FILENO, sock);
    if (!copied) return std::unexpected(copied.error());
    if (!*copied) return {};
  }
}

// After the hand-over: the desktop's reader meets the end of this output
// where the socket's bytes begin.
Result<void> end_output() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return std::unexpected(platform::last_system_error());
  const int moved = ::dup2(null, STDOUT_FILENO);
  ::close(null);
  if (moved < 0) return std::unexpected(platform::last_system_error());
  return {};
}

// The desktop holds the connection now; this process lives until the
// desktop closes its end (or ends), which the desktop reads as the
// connection's end if it happens first.
Result<void> wait_for_release(int fd) {
  for (;;) {
    auto heard = handover::hear(fd, true);
    if (!heard) return {};
    if (heard->fd >= 0) ::close(heard->fd);
    if (heard->closed) return {};
  }
}

enum class Asked { nothing, keep_copying, handed, released };

// One message of the desktop on the hand-over socket. The connection goes
// only after the service has answered: before that the bridge still
// explains a service that failed to start.
Result<Asked> on_request(int fd, int sock, bool answered, bool input_open) {
  auto heard = handover::hear(fd, false);
  if (!heard) {
    const auto ec = heard.error();
    if (ec == std::errc::resource_unavailable_try_again || ec == std::errc::operation_would_block)
      return Asked::nothing;
    return Asked::released;
  }
  if (heard->fd >= 0) ::close(heard->fd);
  if (heard->closed) return Asked::released;
  if (heard->word != static_cast<char>(handover::Word::take)) return Asked::nothing;
  if (answered && input_open) {
    if (auto drained = drain_input(sock); !drained) return std::unexpected(drained.error());
    if (handover::give(fd, sock)) return Asked::handed;
  }
  (void)handover::say(fd, handover::Word::keep);
  return Asked::keep_copying;
}

// Until the service's first bytes arrive, a service this bridge started may
// still end while starting: the connection then breaks or closes, and the
// reason it gives is the service's own.
Result<void> run_bridge(const std::filesystem::path& data_dir) {
  int desktop = handover_socket();
  auto connected = client::connect(data_dir);
  if (!connected) return std::unexpected(connected.error());
  const int sock = connected->stream.get();
  // Offered before any of the service's bytes are copied: the desktop reads
  // the answer to its hello only after the offer is there to be seen.
  if (desktop >= 0 && !handover::say(desktop, handover::Word::offer)) desktop = -1;
  bool answered = false;
  auto before_answer = [&](Error failure) -> Result<void> {
    return std::unexpected(client::explained(std::move(failure), *connected));
  };
  bool input_open = true;
  std::chrono::steady_clock::time_point input_closed_at;
  for (;;) {
    pollfd fds[3] = {{sock, POLLIN, 0},
                     {STDIN_FILENO, static_cast<short>(input_open ? POLLIN : 0), 0},
                     {desktop, POLLIN, 0}};
    int timeout = -1;
    if (!input_open) {
      const auto left =
          std::chrono::seconds(2) - (std::chrono::steady_clock::now() - input_closed_at);
      if (left <= std::chrono::steady_clock::duration::zero())
        return fail("bridge shutdown timed out");
      timeout =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    }
    // A descriptor of -1 is passed over by poll.
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(platform::last_system_error());
    }
    if (fds[0].revents) {
      protocol::key_probe::stamp("bridge.down");
      auto copied = copy_once(sock, STDOUT_FILENO);
      if (!copied)
        return answered ? std::unexpected(copied.error()) : before_answer(copied.error());
      // The service closed its side.
      if (!*copied) return answered ? Result<void>{} : before_answer(Error("core disconnected"));
      if (!answered) {
        answered = true;
        connected->started.reset();
      }
    }
    if (input_open && fds[1].revents) {
      protocol::key_probe::stamp("bridge.up");
      auto copied = copy_once(STDIN_FILENO, sock);
      if (!copied)
        return answered ? std::unexpected(copied.error()) : before_answer(copied.error());
      if (!*copied) {
        input_open = false;
        input_closed_at = std::chrono::steady_clock::now();
        if (::shutdown(sock, SHUT_WR) != 0) return std::unexpected(platform::last_system_error());
      }
    }
    if (desktop >= 0 && fds[2].revents) {
      auto asked = on_request(desktop, sock, answered, input_open);
      if (!asked) return std::unexpected(asked.error());
      if (*asked == Asked::released) {
        // The desktop's end went away: it kills this bridge when it is done
        // with it, and until then the copying goes on.
        ::close(desktop);
        desktop = -1;
      } else if (*asked == Asked::handed) {
        connected->stream.reset();
        if (auto ended = end_output(); !ended) return ended;
        return wait_for_release(desktop);
      }
    }
  }
}

}  // namespace

void bridge(const std::filesystem::path& data_dir) {
  // A desktop that has gone away shows up as EPIPE on standard output.
  ::signal(SIGPIPE, SIG_IGN);
  end_with(run_bridge(data_dir));
}

}  // namespace tarv::server
