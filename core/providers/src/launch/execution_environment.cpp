/*
 * Works out the PATH and a fixed set of variables that launched programs receive. A built-in PATH
 * is installed first, before other threads exist; a background thread then asks the user's shell
 * for its own values and publishes them, and readers wait a limited time for that. One mutex
 * guards the published environment, its status and the ready and stopping flags, while another
 * lets one shell read run at a time. Stopping wakes the probe, its retry wait and the readers.
 */
#include "tarv/providers/execution_environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "tarv/platform/spawn_signals.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/hook_config.hpp"

extern char** environ;

namespace tarv::providers {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kOutputLimit = 262144;

// Keeps the first spelling of each folder, so earlier callers decide precedence. Relative and
// empty entries are dropped, and "/usr/bin/" counts as a repeat of "/usr/bin".
void add_dir(std::vector<std::string>& list, const fs::path& dir) {
  if (!dir.is_absolute()) return;
  const fs::path normal = dir.lexically_normal();
  for (const auto& d : list)
    if (fs::path(d).lexically_normal() == normal ||
        (fs::path(d).lexically_normal() / "") == (normal / ""))
      return;
  list.push_back(dir.string());
}

// Keeps empty pieces: "a::b" gives three and "" gives one. The callers hand them to add_dir, which
// drops them.
std::vector<std::string> split_path(std::string_view value) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= value.size()) {
    auto end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    out.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Reads "v20.11" as {20, 11} and refuses text with an empty or non-digit part. The 19-digit limit
// keeps stoull from overflowing.
std::optional<std::vector<std::uint64_t>> numbers(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const auto part = text.substr(start, end - start);
    if (part.empty() || part.size() > 19 ||
        !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    out.push_back(std::stoull(std::string(part)));
    start = end + 1;
  }
  return out;
}

std::optional<std::string> nvm_alias(const fs::path& alias_dir, std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const auto part = name.substr(start, end - start);
    // Names may hold slashes, such as "lts/iron", but empty, "." and ".." parts are refused, so
    // the path built below cannot climb out of the alias folder by its name.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  std::ifstream in(alias_dir / fs::path(std::string(name)), std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the 256 allowed is read, so an overlong file can be told from one that just
  // fits.
  std::string text(257, '\0');
  in.read(text.data(), 257);
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > 256) return std::nullopt;
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  return text.substr(b, text.find_last_not_of(" \t\r\n") + 1 - b);
}

// Lists the version folders' bin directories, newest first, except that the version the default
// alias leads to moves to the front.
std::vector<fs::path> nvm_bins(const fs::path& home) {
  const fs::path root = home / ".nvm/versions/node";
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return {};
  std::vector<std::pair<std::vector<std::uint64_t>, std::string>> versions;
  std::size_t seen = 0;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // A folder with more than 128 entries yields no directories at all, not the first 128.
    if (ec || ++seen > 128) return {};
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    auto v = numbers(name);
    if (v && v->size() == 3) versions.emplace_back(*v, name);
  }
  if (ec) return {};
  // Highest version first; the name settles ties such as "v1.2.3" and "1.2.3", so the order does
  // not depend on how the folder is read.
  std::ranges::sort(versions, [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const fs::path aliases = home / ".nvm/alias";
  std::optional<std::string> value = nvm_alias(aliases, "default");
  std::vector<std::string> met;
  // Follows the alias chain until a value names no further alias file: default to "lts/iron" to
  // "v20.11.0", for instance. A loop clears the value, and ten reads are the limit.
  for (int reads = 0; value && reads < 10; ++reads) {
    if (std::ranges::find(met, *value) != met.end()) {
      value.reset();
      break;
    }
    met.push_back(*value);
    auto next = nvm_alias(aliases, *value);
    if (!next) break;
    value = next;
  }
  if (value && *value != "node" && *value != "system" && *value != "stable" && !value->empty()) {
    if (auto want = numbers(*value)) {
      auto hit = std::ranges::find_if(versions, [&](const auto& v) {
        // A short version is a prefix: {20} matches the first 20.x.y, which is the newest because
        // of the sort. The size test keeps equal from reading past the three stored parts.
        return want->size() <= 3 && std::equal(want->begin(), want->end(), v.first.begin());
      });
      // Moves the match to the front and keeps the others in order: 22, 20, 18 with a match on 20
      // becomes 20, 22, 18.
      if (hit != versions.end()) std::rotate(versions.begin(), hit, hit + 1);
    }
  }
  std::vector<fs::path> out;
  for (const auto& v : versions) out.push_back(root / v.second / "bin");
  return out;
}

std::optional<fs::path> home_dir() {
  const char* h = std::getenv("HOME");
  if (!h || !fs::path(h).is_absolute()) return std::nullopt;
  return fs::path(h);
}

}  // namespace

