#include "tarv/holder/pty.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarv/platform/inherited_fds.hpp"
#include "tarv/platform/start_here.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::holder {

namespace {

// The service raises its own soft descriptor limit to the hard one to hold
// many connections; a session's program would inherit it, and programs
// that use select() fail on descriptors past FD_SETSIZE. They start with
// at most the usual soft limit, as from a login. Called between fork and
// exec: plain system calls only.
void lower_descriptor_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= FD_SETSIZE) return;
  limit.rlim_cur = FD_SETSIZE;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void set_entry(std::vector<std::string>& env, std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::string entry = prefix + std::string(value);
  for (auto& e : env) {
    if (e.compare(0, prefix.size(), prefix) == 0) {
      e = std::move(entry);
      return;
    }
  }
  env.push_back(std::move(entry));
}

std::string env_value(const std::vector<std::string>& env, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const auto& e : env)
    if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
  return {};
}

// Looks the program up on the program's own PATH, as a shell would.
std::optional<std::string> resolve_program(const std::string& program,
                                           const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  std::string path = env_value(env, "PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find(':', start), path.size());
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// What a failed child reports through the exec pipe before it exits.
struct ChildFailure {
  int stage = 0;  // 1 terminal, 2 working directory, 3 exec
  int err = 0;
};

[[noreturn]] void child_fail(int fd, int stage) {
  ChildFailure f{stage, errno};
  [[maybe_unused]] auto n = ::write(fd, &f, sizeof f);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> command_line(const Spec& spec) {
  std::vector<std::string> argv;
  if (spec.login_shell) {
    argv = {*spec.login_shell, "-lic", "exec \"$0\" \"$@\"", spec.executable};
  } else {
    argv = {spec.executable};
  }
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  return argv;
}

std::vector<std::string> program_environment(const Spec& spec, char** holder_env) {
  std::vector<std::string> env;
  for (char** p = holder_env; p && *p; ++p) {
    std::string_view entry(*p);
    const auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    if (text::is_valid_utf8(name)) {
      const std::string upper = upper_ascii(name);
      if (upper.starts_with("TARV_") && !upper.starts_with("TARV_TEST_")) continue;
    }
    env.emplace_back(entry);
  }
  set_entry(env, "TERM", "xterm-256color");
  set_entry(env, "COLORTERM", "truecolor");
  std::vector<std::pair<std::string, std::string>> entries(spec.env.begin(), spec.env.end());
  std::sort(entries.begin(), entries.end());
  for (const auto& [k, v] : entries) set_entry(env, k, v);
  return env;
}

Result<Spawned> start_program(const Spec& spec) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return fail_errno(errno, "open pseudo-terminal");
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return fail_errno(errno, "prepare pseudo-terminal");
  char slave_name[128];
  if (::ptsname_r(master.get(), slave_name, sizeof slave_name) != 0)
    return fail_errno(errno, "name pseudo-terminal");
  struct winsize ws {};
  ws.ws_row = spec.rows;
  ws.ws_col = spec.cols;
  if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return fail_errno(errno, "size pseudo-terminal");

  const std::vector<std::string> env = program_environment(spec, ::environ);
  std::vector<std::string> argv = command_line(spec);
  const auto program = resolve_program(argv.front(), env);
  if (!program)
    return fail("Unable to spawn " + argv.front() + " because it doesn't exist on the filesystem");

  // Everything the child needs is prepared before fork: it only makes
  // async-signal-safe calls.
  std::vector<char*> argv_c, env_c;
  for (auto& a : argv) argv_c.push_back(a.data());
  argv_c.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  for (auto& e : env_copy) env_c.push_back(e.data());
  env_c.push_back(nullptr);
  const std::string cwd = spec.cwd;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail_errno(errno, "spawn pipe");
  UniqueFd report_read(pipe_fds[0]), report_write(pipe_fds[1]);

  // vfork: the child shares the holder's memory until its exec, so no
  // page tables are copied and nothing is copied on write on the way to
  // the program; the holder goes on (its owner record, its model) once
  // the exec has begun, while the program's loader runs. The child only
  // makes system calls on what was prepared above, and puts every signal
  // back to its default before it lets any in: no handler of the holder's
  // ever runs in it. It starts on the holder's processor, which the vfork
  // leaves idle.
  std::optional<platform::StartHere> here(std::in_place);
  const pid_t pid = ::vfork();
  if (pid == 0) {
    const int report = report_write.get();
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::setsid() < 0) child_fail(report, 1);
    const int slave = ::open(slave_name, O_RDWR);
    if (slave < 0) child_fail(report, 1);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) child_fail(report, 1);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) child_fail(report, 1);
    if (slave > 2) ::close(slave);
    platform::close_on_exec_from(3);
    lower_descriptor_limit();
    if (::chdir(cwd.c_str()) != 0) child_fail(report, 2);
    here->release_in_child();
    ::execve(program->c_str(), argv_c.data(), env_c.data());
    child_fail(report, 3);
  }
  const int vfork_error = errno;
  here.reset();
  if (pid < 0) return fail_errno(vfork_error, "fork");
  report_write.reset();

  auto reaped = std::make_shared<bool>(false);
  Spawned out;
  out.exec_report = std::move(report_read);
  out.cwd = cwd;
  out.program = *program;
  out.control = std::make_unique<UnixControl>(master.get(), pid, reaped);
  out.master = std::move(master);
  out.pid = static_cast<std::uint32_t>(pid);
  // Reaps the program (waiting or not): none while it runs, else its exit
  // code (128 + signal for a signalled program) or the wait error.
  auto reap = [pid, reaped](int options) -> std::optional<Result<std::int32_t>> {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::nullopt;
    const int err = errno;
    *reaped = true;
    if (r < 0) return fail_errno(err, "wait for program");
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
  };
  out.wait = [reap] { return *reap(0); };
  out.try_wait = [reap] { return reap(WNOHANG); };
  return out;
}

