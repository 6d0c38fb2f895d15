// The holder process end to end, run in a forked child of the test: a real
// shell on a real pseudo-terminal, a controller on the real socket.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "holder_client.hpp"
#include "tarv/holder/direct_viewer.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/holder/platform.hpp"
#include "tarv/holder/run.hpp"
#include "tarv/protocol/descriptor_passing.hpp"
#include "tarv/terminal/terminal.hpp"
#include "tarv/vt/virarez.h"
#include "temp_dir.hpp"

namespace tarv::holder {
namespace {

using namespace std::chrono_literals;
using testing::attach;
using testing::Attached;
using testing::TempDir;

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return std::nullopt;  // already reaped
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

bool exists(const std::string& p) { return std::filesystem::exists(p); }

class HolderProcess : public ::testing::Test {
 protected:
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      wait_exit(child_, 5s);
    }
    if (program_ > 1) ::killpg(program_, SIGKILL);
  }

  Spec make_spec(std::string executable, std::vector<std::string> args) {
    Spec s;
    s.host_id = "host-1";
    s.session_id = "session-1";
    s.launch_id = uuid_v4();
    s.auth_token = std::string(32, 't');
    const auto p = paths(dir_.path(), s.launch_id);
    s.endpoint = p.socket;
    s.ready = p.ready;
    s.cwd = dir_.path();
    s.executable = std::move(executable);
    s.args = std::move(args);
    s.env.set("PS1", "$ ");
    s.env.set("ENV", "");
    s.cols = 80;
    s.rows = 24;
    spec_path_ = p.spec;
    std::ofstream(spec_path_) << write_spec(s);
    return s;
  }

  // Starts the holder in a child process with its standard error in the log.
  void start(const Spec& spec, RunOptions options = {}) {
    const std::string log = sibling(spec.ready, "log");
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT, 0600);
      ::dup2(fd, 2);
      ::setsid();
      auto r = run(spec_path_, options);
      if (!r) std::fprintf(stderr, "Error: %s\n", r.error().message.c_str());
      std::fflush(nullptr);
      ::_exit(r ? 0 : 1);
    }
  }

  bool wait_ready(const Spec& spec) {
    const bool ok = wait_for([&] { return exists(spec.ready); });
    if (ok) {
      auto owner = read_owner(*read_file(sibling(spec.ready, "owner")));
      if (owner && owner->cli) program_ = static_cast<pid_t>(owner->cli->pid);
    }
    return ok;
  }

  std::string log(const Spec& spec) {
    auto text = read_file(sibling(spec.ready, "log"));
    return text ? *text : std::string();
  }

  TempDir dir_;
  std::string spec_path_;
  pid_t child_ = -1;
  pid_t program_ = -1;
};

// A controller's mirror of the holder's terminal.
struct Mirror {
  terminal::Terminal terminal;
  std::uint64_t sequence = 0;
  std::string output;

  static Mirror from(const Attached& a) {
    auto t = terminal::Terminal::restore(a.snapshot);
    EXPECT_TRUE(t) << (t ? "" : t.error().message);
    return Mirror{std::move(*t), a.welcome.sequence, {}};
  }

  // Applies frames until `until` holds for the output seen, or the stream
  // stays quiet for `quiet` after it held.
  bool follow(int fd, const std::function<bool(const std::string&)>& until,
              std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const bool done = until(output);
      auto f = testing::read_frame_within(fd, done ? 300ms : 100ms);
      if (!f) {
        if (done) return true;
        continue;
      }
      apply(*f);
    }
    return until(output);
  }

  // One frame from the holder: its output goes on the terminal.
  void apply(const protocol::Frame& f) {
    if (f.channel != 1 || f.kind != 0) return;
    EXPECT_EQ(testing::sequence_of(f), sequence + 1);
    sequence = testing::sequence_of(f);
    const std::string chunk(f.payload.begin() + 8, f.payload.end());
    output += chunk;
    (void)terminal.write(chunk);
  }
};

// Reads a controller's frames on a thread of its own while the test does
// something slow, as the service reads while it restores a snapshot: a
// controller that stops reading is let go.
class Gather {
 public:
  explicit Gather(int fd)
      : thread_([this, fd] {
          while (!stop_.load()) {
            auto f = testing::read_frame_within(fd, 20ms);
            if (!f) continue;
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(*f));
          }
        }) {}
  ~Gather() { take(); }

  // Stops reading: the frames read so far.
  std::vector<protocol::Frame> take() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::move(frames_);
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<protocol::Frame> frames_;
  std::thread thread_;
};

std::string screen(terminal::Terminal& t, int kind) { return *t.format(kind, true); }