// The order is the precedence, since add_dir ignores later repeats: inherited entries, home
// folders, optional seeds, base system folders, and nvm versions last.
std::vector<std::string> fallback_path(const std::optional<std::string>& inherited,
                                       const std::optional<fs::path>& home, bool system_seeds) {
  std::vector<std::string> list;
  if (inherited)
    for (const auto& e : split_path(*inherited)) add_dir(list, e);
  // A home folder with ":" cannot stand in a PATH; its folders are left
  // out rather than refusing to start.
  const bool home_usable = home && home->string().find(':') == std::string::npos;
  if (home_usable) {
    for (const char* d : {".local/bin", "bin", ".npm-global/bin"}) add_dir(list, *home / d);
    for (const auto& d : agent_path_dirs(*home)) add_dir(list, d);
    for (const char* d :
         {".volta/bin", ".asdf/shims", ".local/share/mise/shims", ".fnm/aliases/default/bin",
          ".bun/bin", ".local/share/pnpm", ".yarn/bin", ".nix-profile/bin"})
      add_dir(list, *home / d);
  }
  if (system_seeds)
    for (const char* d : {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin",
                          "/usr/local/sbin", "/nix/var/nix/profiles/default/bin"})
      add_dir(list, d);
  // These four are added whatever system_seeds says, so the list is not empty even without an
  // inherited PATH or a home folder.
  for (const char* d : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) add_dir(list, d);
  if (home_usable)
    for (const auto& d : nvm_bins(*home)) add_dir(list, d);
  return list;
}

Result<std::string> join_path(const std::vector<std::string>& dirs) {
  std::string out;
  for (const auto& d : dirs) {
    // A folder with ":" in its name would turn into two entries, so the whole join fails.
    if (d.find(':') != std::string::npos) return fail("path_entry_contains_separator");
    if (!out.empty()) out += ':';
    out += d;
  }
  return out;
}

// These names are pasted unquoted into the probe script and also serve as parse's allow list, so
// each must be a valid shell variable name.
std::vector<std::string> requested_variables() {
  std::vector<std::string> names = {"PATH",
                                    "LANG",
                                    "LC_ALL",
                                    "LC_CTYPE",
                                    "SSL_CERT_FILE",
                                    "SSL_CERT_DIR",
                                    "NODE_EXTRA_CA_CERTS",
                                    "SSH_AUTH_SOCK",
                                    "XDG_CONFIG_HOME",
                                    "XDG_DATA_HOME",
                                    "HOMEBREW_PREFIX",
                                    "HTTP_PROXY",
                                    "HTTPS_PROXY",
                                    "ALL_PROXY",
                                    "NO_PROXY",
                                    "http_proxy",
                                    "https_proxy",
                                    "all_proxy",
                                    "no_proxy"};
  for (const auto& launcher : catalog()) {
    auto config = hook_config(launcher.id);
    if (config && config->dir_env && std::ranges::find(names, *config->dir_env) == names.end())
      names.emplace_back(*config->dir_env);
  }
  return names;
}

