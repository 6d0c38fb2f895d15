#include "tarv/holder/run.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "tarv/holder/files.hpp"
#include "tarv/holder/platform.hpp"
#include "tarv/holder/pty.hpp"
#include "tarv/holder/serve_loop.hpp"
#include "tarv/holder/state.hpp"
#include "tarv/platform/start_here.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::holder {

namespace {

using namespace std::chrono_literals;

// What a fatal end needs once the program runs: whom to kill and where the
// exit evidence goes. Set once, after the spawn, for the panic hook.
struct AfterSpawn {
  Spec spec;
  pid_t program = 0;
};

std::atomic<const AfterSpawn*>& after_spawn() {
  static std::atomic<const AfterSpawn*> context{nullptr};
  return context;
}

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

// The screen to leave behind when the model cannot give one: the newest
// checkpoint, else an empty terminal of the Spec's size.
std::optional<Saved> fallback_screen(const Spec& spec) {
  if (auto saved = checkpoint(spec); saved && *saved) return std::move(**saved);
  auto blank = terminal::Terminal::new_with_facts(spec.cols, spec.rows, spec.facts);
  if (!blank) return std::nullopt;
  auto snap = blank->snapshot();
  if (!snap) return std::nullopt;
  Saved saved;
  saved.welcome.cols = spec.cols;
  saved.welcome.rows = spec.rows;
  saved.welcome.facts = spec.facts;
  saved.snapshot = std::move(*snap);
  return saved;
}

Welcome evidence_welcome(const Spec& spec, std::uint32_t pid, const Welcome& base,
                         std::string_view snapshot, std::optional<std::int32_t> exit_code) {
  Welcome w = base;
  w.version = welcome_version;
  w.host_id = spec.host_id;
  w.session_id = spec.session_id;
  w.launch_id = spec.launch_id;
  w.auth_token = spec.auth_token;
  w.pid = pid;
  w.holder_pid = own_pid();
  w.snapshot_bytes = snapshot.size();
  w.snapshot_sha256 = sha256_hex(snapshot);
  w.exit_code = exit_code;
  w.exited = true;
  w.pending_replies.clear();
  return w;
}

// The final snapshot first, then the exit record that describes it, then
// the checkpoint goes.
Status write_exit_evidence(const Spec& spec, const Welcome& welcome, std::string_view snapshot) {
  if (auto w = atomic_file(sibling(spec.ready, "vt"), snapshot); !w) return w;
  if (auto w = atomic_file(sibling(spec.ready, "exit.json"), write_welcome(welcome)); !w) return w;
  ::unlink(sibling(spec.ready, "checkpoint").c_str());
  return {};
}

// A failure after the program started: the program's group goes (it would
// lose its terminal anyway) and the exit evidence says it ended, so the
// service can settle the launch instead of waiting on it forever.
void abandon_program(const AfterSpawn& ctx) {
  if (ctx.program > 1 && ctx.program != ::getpgrp()) {
    // A panic may come while the child is still on its way to its own
    // session: no group of its number yet, so the child itself goes.
    if (::killpg(ctx.program, SIGKILL) != 0 && errno == ESRCH) ::kill(ctx.program, SIGKILL);
  }
  std::optional<std::int32_t> code;
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    const pid_t r = ::waitpid(ctx.program, &status, WNOHANG);
    if (r == ctx.program) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (r < 0) break;  // already reaped
    std::this_thread::sleep_for(10ms);
  }
  if (auto screen = fallback_screen(ctx.spec)) {
    const auto w = evidence_welcome(ctx.spec, static_cast<std::uint32_t>(ctx.program),
                                    screen->welcome, screen->snapshot, code);
    (void)write_exit_evidence(ctx.spec, w, screen->snapshot);
  }
  ::unlink(ctx.spec.endpoint.c_str());
  ::unlink(ctx.spec.ready.c_str());
}