TEST_F(HolderProcess, ShellSessionSurvivesItsControllerAndLeavesItsExitCode) {
  const Spec spec = make_spec("/bin/sh", {});
  start(spec);
  ASSERT_TRUE(wait_ready(spec)) << log(spec);
  for (const char* ext : {"started", "owner", "sock"})
    EXPECT_TRUE(exists(sibling(spec.ready, ext))) << ext;

  auto first = attach(spec);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->welcome.validate(spec));
  EXPECT_EQ(first->welcome.snapshot_sha256, sha256_hex(first->snapshot));
  Mirror mirror = Mirror::from(*first);
  ASSERT_TRUE(testing::send_frame(first->fd.get(), 1, 0,
                                  "printf '\\033[1;33mhi-%s\\033[0m\\n' $((6*7))\n"));
  ASSERT_TRUE(mirror.follow(first->fd.get(), [](const std::string& out) {
    return out.find("hi-42") != std::string::npos;
  })) << mirror.output;

  // A second controller is refused while the first is current.
  auto refused = attach(spec);
  EXPECT_FALSE(refused);

  // The controlling side goes away; a new one gets a snapshot of the same screen.
  first->fd.reset();
  std::optional<Attached> second;
  ASSERT_TRUE(wait_for([&] { return (second = attach(spec)).has_value(); }));
  EXPECT_EQ(second->welcome.sequence, mirror.sequence);
  auto rebuilt = terminal::Terminal::restore(second->snapshot);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_EQ(screen(*rebuilt, VIRAREZ_FORMAT_PLAIN), screen(mirror.terminal, VIRAREZ_FORMAT_PLAIN));
  EXPECT_EQ(screen(*rebuilt, VIRAREZ_FORMAT_VT), screen(mirror.terminal, VIRAREZ_FORMAT_VT));

  ASSERT_TRUE(testing::send_frame(second->fd.get(), 1, 0, "exit 3\n"));
  std::optional<protocol::Frame> notice;
  while (auto f = testing::read_frame_within(second->fd.get(), 10s)) {
    if (f->channel == 1 && f->kind == 2) {
      notice = f;
      break;
    }
  }
  ASSERT_TRUE(notice);
  EXPECT_EQ(testing::text_of(*notice), R"({"exit_code":3})");
  EXPECT_EQ(wait_exit(child_, 10s), 0) << log(spec);
  auto done = completed(spec);
  ASSERT_TRUE(done && *done) << (done ? "none" : done.error().message);
  EXPECT_EQ((*done)->welcome.exit_code, 3);
  EXPECT_TRUE((*done)->welcome.exited);
  EXPECT_FALSE(exists(spec.endpoint));
  EXPECT_FALSE(exists(spec.ready));
  EXPECT_FALSE(exists(sibling(spec.ready, "checkpoint")));
  EXPECT_EQ(log(spec).find(spec.auth_token), std::string::npos);
}

TEST_F(HolderProcess, RefusesAWrongTokenAndBadSizes) {
  const Spec spec = make_spec("/bin/sh", {});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  EXPECT_FALSE(attach(spec, std::string(31, 't') + "u"));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  const std::string size{'\x64', 0, '\x1e', 0};  // 100 x 30
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 3, size));
  std::optional<std::string> resize;
  while (auto f = testing::read_frame_within(a->fd.get(), 5s)) {
    if (f->channel == 0 && testing::text_of(*f).find("resize") != std::string::npos) {
      resize = testing::text_of(*f);
      break;
    }
  }
  ASSERT_TRUE(resize);
  EXPECT_NE(resize->find(R"("cols":100,"rows":30)"), std::string::npos) << *resize;
  const std::string too_wide{'\xe9', '\x03', 1, 0};  // 1001 x 1
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 3, too_wide));
  EXPECT_TRUE(wait_for([&] { return log(spec).find("invalid holder size") != std::string::npos; }));
  EXPECT_EQ(log(spec).find(spec.auth_token), std::string::npos);
}

TEST_F(HolderProcess, ProgramThatEndsUnattachedDoesNotLingerForever) {
  const Spec spec = make_spec("/bin/sh", {"-c", "echo done; exit 5"});
  RunOptions options;
  options.unattached_linger = 300ms;
  start(spec, options);
  EXPECT_EQ(wait_exit(child_, 10s), 0) << log(spec);
  auto done = completed(spec);
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->welcome.exit_code, 5);
  auto screen_after = terminal::Terminal::restore((*done)->snapshot);
  ASSERT_TRUE(screen_after);
  EXPECT_EQ(*screen_after->text(), "done");
}

TEST_F(HolderProcess, QueriesWithoutAControllerAreAnsweredLocally) {
  // 9000 device-attribute queries would leave far more than 64 KiB of
  // replies pending if they waited for a controller.
  const Spec spec = make_spec(
      "/bin/sh",
      {"-c", "i=0; while [ $i -lt 9000 ]; do printf '\\033[c'; i=$((i+1)); done; exit 0"});
  RunOptions options;
  options.unattached_linger = 300ms;
  start(spec, options);
  EXPECT_EQ(wait_exit(child_, 30s), 0) << log(spec);
  EXPECT_EQ(log(spec).find("holder ends"), std::string::npos) << log(spec);
  auto done = completed(spec);
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->welcome.exit_code, 0);
}

TEST_F(HolderProcess, KilledHolderLeavesACheckpointAndItsOwner) {
  const Spec spec = make_spec("/bin/sh", {"-c", "echo checkpointed; sleep 30"});
  RunOptions options;
  options.checkpoint_interval = 100ms;
  start(spec, options);
  ASSERT_TRUE(wait_ready(spec));
  ASSERT_TRUE(wait_for([&] { return exists(sibling(spec.ready, "checkpoint")); }));
  ::kill(child_, SIGKILL);
  ASSERT_TRUE(wait_exit(child_, 5s));
  auto saved = checkpoint(spec);
  ASSERT_TRUE(saved && *saved) << (saved ? "none" : saved.error().message);
  auto t = terminal::Terminal::restore((*saved)->snapshot);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t->text(), "checkpointed");
  auto owner = read_owner(*read_file(sibling(spec.ready, "owner")));
  ASSERT_TRUE(owner);
  ASSERT_TRUE(owner->validate(spec));
  ASSERT_TRUE(owner->holder);
  EXPECT_EQ(owner->holder->pid, static_cast<std::uint32_t>(child_));
  EXPECT_EQ(inspect(owner->holder->pid).state, Inspection::absent);
}