// Returns nullopt until both markers have arrived, which lets run_probe call it again as the
// buffer grows. Whatever start-up files print before the begin marker is ignored.
std::optional<Captured> parse(std::string_view out, const std::vector<std::string>& names) {
  const auto begin = out.find(kEnvBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto body_at = begin + kEnvBegin.size();
  const auto end = out.find(kEnvEnd, body_at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view body = out.substr(body_at, end - body_at);
  Captured c;
  std::vector<std::string> seen;
  while (!body.empty()) {
    // A record is the name, \x1f, the value and \x1e. Line breaks inside a value therefore do no
    // harm.
    const auto rs = body.find('\x1e');
    std::string_view record = body.substr(0, rs);
    body = rs == std::string_view::npos ? std::string_view{} : body.substr(rs + 1);
    const auto us = record.find('\x1f');
    if (us == std::string_view::npos) continue;
    const std::string name(record.substr(0, us));
    // Names that were not asked for are dropped, and the first record of a repeated name wins.
    if (std::ranges::find(names, name) == names.end() ||
        std::ranges::find(seen, name) != seen.end())
      continue;
    seen.push_back(name);
    const std::string value(record.substr(us + 1));
    if (name == "PATH") {
      for (const auto& e : split_path(value)) add_dir(c.path, e);
    } else {
      c.vars.emplace_back(name, value);
    }
  }
  return c;
}

// Goes by file name alone. Apart from fish, nu, nushell and an empty name, a shell is taken to
// understand POSIX syntax.
ShellSyntax syntax(const fs::path& shell) {
  const std::string name = shell.filename().string();
  if (name.empty() || name == "nu" || name == "nushell") return ShellSyntax::Unsupported;
  return name == "fish" ? ShellSyntax::Fish : ShellSyntax::Posix;
}

std::string probe_script(ShellSyntax s, const std::vector<std::string>& names) {
  std::string script = "printf '%s' '" + std::string(kEnvBegin) + "'; ";
  for (const auto& n : names) {
    if (s == ShellSyntax::Fish) {
      // fish holds PATH as a list, so it is joined with ":"; other variables are joined with a
      // space.
      script += "if set -q " + n + "; printf '" + n + "\x1f%s\x1e' (string join " +
                (n == "PATH" ? "':'" : "' '") + " -- $" + n + "); end; ";
    } else {
      // The "+x" form tells a variable that is set but empty from one that is unset: the first is
      // reported with an empty value, the second not at all.
      script +=
          "if [ -n \"${" + n + "+x}\" ]; then printf '" + n + "\x1f%s\x1e' \"$" + n + "\"; fi; ";
    }
  }
  return script + "printf '%s' '" + std::string(kEnvEnd) + "'";
}

// SHELL comes first, then the account's entry in the user database, then /bin/sh; empty values are
// passed over.
fs::path probe_shell() {
  if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
    return pw->pw_shell;
  return "/bin/sh";
}

// Must run before other threads start, because setenv is not safe while another thread reads the
// environment.
Result<std::unique_ptr<ExecutionEnvironment>> ExecutionEnvironment::initialize_before_threads() {
  std::optional<std::string> inherited;
  if (const char* p = std::getenv("PATH")) inherited = p;
  const bool seeds = std::getenv("TARV_TEST_NO_SYSTEM_PATH_SEEDS") == nullptr;
  auto joined = join_path(fallback_path(inherited, home_dir(), seeds));
  if (!joined) return std::unexpected(joined.error());
  ::setenv("PATH", joined->c_str(), 1);
  std::unique_ptr<ExecutionEnvironment> env(new ExecutionEnvironment());
  env->stop_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  env->environment_.path = *joined;
  env->status_ = ProbeStatus{std::nullopt, "builtin", std::nullopt};
  // The PATH from before setenv is kept, so later probes give the shell what this process
  // inherited, not the extended list.
  env->inherited_ = std::move(inherited);
  return env;
}

ExecutionEnvironment::~ExecutionEnvironment() {
  stop();
  // The probe wakes at the stop and kills its shell's group, so this join
  // does not wait on the shell.
  if (prober_.joinable()) prober_.join();
}

void ExecutionEnvironment::stop() {
  // Set before the descriptor is written, so a probe woken by it finds the flag already true.
  // Nothing here reads the eventfd, so it stays readable for a probe that polls later.
  abandoned_.store(true);
  if (stop_fd_) {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_.get(), &one, sizeof one);
  }
  {
    std::lock_guard lock(mutex_);
    // Changed under the mutex so that a waiter between its test and its sleep cannot miss the
    // notification.
    stopping_ = true;
  }
  changed_.notify_all();
}

void ExecutionEnvironment::start() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before the thread starts; doing it afterwards could wipe out the result of a quick
    // probe and leave current waiting.
    ready_ = false;
    status_.status = "pending";
  }
  prober_ = std::jthread([this] { keep_reading(); });
}

// Only a timeout is retried. After reads of 10 and 20 seconds come up to ten more of 20 seconds,
// each after a 30-second pause that a stop cuts short.
void ExecutionEnvironment::keep_reading() {
  auto outcome = read_shell(10s);
  if (outcome.failure != std::optional<std::string>("timeout") || abandoned_.load()) return;
  outcome = read_shell(20s);
  for (int retry = 0;
       retry < 10 && outcome.failure == std::optional<std::string>("timeout") && !abandoned_.load();
       ++retry) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, 30s, [this] { return stopping_; })) return;
    // read_shell takes this mutex itself, so holding it here would deadlock.
    lock.unlock();
    outcome = read_shell(20s);
  }
}