[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

void make_log_append_only() {
  struct stat st {};
  if (::fstat(2, &st) == 0 && S_ISREG(st.st_mode)) {
    const int flags = ::fcntl(2, F_GETFL);
    if (flags >= 0) ::fcntl(2, F_SETFL, flags | O_APPEND);
  }
}

Result<Spec> load_spec(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return fail_errno(bytes.error(), "read private holder specification");
  auto spec = read_spec(*bytes);
  if (!spec) return fail(without_quoted_values(spec.error().message));
  if (spec->auth_token.size() < 32 || spec->host_id.empty() || spec->session_id.empty())
    return fail("invalid holder identity");
  // The same bounds as a controller's resize: a terminal model of 65535
  // squared cells is gigabytes.
  if (spec->cols < 1 || spec->cols > 1000 || spec->rows < 1 || spec->rows > 1000)
    return fail("invalid holder size");
  if (spec->boot_id) {
    const auto machine = boot_id();
    if (!machine || *machine != *spec->boot_id)
      return fail("holder spec belongs to a different or unverified boot");
  }
  return spec;
}

EndHolder fatal() {
  return [](const std::string& reason) { end_holder(reason); };
}

class Holder {
 public:
  Holder(Spec spec, const RunOptions& options) : spec_(std::move(spec)), options_(options) {}
  Status run();

 private:
  Status start();
  Status serve();
  Status finish();
  Status failed_after_spawn(Error error);
  Status spawn_failed(Error error);

  Spec spec_;
  RunOptions options_;
  std::optional<ProcessIdentity> own_;
  UniqueFd listener_;
  std::optional<Spawned> spawned_;
  AfterSpawn after_;
  InputQueue input_;
  std::optional<State> state_;
  UniqueFd program_end_;  // the program's pidfd, readable once it has ended
  std::optional<ServeLoop> loop_;
};

Status Holder::spawn_failed(Error error) {
  // The name goes before the socket: a core already connected sees its
  // connection refused only once the socket is gone, which tells it the
  // holder is ending rather than serving.
  ::unlink(spec_.endpoint.c_str());
  listener_.reset();
  (void)record_spawn_failed(spec_, own_);
  return std::unexpected(std::move(error));
}

Status Holder::failed_after_spawn(Error error) {
  // The program's group exists only once the child has reached its exec:
  // the end waits for that, and a child that never got there is gone.
  if (spawned_ && spawned_->exec_report)
    if (auto e = await_exec(*spawned_); !e) {
      after_spawn().store(nullptr);
      return spawn_failed(std::move(error));
    }
  abandon_program(after_);
  return std::unexpected(std::move(error));
}

Status Holder::start() {
  protocol::key_probe::stamp("holder.start");
  own_ = process_identity(::getpid());
  const std::optional<std::string> key = own_ ? std::optional(own_->start_key) : std::nullopt;
  if (auto m =
          create_private_exclusive(sibling(spec_.ready, "started"),
                                   started_marker(spec_, own_pid(), key), Flush::to_page_cache);
      !m)
    return m;
  auto listener = listen_unix(spec_.endpoint);
  if (!listener) {
    (void)record_spawn_failed(spec_, own_);
    return std::unexpected(listener.error());
  }
  listener_ = std::move(*listener);
  protocol::key_probe::stamp("holder.listening");
  // The child execs its program while the holder records its owner and
  // builds its terminal model; only the ready file waits for the exec.
  auto spawned = start_program(spec_);
  if (!spawned) return spawn_failed(spawned.error());
  spawned_ = std::move(*spawned);
  protocol::key_probe::stamp("holder.forked");
  after_ = AfterSpawn{spec_, static_cast<pid_t>(spawned_->pid)};
  after_spawn().store(&after_);

  Owner owner{spec_.host_id,
              spec_.session_id,
              spec_.launch_id,
              spec_.auth_token,
              spec_.boot_id,
              own_,
              process_identity(spawned_->pid),
              false};
  if (auto w = atomic_file(sibling(spec_.ready, "owner"), write_owner(owner), Flush::to_page_cache);
      !w)
    return failed_after_spawn(w.error());
  protocol::key_probe::stamp("holder.owner");
  auto model = terminal::Terminal::new_with_facts(spec_.cols, spec_.rows, spec_.facts);
  if (!model) return failed_after_spawn(Error{model.error().message});
  state_.emplace(std::move(*model), spec_, input_);
  // Everything is non-blocking: the loop writes a keystroke into the PTY
  // and reads output from it without ever waiting on either.
  const int master = spawned_->master.get();
  for (const int fd : {master, listener_.get()}) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
      return failed_after_spawn(Error{"set non-blocking: " + std::string(std::strerror(errno))});
  }
  input_.write_directly(master);
  protocol::key_probe::stamp("holder.model");
  // A program that never started has ended and is reaped: its start fails
  // as a whole, recorded as the holder's failure to spawn (that record
  // takes the place of the owner written above), and nothing is left to
  // abandon.
  if (auto e = await_exec(*spawned_); !e) {
    after_spawn().store(nullptr);
    return spawn_failed(e.error());
  }
  protocol::key_probe::stamp("holder.spawned");
  if (auto w = atomic_file(spec_.ready, ready_record(spec_, spawned_->pid, own_pid()),
                           Flush::to_page_cache);
      !w)
    return failed_after_spawn(w.error());
  protocol::key_probe::stamp("holder.ready");
  // The program's end is seen through a pidfd; a kernel without pidfds
  // costs the loop a short tick instead.
  program_end_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, spawned_->pid, 0)));
  loop_.emplace(Served{spec_, options_, listener_.get(), master, *spawned_->control, spawned_->pid,
                       program_end_.get(), spawned_->try_wait, fatal()},
                *state_);
  // What starting took (the spec's text and environment, the spawn's
  // copies) goes back to the system: a holder lives as long as its session
  // and keeps only its terminal.
  ::malloc_trim(0);
  return {};
}

