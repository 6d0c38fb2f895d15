// Starting a launch's holder: its spec file written owner-only before the
// holder exists, its standard error appended to the launch's log, the
// holder detached into a session of its own.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "parts.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/holder/program.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/logged_error.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/key_probe.hpp"
#include "tarv/providers/launch_preparation.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::runtime {

namespace {

// A fresh version-4 UUID as 32 hexadecimal digits without hyphens.
std::string launch_token() {
  std::string token = holder::uuid_v4();
  std::erase(token, '-');
  return token;
}

// The spec describes processes of this boot only (see holder::Flush): it
// is not flushed to the disk.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

protocol::DisplayFacts graphite_facts() {
  protocol::DisplayFacts f;
  f.cell_width = 10;
  f.cell_height = 20;
  f.foreground = {0xE8, 0xEA, 0xED};
  f.background = {0x17, 0x19, 0x1D};
  return f;
}

Result<Started> start_holder(const std::filesystem::path& data_dir, repository::Repository& store,
                             const domain::Session& session, const protocol::OpenParams& params,
                             server::LaunchChoices choices) {
  const auto paths = holder::paths(data_dir.string(), session.launch_id);
  holder::Spec spec;
  spec.host_id = store.host_id();
  spec.boot_id = session.details.physical_boot_id;
  spec.session_id = session.session_id;
  spec.launch_id = session.launch_id;
  spec.auth_token = launch_token();
  spec.endpoint = paths.socket;
  spec.ready = paths.ready;
  spec.cwd = session.cwd;
  spec.executable = session.executable;
  spec.args = session.args;
  spec.cols = params.cols;
  spec.rows = params.rows;
  spec.login_shell = std::move(choices.login_shell);
  spec.facts = choices.facts;

  auto env = providers::launch_environment(data_dir, store, params, session);
  if (!env) return fail(env.error());
  for (const auto& [name, value] : *env) spec.env.set(name, value);
  protocol::key_probe::stamp("start.environment");

  {
    auto file = platform::private_file(paths.spec, true);
    if (!file) return std::unexpected(file.error());
    if (auto w = write_all(file->get(), holder::write_spec(spec)); !w)
      return std::unexpected(w.error());
  }
  protocol::key_probe::stamp("start.spec_written");
  // Appending: a later writer (a second start of the same key after a
  // removal, the holder's own restarts) never overwrites earlier text.
  const std::filesystem::path log_path = holder::sibling(paths.ready, "log");
  auto log = platform::open_log(log_path);
  if (!log) return std::unexpected(log.error());
  const auto log_offset = platform::log_size(log_path);
  auto self = platform::own_executable();
  if (!self) return std::unexpected(self.error());

  protocol::key_probe::stamp("start.log_opened");
  platform::Command command;
  command.program = holder::holder_program(*self);
  command.args = {"holder", "--spec", paths.spec};
  // The holder takes its processor set back itself, so it can keep the
  // one it starts on through its exec.
  auto child = platform::start_handing_processors(command, log->get());
  if (!child) return std::unexpected(child.error());
  return Started{std::move(spec), std::move(*child), log_path, log_offset};
}

namespace {

// Closing an inotify instance waits for the kernel to retire its watches
// (a grace period of often 10-20 ms): the close is left to a short thread
// of its own, so that wait is not on the path of every session open.
struct CloseOffPath {
  platform::UniqueFd fd;
  ~CloseOffPath() {
    if (!fd) return;
    try {
      std::thread([held = std::move(fd)]() mutable { held.reset(); }).detach();
    } catch (const std::system_error&) {
      // No thread: the instance is closed here, as before.
    }
  }
};

}  // namespace

Result<void> wait_holder_ready(Started& started, const ReadyWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  // The holder's files appear in its folder and its end makes its pidfd
  // readable: the wait sleeps until one of them, not in 10 ms steps. The
  // watch is set before the first look, so nothing falls between.
  const std::string folder = std::filesystem::path(started.spec.ready).parent_path().string();
  CloseOffPath watch{platform::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))};
  platform::UniqueFd& changes = watch.fd;
  if (changes &&
      ::inotify_add_watch(changes.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0)
    changes = platform::UniqueFd();
  platform::UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, started.child.pid(), 0)));
  // A missing watch or pidfd falls back to looking every 10 ms.
  const bool woken = changes && ended;
  const auto checked = began + std::chrono::milliseconds(10) * std::max(wait.checks, 0);
  const std::string owner = holder::sibling(started.spec.ready, "owner");
  const bool listening = wait.until == ReadyWait::Until::listening;
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(started.spec.ready, ec)) return {};
    if (listening && std::filesystem::exists(owner, ec)) return {};
    if (auto status = started.child.try_wait()) {
      const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
      // The status alone does not tell the user what to mend.
      std::string text = std::string(start_failed_prefix) + "exit status: " + std::to_string(code);
      if (auto reason = platform::logged_error(started.log, started.log_offset))
        text += ": " + *reason;
      return fail(std::move(text));
    }
    const auto now = Clock::now();
    if (now >= checked &&
        (std::filesystem::exists(started.spec.endpoint, ec) || now - began >= wait.socket_limit))
      return {};
    if (!woken) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const auto next = now < checked ? checked : began + wait.socket_limit;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    pollfd fds[2] = {{changes.get(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(std::max<long long>(left, 0))) > 0 && fds[0].revents) {
      alignas(inotify_event) char buffer[4096];
      while (::read(changes.get(), buffer, sizeof buffer) > 0) {
      }
    }
  }
}

Result<holder::Spec> read_launch_spec(const std::filesystem::path& data_dir,
                                      std::string_view launch_id) {
  const auto paths = holder::paths(data_dir.string(), launch_id);
  auto text = holder::read_file(paths.spec);
  if (!text) return fail(std::string("holder spec unreadable: ") + std::strerror(text.error()));
  auto spec = holder::read_spec(*text);
  if (!spec) return fail(spec.error().message);
  return std::move(*spec);
}

Result<void> drop_spec_environment(const std::filesystem::path& data_dir, holder::Spec spec) {
  if (spec.env.empty()) return {};
  spec.env.clear();
  const auto paths = holder::paths(data_dir.string(), spec.launch_id);
  if (auto w =
          holder::atomic_file(paths.spec, holder::write_spec(spec), holder::Flush::to_page_cache);
      !w)
    return fail(w.error().message);
  return {};
}

}  // namespace tarv::runtime