namespace {

struct ProbeRun {
  std::optional<Captured> captured;
  std::optional<std::string> failure;
};

// Runs the script in the shell and collects its answer until the end marker, the shell's end, a
// stop or the time limit. The answer is taken as soon as it is complete, even if the shell is
// still running.
ProbeRun run_probe(const fs::path& shell, const std::string& script,
                   const std::optional<std::string>& inherited,
                   const std::vector<std::string>& names, std::chrono::seconds limit,
                   const std::atomic<bool>& abandoned, int stop_fd) {
  if (abandoned.load()) return {std::nullopt, "stopped"};
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {std::nullopt, "spawn_error"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading from /dev/null means a start-up file that asks for input gets end of file instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  platform::spawn_with_default_signals(attr, POSIX_SPAWN_SETPGROUP);
  // Zero makes the shell the leader of a new group whose id is its pid, which is what allows
  // kill(-pid) below to reach its children.
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    // This process's PATH was already extended at start-up, so it is left out and the inherited
    // one is put back below. If none was inherited, the shell starts without PATH.
    if (kv.starts_with("PATH=") || kv.starts_with("TARV_SHELL_PROBE=")) continue;
    env_store.emplace_back(kv);
  }
  env_store.emplace_back("TARV_SHELL_PROBE=1");
  if (inherited) env_store.push_back("PATH=" + *inherited);
  std::vector<char*> envp;
  // The pointers refer to strings inside env_store, so it must be complete first: a later push
  // could move them.
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Interactive and login together make the shell read its usual start-up files, where PATH
  // changes tend to live.
  std::string shell_text = shell.string(), flag = "-ilc", body = script;
  char* argv[] = {shell_text.data(), flag.data(), body.data(), nullptr};

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, shell_text.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) {
    ::close(out[0]);
    return {std::nullopt, rc == ENOENT || rc == EACCES ? "shell_missing" : "spawn_error"};
  }

  std::string buffer;
  bool reader_done = false;
  // Set once the shell is reaped. Background children may hold the pipe open after that, so end of
  // file cannot be relied on and a short grace period limits the wait.
  std::optional<std::chrono::steady_clock::time_point> ended_at;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The shell's end is seen through a pidfd; a kernel without pidfds costs
  // the wait a short tick instead.
  const platform::UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  constexpr auto grace = 300ms;
  ProbeRun result;
  for (;;) {
    // Sleeps until output, the shell's end, a stop, or the next deadline.
    auto until = deadline;
    if (ended_at) until = std::min(until, *ended_at + grace);
    // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once and spin
    // until the deadline.
    auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Without a pidfd or a stop descriptor, the shell's end or a stop is
    // looked for every tick instead.
    if ((!exit_fd && !ended_at) || stop_fd < 0)
      wait = std::min(wait, std::chrono::milliseconds(10));
    // poll ignores negative descriptors. A finished pipe or an ended shell would otherwise stay
    // ready and wake the loop without pause.
    pollfd fds[3] = {{reader_done ? -1 : out[0], POLLIN, 0},
                     {ended_at ? -1 : exit_fd.get(), POLLIN, 0},
                     {stop_fd, POLLIN, 0}};
    const int timeout = static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
    if (::poll(fds, 3, timeout) > 0 && fds[0].revents != 0) {
      char chunk[8192];
      const auto n = ::read(out[0], chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        // nothing this time
      } else if (n <= 0 || buffer.size() + static_cast<std::size_t>(n) > kOutputLimit) {
        // End of file, a read error or too much output ends reading. The chunk that would pass the
        // limit is dropped, and what is already buffered still gets parsed.
        reader_done = true;
      } else {
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
    }
    // Parsed before the checks for exit and deadline, so a complete answer wins over both.
    if (auto c = parse(buffer, names)) {
      result.captured = std::move(*c);
      // The captured variables are present but the failure is set as well, and read_shell then
      // falls back to the built-in list.
      if (result.captured->path.empty()) result.failure = "empty_path";
      break;
    }
    if (!ended_at) {
      int status = 0;
      // WNOHANG keeps the loop going while the shell runs. A successful call reaps the shell,
      // after which its pid may be given to another process.
      if (::waitpid(pid, &status, WNOHANG) == pid) ended_at = std::chrono::steady_clock::now();
    }
    if (ended_at && (reader_done || std::chrono::steady_clock::now() - *ended_at >= grace)) {
      result.failure = "no_output";
      break;
    }
    // Read once, so the test and the reported reason agree. "stopped" differs from "timeout"
    // because keep_reading retries the latter.
    const bool stopped = abandoned.load();
    if (stopped || std::chrono::steady_clock::now() > deadline) {
      // The shell runs in a process group of its own: its children (a
      // version manager's hooks, a `sleep` in a start-up file) end with it.
      // A shell already reaped is signalled no more: its number may be
      // another process's by now.
      ::kill(-pid, SIGKILL);
      if (!ended_at) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      // Marks the shell as reaped, so the detached wait below is not started for it.
      ended_at = std::chrono::steady_clock::now();
      result.failure = stopped ? "stopped" : "timeout";
      break;
    }
  }
  ::close(out[0]);
  // A shell that lingers after answering is reaped on the side.
  if (!ended_at) std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return result;
}

}  // namespace