Status Holder::serve() { return loop_->serve(); }

Status Holder::finish() {
  std::string snapshot;
  Welcome welcome;
  auto& st = *state_;
  if (auto snap = st.terminal.snapshot()) {
    snapshot = std::move(*snap);
    welcome = st.welcome(spec_, spawned_->pid, snapshot);
  } else {
    std::fprintf(stderr, "holder final snapshot failed: %s\n", snap.error().message.c_str());
    // The exit code must reach the service even when the screen cannot.
    auto screen = fallback_screen(spec_);
    if (!screen) return fail("holder final snapshot failed");
    welcome =
        evidence_welcome(spec_, spawned_->pid, screen->welcome, screen->snapshot, st.exit_code);
    snapshot = std::move(screen->snapshot);
  }
  if (auto w = write_exit_evidence(spec_, welcome, snapshot); !w) return w;
  loop_->send_exit_notice(2s);
  ::unlink(spec_.endpoint.c_str());
  ::unlink(spec_.ready.c_str());
  return {};
}

Status Holder::run() {
  if (auto s = start(); !s) return s;
  if (auto s = serve(); !s) return failed_after_spawn(s.error());
  return finish();
}

void on_terminate() {
  std::string reason = "a thread panicked\n";
  if (auto ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      reason += std::string(e.what()) + "\n";
    } catch (...) {
    }
  }
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  if (char** symbols = ::backtrace_symbols(frames, n)) {
    for (int i = 0; i < n; ++i) reason += std::string(symbols[i]) + "\n";
    std::free(symbols);
  }
  end_holder(reason);
}

}  // namespace

std::string without_quoted_values(std::string text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto quote = text.find("string \"", i);
    if (quote == std::string::npos) break;
    out.append(text, i, quote + 6 - i);
    std::size_t j = quote + 8;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    i = std::min(j + 1, text.size());
  }
  out.append(text, std::min(i, text.size()));
  return out;
}

void end_holder(const std::string& reason) {
  std::fprintf(stderr, "holder ends: %s\n", reason.c_str());
  if (const auto* ctx = after_spawn().load()) abandon_program(*ctx);
  end_process(101);
}

void end_on_panic() { std::set_terminate(on_terminate); }

Status record_spawn_failed(const Spec& spec, const std::optional<ProcessIdentity>& holder) {
  Owner owner{spec.host_id, spec.session_id, spec.launch_id, spec.auth_token,
              spec.boot_id, holder,          std::nullopt,   true};
  return atomic_file(sibling(spec.ready, "owner"), write_owner(owner));
}

Status run(const std::string& spec_path, const RunOptions& options) {
  protocol::key_probe::stamp("holder.main");
  ::signal(SIGPIPE, SIG_IGN);
  make_log_append_only();
  auto spec = load_spec(spec_path);
  if (!spec) return std::unexpected(spec.error());
  Holder holder(std::move(*spec), options);
  auto result = holder.run();
  after_spawn().store(nullptr);
  return result;
}

void holder_main(std::span<const std::string> args) {
  // Started on its starter's processor: the full set back before anything
  // else, so that the program inherits it.
  platform::take_handed_processors();
  end_on_panic();
  std::optional<std::string> spec;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--spec") spec = args[i + 1];
  }
  if (!spec || spec->empty()) {
    std::fputs("Error: holder requires --spec\n", stderr);
    end_process(1);
  }
  RunOptions options;
#ifdef TARV_HOLDER_TEST_HOOKS
  if (const char* v = std::getenv("TARV_TEST_HOLDER_PANIC_ON"); v && *v) options.panic_on = v;
#endif
  auto result = run(*spec, options);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().message.c_str());
    end_process(1);
  }
  end_process(0);
}

}  // namespace tarv::holder
