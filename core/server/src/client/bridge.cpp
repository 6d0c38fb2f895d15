// "connect": the desktop's bridge. Bytes are copied unchanged both ways
// between standard input/output and the service's socket; frames are never
// read here.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "client/client_link.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/server/serve.hpp"

namespace tarv::server {

namespace {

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

// Until the service's first bytes arrive, a service this bridge started may
// still end while starting: the connection then breaks or closes, and the
// reason it gives is the service's own.
Result<void> run_bridge(const std::filesystem::path& data_dir) {
  auto connected = client::connect(data_dir);
  if (!connected) return std::unexpected(connected.error());
  const int sock = connected->stream.get();
  bool answered = false;
  auto before_answer = [&](Error failure) -> Result<void> {
    return std::unexpected(client::explained(std::move(failure), *connected));
  };
  bool input_open = true;
  std::chrono::steady_clock::time_point input_closed_at;
  for (;;) {
    pollfd fds[2] = {{sock, POLLIN, 0},
                     {STDIN_FILENO, static_cast<short>(input_open ? POLLIN : 0), 0}};
    int timeout = -1;
    if (!input_open) {
      const auto left =
          std::chrono::seconds(2) - (std::chrono::steady_clock::now() - input_closed_at);
      if (left <= std::chrono::steady_clock::duration::zero())
        return fail("bridge shutdown timed out");
      timeout =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    }
    const int ready = ::poll(fds, input_open ? 2 : 1, timeout);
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
  }
}

}  // namespace

void bridge(const std::filesystem::path& data_dir) {
  // A desktop that has gone away shows up as EPIPE on standard output.
  ::signal(SIGPIPE, SIG_IGN);
  end_with(run_bridge(data_dir));
}

}  // namespace tarv::server