TEST_F(HolderProcess, CheckpointsFollowChangesAndAnIdleScreenIsNotRewritten) {
  const Spec spec = make_spec("/bin/sh", {"-c", "echo one; sleep 1; echo two; sleep 30"});
  RunOptions options;
  options.checkpoint_interval = 100ms;
  start(spec, options);
  ASSERT_TRUE(wait_ready(spec));
  const std::string path = sibling(spec.ready, "checkpoint");
  auto screen = [&]() -> std::string {
    auto saved = checkpoint(spec);
    if (!saved || !*saved) return "";
    auto t = terminal::Terminal::restore((*saved)->snapshot);
    return t ? *t->text() : "";
  };
  ASSERT_TRUE(wait_for([&] { return screen() == "one"; }));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  // Several intervals with nothing new: the checkpoint stays the same file.
  std::this_thread::sleep_for(400ms);
  struct stat idle {};
  ASSERT_EQ(::stat(path.c_str(), &idle), 0);
  EXPECT_EQ(idle.st_ino, first.st_ino);
  EXPECT_TRUE(wait_for([&] { return screen() == "one\ntwo"; }));
}

// What the process's one thread waits in now, from /proc: its system call
// number and arguments.
std::vector<std::string> current_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// poll(2) with no timeout (-1, an int: the register's low half) or ppoll
// with no time limit.
bool sleeps_without_timeout(pid_t pid) {
  const auto call = current_call(pid);
  if (call.size() < 4) return false;
  if (call[0] == "7") return call[3] == "0xffffffff" || call[3] == "0xffffffffffffffff";
  if (call[0] == "271") return call[3] == "0x0";
  return false;
}

// Every time the process's threads went to sleep and woke again.
long long context_switches(pid_t pid) {
  long long total = 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("voluntary_ctxt_switches:") ||
        line.starts_with("nonvoluntary_ctxt_switches:"))
      total += std::stoll(line.substr(line.find(':') + 1));
  }
  return total;
}

long long anonymous_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Pss_Anon:")) return std::stoll(line.substr(line.find(':') + 1));
  return -1;
}

TEST_F(HolderProcess, AnIdleProgramLeavesTheHolderAsleepUntilItsNextChange) {
  // The program prints, then waits quietly (no output) for the test's go.
  const std::string go = dir_.path() + "/go";
  const Spec spec = make_spec("/bin/sh", {"-c", "echo one; until [ -e " + go +
                                                    " ]; do sleep 0.05; done; echo two; sleep 30"});
  RunOptions options;
  options.checkpoint_interval = 100ms;
  start(spec, options);
  ASSERT_TRUE(wait_ready(spec));
  auto screen = [&]() -> std::string {
    auto saved = checkpoint(spec);
    if (!saved || !*saved) return "";
    auto t = terminal::Terminal::restore((*saved)->snapshot);
    return t ? *t->text() : "";
  };
  ASSERT_TRUE(wait_for([&] { return screen() == "one"; }));
  // With the checkpoint written nothing is due: the loop waits for an
  // event with no timeout at all...
  ASSERT_TRUE(wait_for([&] { return sleeps_without_timeout(child_); }))
      << "waiting in: " << ::testing::PrintToString(current_call(child_));
  // ...and stays there: many checkpoint intervals pass without one turn.
  const long long asleep = context_switches(child_);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(context_switches(child_), asleep);
  EXPECT_TRUE(sleeps_without_timeout(child_));
  // A change wakes it, and its checkpoint follows.
  std::ofstream(go) << "";
  EXPECT_TRUE(wait_for([&] { return screen() == "one\ntwo"; }));
}

TEST_F(HolderProcess, ALongHistoryGivesBackTheHeapItsBurstFreed) {
#if defined(__SANITIZE_ADDRESS__)
  // The address checker's allocator keeps freed memory in quarantine and
  // gives nothing back on a trim: what this measures is not there.
  GTEST_SKIP() << "the address checker's allocator keeps freed memory";
#endif
  // Far more lines than the history keeps: the engine's pages of history
  // are made and let go all along.
  const Spec spec =
      make_spec("/bin/sh", {"-c",
                            "seq -f 'line %g of a long history of printed output' 1 200000; "
                            "echo done-$((40+2)); sleep 30"});
  RunOptions options;
  options.checkpoint_interval = 100ms;
  start(spec, options);
  ASSERT_TRUE(wait_ready(spec));
  auto last_line = [&]() -> bool {
    auto saved = checkpoint(spec);
    if (!saved || !*saved) return false;
    auto t = terminal::Terminal::restore((*saved)->snapshot);
    return t && t->text()->ends_with("done-42");
  };
  ASSERT_TRUE(wait_for([&] { return last_line(); }, 60s));
  ASSERT_TRUE(wait_for([&] { return sleeps_without_timeout(child_); }));
  // The full history of 80 columns is about 6 MB here; what was freed on
  // the way, and kept, made it about 18 MB.
  const long long kib = anonymous_kib(child_);
  std::printf("holder anonymous memory with a full history: %lld KiB\n", kib);
  EXPECT_GT(kib, 0);
  EXPECT_LT(kib, 10 * 1024);
}

TEST_F(HolderProcess, FailureAfterTheSpawnEndsTheProgramAndWritesEvidence) {
  const Spec spec = make_spec("/bin/sh", {"-c", "sleep 30"});
  // The owner record cannot replace a non-empty directory.
  std::filesystem::create_directories(sibling(spec.ready, "owner") + "/blocked");
  start(spec);
  EXPECT_EQ(wait_exit(child_, 10s), 1) << log(spec);
  auto done = completed(spec);
  ASSERT_TRUE(done && *done) << (done ? "none" : done.error().message);
  EXPECT_TRUE((*done)->welcome.exited);
  const pid_t program = static_cast<pid_t>((*done)->welcome.pid);
  EXPECT_TRUE(wait_for([&] { return ::kill(program, 0) != 0; }, 2s));
  EXPECT_FALSE(exists(spec.endpoint));
}

