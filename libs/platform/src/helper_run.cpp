// One helper run: forked into a process group of its own, both outputs and
// the child's exit watched by one poll (a pidfd), so the answer comes the
// moment the helper ends rather than on the next tick of a timer.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "exec_image.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/inherited_fds.hpp"
#include "tarv/platform/spawn_signals.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

namespace {

// The child side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_helper(const ExecImage& image, const Command& command,
                                std::optional<std::uint64_t> max_file_size, int in, int out,
                                int err) {
  ::setpgid(0, 0);
  // The starter may block signals on its threads and ignore SIGPIPE; a
  // helper gets the defaults, so one writing into a closed pipe ends.
  take_default_signals();
  if (max_file_size) {
    // Ignored, so the oversized write fails with EFBIG and the helper
    // reports it, instead of dying with a core dump.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*max_file_size, *max_file_size};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) _exit(127);
  close_on_exec_from(3);
  if (command.working_directory && ::chdir(command.working_directory->c_str()) != 0) _exit(127);
  ::execve(image.argv[0], image.argv.data(), image.env());
  _exit(127);
}

struct Capture {
  UniqueFd fd;
  std::string text;
};

// Reads what is there; the stream closes at end of file, on an error or at
// the cap.
void drain(Capture& c, std::size_t cap) {
  char buf[65536];
  while (c.fd) {
    if (c.text.size() >= cap) {
      c.fd.reset();
      return;
    }
    const ssize_t n = ::read(c.fd.get(), buf, std::min(sizeof buf, cap - c.text.size()));
    if (n > 0) {
      c.text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    c.fd.reset();
  }
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000));
}

}  // namespace

Result<std::optional<Helper>> run_helper(const Command& command, std::chrono::nanoseconds limit,
                                         std::size_t cap,
                                         std::optional<std::uint64_t> max_file_size) {
  ExecImage image(command);
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(last_system_error());
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(last_system_error());
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null_in) return std::unexpected(last_system_error());
  // The helper's own end of each pipe blocks as a program expects.
  ::fcntl(out_write.get(), F_SETFL, 0);
  ::fcntl(err_write.get(), F_SETFL, 0);

  // vfork: the child borrows the service's memory until its exec instead of
  // copying the page tables of a large process (milliseconds per helper);
  // the child side allocates nothing and only calls async-signal-safe
  // functions, so it changes nothing the parent sees.
  const pid_t pid = ::vfork();
  if (pid < 0) return std::unexpected(last_system_error());
  if (pid == 0)
    become_helper(image, command, max_file_size, null_in.get(), out_write.get(), err_write.get());
  ::setpgid(pid, pid);  // also from the parent, so the kills below never miss
  out_write.reset();
  err_write.reset();
  UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  std::array<Capture, 2> captures{{{std::move(out_read), {}}, {std::move(err_read), {}}}};
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
  int status = 0;
  bool exited = false;
  for (;;) {
    if (!exited) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        exited = true;
        // Descendants still holding the pipes must not hold up the result.
        ::kill(-pid, SIGKILL);
      }
    }
    if (exited && !captures[0].fd && !captures[1].fd) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      if (!exited)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      return std::optional<Helper>{};
    }
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    std::array<Capture*, 2> polled{};
    for (auto& c : captures) {
      if (!c.fd) continue;
      polled[n] = &c;
      fds[n++] = {c.fd.get(), POLLIN, 0};
    }
    const nfds_t streams = n;
    // Without a pidfd (old kernels) the poll's time-out is the exit check.
    if (!exited && exit_fd) fds[n++] = {exit_fd.get(), POLLIN, 0};
    const int timeout =
        (!exited && !exit_fd) ? std::min(remaining_ms(deadline), 20) : remaining_ms(deadline);
    const int ready = ::poll(fds.data(), n, timeout);
    if (ready < 0 && errno != EINTR) return std::unexpected(last_system_error());
    for (nfds_t i = 0; i < streams; ++i)
      if (fds[i].revents != 0) drain(*polled[i], cap);
  }
  return std::optional<Helper>(
      Helper{status, std::move(captures[0].text), std::move(captures[1].text)});
}

}  // namespace tarv::platform
