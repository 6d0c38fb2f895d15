/*
 * Starts programs that run in their own session and collects them once they exit. A start goes
 * through start_detached, which prepares everything before vfork, lets the child set itself up and
 * exec, then waits on a pipe to learn whether that worked. The pid ends up in a DetachedChild,
 * whose owner may poll it with try_wait; if it is dropped unreaped, the pid passes to the
 * process-wide Reaper. The rest checks executable paths and works out the session limit.
 */
#include "tarv/platform/detached.hpp"

#include "exec_image.hpp"
#include "tarv/platform/inherited_fds.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tarv/platform/spawn_signals.hpp"
#include "tarv/platform/start_here.hpp"
#include "tarv/platform/unique_fd.hpp"

extern char** environ;

namespace tarv::platform {

namespace {

[[noreturn]] void fatal_thread() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

// Fallback with one blocking thread per child. Its thread sleeps in waitpid until the child exits,
// retrying when a signal interrupts it.
void reap_on_thread(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    fatal_thread();
  }
}

// Reaps every dropped child on one thread for the whole process, which
// sleeps in poll on the children's pidfds: a service with fifty holders
// keeps one waiting thread, not fifty. Children are this process's own, so
// the reaper is too; it lives until the process ends.
class Reaper {
 public:
  static Reaper& instance() {
    static Reaper* reaper = new Reaper();  // never destroyed: its thread may outlive exit()
    return *reaper;
  }

  void adopt(pid_t pid) {
    // The child has not been reaped yet, so its pid cannot have been reused and the pidfd refers
    // to the right process even if it has already exited.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 || !wake_) {
      if (fd >= 0) ::close(fd);
      reap_on_thread(pid);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      // Queue the child before the wake-up write below: the loop that wakes must find it in
      // adopted_.
      adopted_.push_back({pid, fd});
    }
    std::call_once(started_, [this] {
      try {
        std::thread([this] { loop(); }).detach();
      } catch (...) {
        fatal_thread();
      }
    });
    // The eventfd keeps its count, so a write made before the loop reaches poll still wakes it.
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

 private:
  struct Child {
    pid_t pid;
    int fd;
  };

  Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  // Only this thread touches watched and fds, so the mutex guards just the handover through
  // adopted_ and is not held during poll.
  void loop() {
    std::vector<Child> watched;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        watched.insert(watched.end(), adopted_.begin(), adopted_.end());
        adopted_.clear();
      }
      // Slot 0 is the eventfd, so watched[i] sits at fds[i + 1]; with two children, fds has three
      // entries.
      fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
      for (const auto& c : watched) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        // Reading resets the counter to zero; otherwise poll would return at once on every round.
        std::uint64_t n = 0;
        (void)!::read(wake_.get(), &n, sizeof n);
      }
      std::vector<Child> still;
      for (std::size_t i = 0; i < watched.size(); ++i) {
        const Child& c = watched[i];
        if (fds[i + 1].revents == 0) {
          still.push_back(c);
          continue;
        }
        int status = 0;
        pid_t r;
        do {
          r = ::waitpid(c.pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        // Zero means the child has not exited, so it stays watched. Any other result means it was
        // reaped or cannot be waited for, and its pidfd is closed.
        if (r == 0) {
          still.push_back(c);
        } else {
          ::close(c.fd);
        }
      }
      watched = std::move(still);
    }
  }

  UniqueFd wake_;
  std::mutex mutex_;
  std::vector<Child> adopted_;
  std::once_flag started_;
};

}  // namespace

// The source is left with pid -1 and marked reaped, so its destructor does nothing and the child
// has one owner.
DetachedChild::DetachedChild(DetachedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(std::exchange(other.reaped_, true)) {}

DetachedChild::~DetachedChild() {
  if (pid_ > 0 && !reaped_) Reaper::instance().adopt(pid_);
}

// Never blocks. An empty result means no child, one already reaped, one still running or a failed
// wait. The value is the raw wait status, not the exit code: exit(3) gives 768, to be decoded with
// WEXITSTATUS. It is returned once, and afterwards the destructor no longer hands the pid to the
// Reaper.
std::optional<int> DetachedChild::try_wait() {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    reaped_ = true;
    return status;
  }
  return std::nullopt;
}

Result<DetachedChild> start(const Command& command, int stderr_fd) {
  return start(command, stderr_fd, -1);
}