Status await_exec(Spawned& spawned) {
  if (!spawned.exec_report) return {};
  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(spawned.exec_report.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  spawned.exec_report.reset();
  if (got <= 0) return {};
  // The child reported before exiting: it is reaped here, so the program
  // never counts as running.
  (void)spawned.wait();
  static constexpr const char* stages[] = {"", "attach pseudo-terminal", "change directory to ",
                                           "execute"};
  std::string context = stages[std::clamp(failure.stage, 0, 3)];
  if (failure.stage == 2) context += spawned.cwd;
  if (failure.stage == 3) context += " " + spawned.program;
  return fail_errno(failure.err, context);
}

Result<Spawned> spawn(const Spec& spec) {
  auto spawned = start_program(spec);
  if (!spawned) return spawned;
  if (auto e = await_exec(*spawned); !e) return std::unexpected(e.error());
  return spawned;
}

Result<bool> UnixControl::resize(std::uint16_t cols, std::uint16_t rows) {
  struct winsize ws {};
  ws.ws_row = rows;
  ws.ws_col = cols;
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) return fail_errno(errno, "resize pseudo-terminal");
  return true;
}

void UnixControl::signal_groups(int sig) {
  const pid_t foreground = ::tcgetpgrp(master_);
  const pid_t own = ::getpgrp();
  if (foreground > 1 && foreground != own) ::killpg(foreground, sig);
  if (!*reaped_ && pid_ > 1 && pid_ != own) ::killpg(pid_, sig);
}

namespace {

// The steps after the first signals, each this long after the one before:
// a closing terminal also ends the shell's read; ours stays open, and bash
// can take the hang-up in readline's own handler just before it reads
// again, then wait for input with the exit still pending. Two more
// hang-ups interrupt that read; SIGKILL ends what ignored them all.
constexpr auto step_interval = std::chrono::milliseconds(100);
constexpr int hangup_steps = 2;

}  // namespace

Status UnixControl::stop() {
  if (stop_started_) return {};
  stop_started_ = Clock::now();
  // What a closing terminal sends: an interactive shell ignores SIGTERM but
  // on SIGHUP saves its history and runs its exit trap before it ends.
  signal_groups(SIGHUP);
  signal_groups(SIGTERM);
  return {};
}

std::optional<UnixControl::Clock::time_point> UnixControl::escalation_due() const {
  if (!stop_started_ || steps_taken_ > hangup_steps) return std::nullopt;
  return *stop_started_ + step_interval * (steps_taken_ + 1);
}

void UnixControl::escalate(Clock::time_point now) {
  for (auto due = escalation_due(); due && *due <= now; due = escalation_due()) {
    signal_groups(steps_taken_ < hangup_steps ? SIGHUP : SIGKILL);
    ++steps_taken_;
  }
}

}  // namespace tarv::holder