// The holder prepares its owner record and model while its program execs:
// a program that never starts still ends as a failed spawn, whichever stage
// failed, and leaves no ready file, socket or program behind.
TEST_F(HolderProcess, AProgramThatCannotStartIsAFailedSpawn) {
  struct Case {
    const char* name;
    std::string executable;
    std::string cwd;
    const char* reason;
  };
  const std::string missing_folder = dir_.path() + "/no-such-folder";
  const std::string not_executable = dir_.path() + "/plain-file";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const std::vector<Case> cases = {
      {"folder", "/bin/sh", missing_folder, "change directory to"},
      {"exec", not_executable, dir_.path(), "execute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spec spec = make_spec(c.executable, {"-c", "sleep 30"});
    spec.cwd = c.cwd;
    std::ofstream(spec_path_) << write_spec(spec);
    start(spec);
    EXPECT_EQ(wait_exit(child_, 10s), 1) << log(spec);
    child_ = -1;
    EXPECT_NE(log(spec).find(c.reason), std::string::npos) << log(spec);
    auto owner = read_owner(*read_file(sibling(spec.ready, "owner")));
    ASSERT_TRUE(owner) << owner.error().message;
    EXPECT_TRUE(owner->spawn_failed);
    EXPECT_FALSE(owner->cli);
    EXPECT_FALSE(exists(spec.ready));
    EXPECT_FALSE(exists(spec.endpoint));
  }
}

TEST_F(HolderProcess, TestPanicEndsWithStatus101AndEvidence) {
  const Spec spec = make_spec("/bin/sh", {"-c", "echo boom-now; sleep 30"});
  RunOptions options;
  options.panic_on = "boom-now";
  start(spec, options);
  EXPECT_EQ(wait_exit(child_, 10s), 101);
  EXPECT_NE(log(spec).find("holder ends: a thread panicked"), std::string::npos) << log(spec);
  auto done = completed(spec);
  ASSERT_TRUE(done && *done);
}

TEST_F(HolderProcess, LogIsAppendOnly) {
  const Spec spec = make_spec("/bin/sh", {"-c", "sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto info = read_file("/proc/" + std::to_string(child_) + "/fdinfo/2");
  ASSERT_TRUE(info);
  const auto at = info->find("flags:");
  ASSERT_NE(at, std::string::npos);
  const auto flags = std::stoul(info->substr(at + 6), nullptr, 8);
  EXPECT_TRUE(flags & O_APPEND);
}

TEST_F(HolderProcess, SecondHolderCannotClaimTheLaunch) {
  const Spec spec = make_spec("/bin/sh", {"-c", "sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  const std::string marker = *read_file(sibling(spec.ready, "started"));
  auto second = run(spec_path_);
  ASSERT_FALSE(second);
  EXPECT_EQ(*read_file(sibling(spec.ready, "started")), marker);
}

TEST_F(HolderProcess, AnotherUserGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  const Spec spec = make_spec("/bin/sh", {"-c", "echo secret-screen; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  // Past the socket file's own permissions, the peer check still refuses.
  ::chmod(dir_.path().c_str(), 0711);
  ::chmod(spec.endpoint.c_str(), 0666);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto fd = testing::connect_to(spec.endpoint, 2s);
    if (!fd) ::_exit(errno == EACCES ? 5 : 3);
    testing::send_frame(fd.get(), 0, 0, json::to_text(handshake(spec)));
    char byte;
    // Closed without a byte: an end of stream, or a reset because the
    // holder never read what was sent.
    const ssize_t n = ::read(fd.get(), &byte, 1);
    ::_exit(n <= 0 ? 0 : 4);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(wait_exit(stranger, 10s), 0);
  // The owner still attaches afterwards.
  EXPECT_TRUE(attach(spec));
}

TEST_F(HolderProcess, AMalformedSpecNeverEchoesItsValues) {
  Spec spec = make_spec("/bin/sh", {});
  std::string text = write_spec(spec);
  // The token where a number belongs: the reader's error would quote it.
  text.replace(text.find("\"cols\":80"), 9, "\"cols\":\"" + spec.auth_token + "\"");
  std::ofstream(spec_path_) << text;
  auto r = run(spec_path_);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("invalid type"), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().message.find(spec.auth_token), std::string::npos) << r.error().message;
}

TEST_F(HolderProcess, SilentConnectionsEndAfterThreeSecondsWithoutBlockingOthers) {
  const Spec spec = make_spec("/bin/sh", {"-c", "sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto silent = testing::connect_to(spec.endpoint);
  ASSERT_TRUE(silent);
  auto a = attach(spec);
  ASSERT_TRUE(a);
  const auto start_wait = std::chrono::steady_clock::now();
  char byte;
  pollfd p{silent.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_LE(::read(silent.get(), &byte, 1), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start_wait, 2500ms);
}

TEST_F(HolderProcess, RepliesWaitForTheControllerUntilDelivered) {
  const Spec spec = make_spec("/bin/sh", {"-c", "read x; printf '\\033[c'; echo asked; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  Mirror mirror = Mirror::from(*a);
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "go\n"));
  ASSERT_TRUE(mirror.follow(
      a->fd.get(), [](const std::string& out) { return out.find("asked") != std::string::npos; }));
  a->fd.reset();

  std::optional<Attached> b;
  ASSERT_TRUE(wait_for([&] { return (b = attach(spec)).has_value(); }));
  ASSERT_EQ(b->welcome.pending_replies.size(), 1u);
  const auto pending = b->welcome.pending_replies[0];
  EXPECT_EQ(std::string(pending.bytes.begin(), pending.bytes.end()), "\x1b[?62;22c");
  std::string reply;
  for (int i = 0; i < 8; ++i) reply.push_back(static_cast<char>(pending.sequence >> (8 * i)));
  ASSERT_TRUE(testing::send_frame(b->fd.get(), 1, 6, reply + "\x1b[?62;22c"));
  // A stale acknowledgement afterwards is ignored without ending the link.
  ASSERT_TRUE(testing::send_frame(b->fd.get(), 1, 6, std::string(8, '\0') + "x"));
  std::this_thread::sleep_for(200ms);
  b->fd.reset();

  std::optional<Attached> c;
  ASSERT_TRUE(wait_for([&] { return (c = attach(spec)).has_value(); }));
  EXPECT_TRUE(c->welcome.pending_replies.empty());
  EXPECT_EQ(log(spec).find("automatic reply"), std::string::npos) << log(spec);
}

TEST_F(HolderProcess, OneThreadServesTheProgramAndItsController) {
  const Spec spec = make_spec("/bin/sh", {});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  Mirror mirror = Mirror::from(*a);
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "echo one-$((40+2))\n"));
  ASSERT_TRUE(mirror.follow(
      a->fd.get(), [](const std::string& out) { return out.find("one-42") != std::string::npos; }));
  std::size_t tasks = 0;
  for ([[maybe_unused]] const auto& t :
       std::filesystem::directory_iterator("/proc/" + std::to_string(child_) + "/task"))
    ++tasks;
  EXPECT_EQ(tasks, 1u);
}

TEST_F(HolderProcess, AControllerThatStopsReadingIsLetGoAndTheNextCatchesUp) {
  // Far more output than the socket and the queue hold, however the reads
  // are batched (about 1.2 MB: the kernel and a queue of full reads could
  // take a quarter of a megabyte and leave nothing waiting).
  const Spec spec =
      make_spec("/bin/sh", {"-c",
                            "read x; i=0; while [ $i -lt 20000 ]; do "
                            "echo line-$i-.............................................; "
                            "i=$((i+1)); done; echo all-written; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto stuck = attach(spec);
  ASSERT_TRUE(stuck);
  int small = 4096;
  ::setsockopt(stuck->fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(testing::send_frame(stuck->fd.get(), 1, 0, "go\n"));
  // Nothing is read from `stuck`: the holder lets it go within its limits.
  ASSERT_TRUE(wait_for(
      [&] {
        return log(spec).find("holder core connection ended") != std::string::npos ||
               log(spec).find("holder released core relay") != std::string::npos;
      },
      15s))
      << log(spec);
  std::optional<Attached> next;
  ASSERT_TRUE(wait_for([&] { return (next = attach(spec)).has_value(); }));
  // The new controller's snapshot is restored and its text searched below,
  // which a sanitized build on a loaded machine can take past the holder's
  // limit for a frame that does not move: its output is read meanwhile.
  // (A larger receive buffer would not do: a local socket's writer is
  // bounded by its own send buffer.)
  Gather meanwhile(next->fd.get());
  Mirror mirror = Mirror::from(*next);
  // The program went on once its output was read again: its last line is
  // in the snapshot the new controller got or in the output after it. Only
  // the output's end is searched, since this runs after every frame.
  const auto text = mirror.terminal.text();
  const bool in_snapshot = text && text->find("all-written") != std::string::npos;
  for (const auto& f : meanwhile.take()) mirror.apply(f);
  const auto finished = [&](const std::string& output) {
    const std::size_t from = output.size() > 256 ? output.size() - 256 : 0;
    return in_snapshot ||
           std::string_view(output).substr(from).find("all-written") != std::string_view::npos;
  };
  ASSERT_TRUE(mirror.follow(next->fd.get(), finished, 20s)) << log(spec);
}

TEST_F(HolderProcess, ShortTokenIsRefusedBeforeAnyFile) {
  Spec spec = make_spec("/bin/sh", {});
  spec.auth_token = std::string(31, 'x');
  std::ofstream(spec_path_) << write_spec(spec);
  auto r = run(spec_path_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid holder identity");
  EXPECT_FALSE(exists(sibling(spec.ready, "started")));
}

// ---- direct viewers: a socket the service hands over the link ----

namespace direct_viewer {

// The service's side: a socket pair whose one end goes to the holder with
// the command that names the viewer; the other end is the viewer's.
UniqueFd hand_over(int link, std::uint64_t id) {
  int pair[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  UniqueFd mine(pair[0]), theirs(pair[1]);
  const std::string text = "{\"kind\":\"direct\",\"viewer\":" + std::to_string(id) + "}";
  auto encoded = protocol::encode(
      0, 0, protocol::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(encoded);
  auto sent = protocol::descriptor_passing::send(link, *encoded, theirs.get());
  EXPECT_TRUE(sent && *sent == encoded->size());
  return mine;
}

// The service's word on a viewer's input: "direct_input" (the fence, or
// its input opened) or "direct_hold".
void command(int link, std::string_view kind, std::uint64_t id) {
  EXPECT_TRUE(testing::send_frame(
      link, 0, 0,
      "{\"kind\":\"" + std::string(kind) + "\",\"viewer\":" + std::to_string(id) + "}"));
}

void fence(int link, std::uint64_t id) { command(link, "direct_input", id); }

std::string credit(std::uint32_t n) {
  std::string p(4, '\0');
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
  return p;
}

// The controller's view of the stream around the marker: output numbered
// up to the marker's sequence, then after it.
struct Split {
  std::string before, after;
  std::optional<std::uint64_t> marker;
  std::uint64_t sequence = 0;

  // Reads one frame from the controller's link; false on silence.
  bool step(int fd, std::chrono::milliseconds limit) {
    auto f = testing::read_frame_within(fd, limit);
    if (!f) return false;
    if (f->channel == 1 && f->kind == 0) {
      sequence = testing::sequence_of(*f);
      (marker ? after : before) += std::string(f->payload.begin() + 8, f->payload.end());
    } else if (f->channel == 0) {
      auto v = json::parse(testing::text_of(*f));
      if (v && v->is_object() && v->find("kind") && v->find("kind")->is_string() &&
          v->find("kind")->as_string() == "direct") {
        EXPECT_FALSE(marker);
        marker = v->find("sequence")->as_u64();
        EXPECT_EQ(*marker, sequence);
      }
    }
    return true;
  }
};

// A viewer reading its direct socket, granting credit for all it read
// (or none, when `grants` is false).
struct Reader {
  explicit Reader(int socket, bool grant = true) : fd(socket), grants(grant) {}
  int fd;
  bool grants = true;
  std::string output;
  bool closed = false;

  bool step(std::chrono::milliseconds limit) {
    auto f = testing::read_frame_within(fd, limit);
    if (!f) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1) closed = true;
      return false;
    }
    EXPECT_EQ(f->channel, 1u);
    if (f->kind == 0) {
      output += testing::text_of(*f);
      if (grants) {
        EXPECT_TRUE(testing::send_frame(fd, 1, protocol::frame_kind::credit,
                                        credit(static_cast<std::uint32_t>(f->payload.size()))));
      }
    }
    return true;
  }
};

// Reads the controller's link (the viewer's socket meanwhile) until the
// holder asks the service to judge viewer `id`'s keys; false when it did
// not within `limit`.
bool asked_for(int link, Reader& viewer, std::uint64_t id, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto f = testing::read_frame_within(link, 50ms);
    viewer.step(1ms);
    if (!f || f->channel != 0) continue;
    auto v = json::parse(testing::text_of(*f));
    if (v && v->find("kind") && v->find("kind")->as_string() == "direct_waiting") {
      EXPECT_EQ(v->find("viewer")->as_u64(), id);
      return true;
    }
  }
  return false;
}

// Reads the viewer's socket (the controller's link meanwhile) until its
// output holds `text` or `limit` passed.
void read_until(Reader& viewer, int link, std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (viewer.output.find(text) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    viewer.step(20ms);
    (void)testing::read_frame_within(link, 1ms);
  }
}

}  // namespace direct_viewer

TEST_F(HolderProcess, ADirectViewerGetsEveryByteAfterTheMarkerOnceAndInOrder) {
  // The viewer is handed over while the program prints: the controller's
  // output after the marker is the viewer's, byte for byte.
  const Spec spec = make_spec(
      "/bin/sh", {"-c",
                  "read x; i=0; while [ $i -lt 3000 ]; do echo line-$i-...; i=$((i+1)); done; "
                  "echo all-written; read y; echo typed-$y; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "go\n"));
  direct_viewer::Split split;
  // Attach mid-output: some lines first.
  while (split.before.find("line-100-") == std::string::npos)
    ASSERT_TRUE(split.step(a->fd.get(), 5s)) << log(spec);
  auto mine = direct_viewer::hand_over(a->fd.get(), 7);
  direct_viewer::Reader viewer(mine.get());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // Both until the whole last line: either may have it cut between reads.
  const auto whole = [](const std::string& seen) {
    return seen.find("all-written\r\n") != std::string::npos;
  };
  while (!(whole(split.after) && whole(viewer.output)) &&
         std::chrono::steady_clock::now() < deadline) {
    // The controller's frames are small (a line a read), the viewer's
    // joined: each side is read until it has nothing more.
    while (split.step(a->fd.get(), 1ms)) {
    }
    viewer.step(20ms);
  }
  ASSERT_TRUE(split.marker) << log(spec);
  EXPECT_EQ(viewer.output, split.after);
  EXPECT_NE(split.before.find("line-0-"), std::string::npos);
  // Keystrokes: one through the controller, one straight from the viewer
  // before the fence; the fence lets the second follow the first.
  ASSERT_TRUE(testing::send_frame(mine.get(), 1, 0, "-second\n"));
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "first"));
  std::this_thread::sleep_for(100ms);
  direct_viewer::fence(a->fd.get(), 7);
  const auto typed_by = std::chrono::steady_clock::now() + 20s;
  while (viewer.output.find("typed-first-second") == std::string::npos &&
         std::chrono::steady_clock::now() < typed_by)
    viewer.step(50ms), split.step(a->fd.get(), 1ms);
  EXPECT_NE(viewer.output.find("typed-first-second"), std::string::npos) << viewer.output;
}

TEST_F(HolderProcess, ADirectViewerThatGrantsNoCreditIsClosedAndTheProgramGoesOn) {
  const Spec spec =
      make_spec("/bin/sh", {"-c",
                            "read x; i=0; while [ $i -lt 60000 ]; do "
                            "echo line-$i-.............................................; "
                            "i=$((i+1)); done; echo all-written; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  auto mine = direct_viewer::hand_over(a->fd.get(), 3);
  direct_viewer::Reader viewer(mine.get(), false);
  direct_viewer::Split split;
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "go\n"));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!viewer.closed && std::chrono::steady_clock::now() < deadline) {
    while (split.step(a->fd.get(), 1ms)) {
    }
    viewer.step(10ms);
  }
  EXPECT_TRUE(viewer.closed);
  EXPECT_NE(log(spec).find("holder closed direct viewer 3"), std::string::npos) << log(spec);
  // It held the program's output, within one credit window of what it was
  // sent, until it was closed.
  EXPECT_LE(viewer.output.size(), direct::initial_credit);
  EXPECT_EQ(split.after.find("all-written"), std::string::npos);
  while (split.after.find("all-written") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    split.step(a->fd.get(), 100ms);
  EXPECT_NE(split.after.find("all-written"), std::string::npos);
}

namespace direct_viewer {

// Every core kept busy beside a test, each loop ended by its pid.
class BusyCores {
 public:
  BusyCores() {
    const long n = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        // A test killed midway takes its loops with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile std::uint64_t x = 0;
        for (;;) x = x + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

// Where two long streams part, for a failure message: comparing them
// whole would have the test framework diff a hundred thousand lines.
std::string parting(const std::string& got, const std::string& wanted) {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
  const auto at = static_cast<std::size_t>(g - got.begin());
  const auto from = at < 40 ? 0 : at - 40;
  return "got " + std::to_string(got.size()) + " bytes of " + std::to_string(wanted.size()) +
         ", parting at " + std::to_string(at) + ": got \"" + got.substr(from, 80) +
         "\", wanted \"" + wanted.substr(from, 80) + "\"";
}

// What `seq 1 n` shows on the terminal.
std::string numbered(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::to_string(i) + "\r\n";
  return out;
}

}  // namespace direct_viewer

TEST_F(HolderProcess, AProgramThatEndsLeavesEveryViewerItsLastOutputAndThenItsExit) {
  // The program prints a known stream and ends while the direct viewer
  // still has output waiting for its credit (or none): both the
  // controller and the viewer get every byte once, in order, and the
  // exit last.
  struct Case {
    const char* name;
    std::size_t unread_at_end;  // bytes the viewer leaves uncredited until the end
    // How long the viewer takes over each frame once the program ended:
    // a slow reader still moving after the holder's end wait for the
    // controller is not cut off.
    std::chrono::milliseconds pace_after_end{0};
  };
  const Case cases[] = {{"caught up", 0}, {"behind", 400'000}, {"behind and slow", 400'000, 120ms}};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The holder waits 2 s for the controller at the end: at the checkers'
  // pace, with every core busy, it drains less than the plain build's
  // stream. The checked build
  // keeps the order and the close over a shorter stream and no busy loops.
  const int lines = 20'000;
  const bool load = false;
#else
  const int lines = 100'000;
  const bool load = true;
#endif
  const std::string expected = direct_viewer::numbered(lines);
  std::optional<direct_viewer::BusyCores> busy;
  if (load) busy.emplace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spec spec =
        make_spec("/bin/sh", {"-c", "read x; seq 1 " + std::to_string(lines) + "; exit 7"});
    start(spec);
    ASSERT_TRUE(wait_ready(spec));
    auto a = attach(spec);
    ASSERT_TRUE(a);
    auto mine = direct_viewer::hand_over(a->fd.get(), 5);
    direct_viewer::Split split;
    while (!split.marker) ASSERT_TRUE(split.step(a->fd.get(), 5s)) << log(spec);
    ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "go\n"));
    std::string viewer, notice, close;
    std::uint64_t owed = 0;
    bool ended = false, viewer_done = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(ended && viewer_done) && std::chrono::steady_clock::now() < deadline) {
      while (!ended) {
        auto f = testing::read_frame_within(a->fd.get(), 1ms);
        if (!f) break;
        if (f->channel == 1 && f->kind == 0)
          split.after += std::string(f->payload.begin() + 8, f->payload.end());
        if (f->channel == 1 && f->kind == protocol::frame_kind::close) {
          notice = testing::text_of(*f);
          ended = true;
        }
      }
      if (viewer_done) continue;
      if (auto f = testing::read_frame_within(mine.get(), 5ms)) {
        EXPECT_TRUE(close.empty()) << "a frame after the close";
        if (f->kind == protocol::frame_kind::close) {
          close = testing::text_of(*f);
          viewer_done = true;
          continue;
        }
        ASSERT_EQ(f->kind, 0u);
        viewer += testing::text_of(*f);
        owed += f->payload.size();
      }
      // The viewer keeps its last bytes uncredited until the program's end
      // has reached the controller. It may have read all it was sent by
      // then (a controller slow to take the end): its credit goes at the
      // end all the same, not with a next frame that waits for it.
      const bool hold = c.unread_at_end > 0 && !ended &&
                        viewer.size() + c.unread_at_end + 64 >= expected.size() + 3;
      // The slow reader grants a frame's worth at a time (the holder has
      // the rest of its window meanwhile).
      const bool slow = ended && c.pace_after_end > 0ms;
      if (owed > 0 && !hold && (!slow || owed >= protocol::max_stream_data)) {
        if (slow) std::this_thread::sleep_for(c.pace_after_end);
        // A holder that has sent everything, its close too, may be gone.
        (void)testing::send_frame(mine.get(), 1, protocol::frame_kind::credit,
                                  direct_viewer::credit(static_cast<std::uint32_t>(owed)));
        owed = 0;
      }
    }
    EXPECT_TRUE(ended) << log(spec);
    EXPECT_EQ(notice, "{\"exit_code\":7}");
    EXPECT_EQ(close, "{\"exit_code\":7}") << log(spec);
    // The echo of "go" may come first; the numbers follow it whole.
    const auto at = split.after.find("1\r\n2\r\n");
    ASSERT_NE(at, std::string::npos) << log(spec);
    EXPECT_TRUE(split.after.substr(at) == expected)
        << "controller: " << direct_viewer::parting(split.after.substr(at), expected) << "\n"
        << log(spec);
    EXPECT_TRUE(viewer == split.after)
        << "viewer: " << direct_viewer::parting(viewer, split.after) << "\n"
        << log(spec);
    // The socket ends after the close.
    pollfd p{mine.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 5000), 1);
    // (A reset says so too: credit the holder had not read when it let the
    // socket go turns its close into one.)
    std::uint8_t byte = 0;
    const auto got = ::recv(mine.get(), &byte, 1, MSG_DONTWAIT);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << errno;
    EXPECT_EQ(wait_exit(child_, 10s), 0);
    child_ = -1;
  }
}

TEST_F(HolderProcess, KeysTypedStraightBeforeTheFenceWaitInTheirSocketAndNoneIsLost) {
  // A paste typed right after the switch: far more than is held for the
  // fence comes before it. The viewer is read no more meanwhile (its
  // writes wait), and once the fence comes every byte reaches the program
  // once and in order.
  constexpr std::size_t total = 600'000;
  const std::string typed = dir_.path() + "/typed";
  const Spec spec = make_spec("/bin/sh", {"-c", "stty raw -echo; head -c " + std::to_string(total) +
                                                    " > '" + typed + "'; echo got-all; sleep 30"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  auto mine = direct_viewer::hand_over(a->fd.get(), 5);
  std::string paste;
  for (std::size_t i = 0; paste.size() < total; ++i) paste += "<" + std::to_string(i) + ">";
  paste.resize(total);
  std::atomic<std::size_t> written{0};
  std::atomic<bool> failed{false};
  std::thread writer([&] {
    for (std::size_t at = 0; at < total; at += 16'384) {
      if (!testing::send_frame(mine.get(), 1, 0, std::string_view(paste).substr(at, 16'384))) {
        failed = true;
        return;
      }
      written = std::min(total, at + 16'384);
    }
  });
  // The fence comes once the writes stop moving (the holder stopped
  // reading) or failed (the holder let the viewer go).
  direct_viewer::Split split;
  std::size_t seen = 0;
  auto still_since = std::chrono::steady_clock::now();
  while (!failed && written < total && std::chrono::steady_clock::now() - still_since < 500ms) {
    split.step(a->fd.get(), 20ms);
    if (written != seen) seen = written, still_since = std::chrono::steady_clock::now();
  }
  EXPECT_LT(written.load(), total) << "the holder read on past what it holds for the fence";
  direct_viewer::fence(a->fd.get(), 5);
  writer.join();
  EXPECT_FALSE(failed.load()) << log(spec);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (split.after.find("got-all") == std::string::npos &&
         split.before.find("got-all") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    split.step(a->fd.get(), 100ms);
  std::ifstream in(typed, std::ios::binary);
  const std::string arrived((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(arrived.size(), total) << log(spec);
  EXPECT_TRUE(arrived == paste) << "the typed bytes arrived changed or out of order";
}

TEST_F(HolderProcess, ADirectViewerHeldByTheServiceTypesOnlyOnceOpenedAndAfterWhatCameFirst) {
  const Spec spec = make_spec("/bin/sh", {"-c", "while read x; do echo got-$x; done"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  auto mine = direct_viewer::hand_over(a->fd.get(), 9);
  direct_viewer::Reader viewer(mine.get());
  direct_viewer::fence(a->fd.get(), 9);
  ASSERT_TRUE(testing::send_frame(mine.get(), 1, 0, "one\n"));
  while (viewer.output.find("got-one") == std::string::npos) ASSERT_TRUE(viewer.step(10s));
  // The service holds the viewer's input (a hand-off begins): a key waits,
  // the holder asks once, and the service's own input goes first.
  direct_viewer::command(a->fd.get(), "direct_hold", 9);
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(testing::send_frame(mine.get(), 1, 0, "two"));
  ASSERT_TRUE(testing::send_frame(mine.get(), 1, 0, "\n"));
  EXPECT_TRUE(direct_viewer::asked_for(a->fd.get(), viewer, 9, 10s));
  ASSERT_TRUE(testing::send_frame(a->fd.get(), 1, 0, "pasted\n"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(viewer.output.find("got-two"), std::string::npos);
  direct_viewer::command(a->fd.get(), "direct_input", 9);
  direct_viewer::read_until(viewer, a->fd.get(), "got-two", 10s);
  const auto pasted = viewer.output.find("got-pasted");
  const auto two = viewer.output.find("got-two");
  ASSERT_NE(pasted, std::string::npos) << viewer.output;
  ASSERT_NE(two, std::string::npos) << viewer.output;
  EXPECT_LT(pasted, two);
  // No second ask for keys the service already judged.
  while (auto f = testing::read_frame_within(a->fd.get(), 100ms))
    EXPECT_EQ(testing::text_of(*f).find("direct_waiting"), std::string::npos);
}

// A key that reached the holder before the fence, when the service then
// holds the viewer at the fence (its rebuild not yet credited, say): the
// holder asks for it at once, though the viewer sends nothing more.
TEST_F(HolderProcess, AKeyReadBeforeTheServiceHoldsTheViewerIsAskedForAtTheHold) {
  const Spec spec = make_spec("/bin/sh", {"-c", "while read x; do echo got-$x; done"});
  start(spec);
  ASSERT_TRUE(wait_ready(spec));
  auto a = attach(spec);
  ASSERT_TRUE(a);
  auto mine = direct_viewer::hand_over(a->fd.get(), 4);
  direct_viewer::Reader viewer(mine.get());
  ASSERT_TRUE(testing::send_frame(mine.get(), 1, 0, "early\n"));
  // Time for the holder to read the key before the hold comes.
  std::this_thread::sleep_for(100ms);
  direct_viewer::command(a->fd.get(), "direct_hold", 4);
  ASSERT_TRUE(direct_viewer::asked_for(a->fd.get(), viewer, 4, 10s)) << log(spec);
  EXPECT_EQ(viewer.output.find("got-early"), std::string::npos);
  direct_viewer::command(a->fd.get(), "direct_input", 4);
  direct_viewer::read_until(viewer, a->fd.get(), "got-early", 10s);
  EXPECT_NE(viewer.output.find("got-early"), std::string::npos) << viewer.output;
}

}  // namespace
}  // namespace tarv::holder