namespace {

// `command` with `entry` ("NAME=VALUE") in its environment in place of any
// variable of that name.
Command with_variable(const Command& command, const std::string& entry) {
  Command out = command;
  std::vector<std::string> env;
  if (command.environment) {
    env = *command.environment;
  } else {
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  }
  // The name keeps its '=', so "A=1" removes "A=0" but leaves "AB=2". The entry must contain an
  // '='.
  const std::string_view name(entry.data(), entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
  env.push_back(entry);
  out.environment = std::move(env);
  return out;
}

// The process id of the started child. With `hand`, the child keeps this
// thread's one processor through its exec and is handed the full set.
Result<pid_t> start_detached(const Command& command, int stderr_fd, int stdout_fd, bool hand) {
  // The child starts on this thread's processor, which the vfork leaves
  // idle.
  std::optional<StartHere> here(std::in_place);
  const auto handed = hand ? here->handed() : std::nullopt;
  // Built before vfork because the arguments and environment need allocation, which the child must
  // not do.
  ExecImage image(handed ? with_variable(command, *handed) : command);
  UniqueFd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null_in || !null_out) return std::unexpected(last_system_error());
  // The child reports a failed setsid or exec through this pipe.
  int fds[2];
  // Close-on-exec makes success visible: a successful exec closes the child's write end and the
  // parent reads end of file, while a failure sends an errno value.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_system_error());
  UniqueFd report_read(fds[0]), report_write(fds[1]);
  // vfork, as for helpers: no copy of a large parent's page tables; the
  // child allocates nothing and calls only async-signal-safe functions.
  const pid_t pid = ::vfork();
  if (pid == 0) {
    const auto fail = [&](int err) {
      (void)!::write(report_write.get(), &err, sizeof err);
      // _exit, not exit: the child shares the parent's memory, so exit handlers and stdio flushing
      // would act on the parent's state.
      _exit(127);
    };
    const int out = stdout_fd >= 0 ? stdout_fd : null_out.get();
    if (::dup2(null_in.get(), 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(stderr_fd, 2) < 0) fail(errno);
    if (::setsid() < 0) fail(errno);
    // A detached program outlives us: it must not keep our blocked signals
    // or our ignored SIGPIPE.
    take_default_signals();
    close_on_exec_from(3);
    if (command.working_directory && ::chdir(command.working_directory->c_str()) != 0) fail(errno);
    if (!handed) here->release_in_child();
    ::execve(image.argv[0], image.argv.data(), image.env());
    fail(errno);
  }
  // Saved first, since here.reset() may change errno.
  const int vfork_error = errno;
  here.reset();
  if (pid < 0) return std::unexpected(system_error(vfork_error));
  // The parent must drop its own write end, or the read below would never see end of file after a
  // successful exec.
  report_write.reset();
  int err = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  // A full int means the child failed before or at exec and is exiting with 127, so it is reaped
  // here and the caller gets its errno as the error.
  if (n == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::unexpected(system_error(err));
  }
  return pid;
}

}  // namespace

Result<DetachedChild> start(const Command& command, int stderr_fd, int stdout_fd) {
  auto pid = start_detached(command, stderr_fd, stdout_fd, false);
  if (!pid) return std::unexpected(pid.error());
  return DetachedChild(*pid);
}

Result<DetachedChild> start_handing_processors(const Command& command, int stderr_fd) {
  auto pid = start_detached(command, stderr_fd, -1, true);
  if (!pid) return std::unexpected(pid.error());
  return DetachedChild(*pid);
}

// stat follows symbolic links, so a link to a regular file passes. Any one execute bit is enough:
// 0644 is refused and 0100 accepted, whoever the caller is.
Result<void> executable(const std::filesystem::path& path) {
  struct stat st {};
  if (!path.is_absolute() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(Error("executable must be an existing absolute file"));
  if ((st.st_mode & 0111) == 0) return std::unexpected(Error("executable_permission_denied"));
  return {};
}

// Accepts one decimal number from 1 to 1024, with surrounding blanks and one leading plus: " +8\n"
// gives 8. "-3", "8x", "+", 0 and 1025 give nothing; out-of-range values are not clamped.
std::optional<unsigned> parse_live_session_override(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || p != text.data() + text.size()) return std::nullopt;
  if (v < 1 || v > 1024) return std::nullopt;
  return static_cast<unsigned>(v);
}

// Half the pty maximum, rounded up and kept within 1 to 256: 5 gives 3 and 4096 gives 256. An
// unknown or non-positive maximum also gives 256.
unsigned platform_session_limit(std::optional<long long> pty_max) {
  if (!pty_max || *pty_max <= 0) return 256;
  const long long half = (*pty_max + 1) / 2;
  return static_cast<unsigned>(std::clamp<long long>(half, 1, 256));
}

// The environment is read on every call, and an invalid value falls through to the kernel's
// figure.
unsigned live_session_limit() {
  if (const char* env = std::getenv("TARV_MAX_LIVE_SESSIONS"))
    if (auto v = parse_live_session_override(env)) return *v;
  // Read from /proc once, on the first call that gets here, so later changes to the kernel setting
  // are not seen.
  static const unsigned limit = [] {
    std::ifstream in("/proc/sys/kernel/pty/max");
    long long v = 0;
    if (in >> v) return platform_session_limit(v);
    return platform_session_limit(std::nullopt);
  }();
  return limit;
}

}  // namespace tarv::platform