// Probes the shell and publishes the result, whether it worked or not. refresh_ is held
// throughout, so a second caller waits its turn; mutex_ is taken only briefly, so status stays
// readable during a probe.
ProbeStatus ExecutionEnvironment::read_shell(std::chrono::seconds limit) {
  std::lock_guard refresh(refresh_);
  std::optional<std::string> inherited;
  {
    std::lock_guard lock(mutex_);
    inherited = inherited_;
  }
  const bool seeds = std::getenv("TARV_TEST_NO_SYSTEM_PATH_SEEDS") == nullptr;
  const auto builtin = fallback_path(inherited, home_dir(), seeds);
  const fs::path shell = probe_shell();
  const auto names = requested_variables();
  ProbeRun run;
  const ShellSyntax s = syntax(shell);
  if (s == ShellSyntax::Unsupported)
    run.failure = "unsupported_shell";
  else
    run = run_probe(shell, probe_script(s, names), inherited, names, limit, abandoned_,
                    stop_fd_.get());

  ExecEnvironment env;
  ProbeStatus status{shell.string(), "builtin", run.failure};
  if (!run.failure && run.captured) {
    auto dirs = run.captured->path;
    // The shell's folders keep their places in front, and built-in ones it lacks are added behind.
    for (const auto& d : builtin) add_dir(dirs, d);
    env.path = join_path(dirs).value_or("");
    env.vars = std::move(run.captured->vars);
    status.status = "shell";
  } else {
    env.path = join_path(builtin).value_or("");
  }
  {
    std::lock_guard lock(mutex_);
    // A failed probe replaces an earlier good result too: PATH goes back to the built-in list and
    // the captured variables are emptied.
    environment_ = std::move(env);
    status_ = status;
    // Set after a failure as well, so readers get the built-in values and do not wait for the
    // retries.
    ready_ = true;
  }
  changed_.notify_all();
  return status;
}

ExecEnvironment ExecutionEnvironment::current() {
  std::unique_lock lock(mutex_);
  // Twelve seconds outlasts the first ten-second read. If the wait still runs out, the caller gets
  // a copy of whatever is held at that moment.
  changed_.wait_for(lock, 12s, [this] { return ready_ || stopping_; });
  return environment_;
}

// The shell's value comes before this process's own. Names outside requested_variables are not
// captured, so they come from the process alone.
std::optional<std::string> ExecutionEnvironment::var(std::string_view name) {
  const auto env = current();
  for (const auto& [n, v] : env.vars)
    if (n == name) return v;
  if (const char* own = std::getenv(std::string(name).c_str())) return std::string(own);
  return std::nullopt;
}

std::map<std::string, std::string> ExecutionEnvironment::apply(
    std::map<std::string, std::string> child) {
  const auto env = current();
  // PATH and the captured variables overwrite what the caller passed in; its other entries stay.
  child["PATH"] = env.path;
  for (const auto& [n, v] : env.vars) child[n] = v;
  return child;
}

ProbeStatus ExecutionEnvironment::status() {
  std::lock_guard lock(mutex_);
  return status_;
}

// Returns the shell's path only if it was probed, uses POSIX syntax and the program is not a shell
// itself.
std::optional<std::string> ExecutionEnvironment::launch_shell(bool enabled,
                                                              const fs::path& program) {
  if (!enabled) return std::nullopt;
  (void)current();
  const ProbeStatus st = status();
  // A timeout is accepted because the shell did start and was merely slow. Other failures, such as
  // "shell_missing" or "no_output", are turned down.
  const bool usable = st.status == "shell" || (st.status == "builtin" &&
                                               st.failure == std::optional<std::string>("timeout"));
  if (!usable || !st.shell) return std::nullopt;
  const fs::path shell(*st.shell);
  if (shell.lexically_normal() == program.lexically_normal()) return std::nullopt;
  static constexpr std::string_view shells[] = {"sh",   "nu",   "zsh",  "ksh",  "csh",  "bash",
                                                "dash", "mksh", "fish", "tcsh", "pwsh", "elvish"};
  if (std::ranges::find(shells, program.filename().string()) != std::end(shells))
    return std::nullopt;
  // This turns fish away as well, although the probe itself can read it.
  if (syntax(shell) != ShellSyntax::Posix) return std::nullopt;
  return *st.shell;
}

}  // namespace tarv::providers
