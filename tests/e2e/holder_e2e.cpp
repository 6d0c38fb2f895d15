// A holder started as `tarv-core holder --spec FILE` the way the service
// starts one (own session, standard error in its log), driven by a
// controller on its socket: real shells on real pseudo-terminals.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "holder_client.hpp"
#include "private_environment.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/holder/platform.hpp"
#include "tarv/terminal/terminal.hpp"
#include "tarv/vt/virarez.h"
#include "temp_dir.hpp"

namespace tarv::holder {
namespace {

using namespace std::chrono_literals;
using testing::Attached;

bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

class Holder : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const char* core = std::getenv("TARV_CORE");
    if (!core || !*core) GTEST_SKIP() << "TARV_CORE is not set";
    core_ = core;
    e2e::use_private_environment(env_.path());
  }
  void TearDown() override {
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      wait_exit(holder_, 5s);
    }
    if (program_ > 1) ::killpg(program_, SIGKILL);
  }

  Spec make_spec(std::string executable, std::vector<std::string> args) {
    Spec s;
    s.host_id = "e2e-host";
    s.session_id = "e2e-session";
    s.launch_id = uuid_v4();
    s.auth_token = uuid_v4() + uuid_v4();
    const auto p = paths(dir_.path(), s.launch_id);
    s.endpoint = p.socket;
    s.ready = p.ready;
    s.cwd = dir_.path();
    s.executable = std::move(executable);
    s.args = std::move(args);
    s.env.set("PS1", "$ ");
    s.env.set("ENV", "");
    s.env.set("HOME", dir_.path());
    s.cols = 90;
    s.rows = 20;
    spec_path_ = p.spec;
    std::ofstream(spec_path_) << write_spec(s);
    return s;
  }

  void start(const Spec& spec) {
    const std::string log = sibling(spec.ready, "log");
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    holder_ = ::fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(log_fd, 2);
      ::execl(core_.c_str(), core_.c_str(), "holder", "--spec", spec_path_.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(log_fd);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(spec.ready); })) << log_text(spec);
    auto owner = read_owner(*read_file(sibling(spec.ready, "owner")));
    ASSERT_TRUE(owner && owner->cli);
    program_ = static_cast<pid_t>(owner->cli->pid);
  }

  std::string log_text(const Spec& spec) {
    auto t = read_file(sibling(spec.ready, "log"));
    return t ? *t : std::string();
  }

  testing::TempDir dir_;
  testing::TempDir env_;
  std::string core_, spec_path_;
  pid_t holder_ = -1;
  pid_t program_ = -1;
};

struct Mirror {
  terminal::Terminal terminal;
  std::uint64_t sequence = 0;
  std::string output;

  bool follow(int fd, std::string_view marker, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const bool seen = output.find(marker) != std::string::npos;
      auto f = testing::read_frame_within(fd, seen ? 300ms : 100ms);
      if (!f) {
        if (seen) return true;
        continue;
      }
      if (f->channel != 1 || f->kind != 0) continue;
      EXPECT_EQ(testing::sequence_of(*f), sequence + 1);
      sequence = testing::sequence_of(*f);
      const std::string chunk(f->payload.begin() + 8, f->payload.end());
      output += chunk;
      (void)terminal.write(chunk);
    }
    return false;
  }
};

std::string formatted(terminal::Terminal& t, int kind) { return *t.format(kind, true); }

std::vector<std::string> shell_args(const std::string& shell) {
  if (shell.ends_with("bash")) return {"--norc", "--noprofile", "-i"};
  return {"-i"};
}

TEST_P(Holder, ShellSurvivesItsControllerAndReportsItsExit) {
  const Spec spec = make_spec(GetParam(), shell_args(GetParam()));
  start(spec);
  auto first = testing::attach(spec);
  ASSERT_TRUE(first) << log_text(spec);
  auto restored = terminal::Terminal::restore(first->snapshot);
  ASSERT_TRUE(restored) << restored.error().message;
  Mirror mirror{std::move(*restored), first->welcome.sequence, {}};

  // Scrolling lines, styles and wide characters, then a marker.
  const std::string typed =
      "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do "
      "printf '\\033[1;3%dmrow %s \\347\\252\\227\\345\\217\\243 \\033[4mu\\033[0m\\n' $((i % 8)) "
      "$i; done; "
      "echo end-$((6*7))\n";
  ASSERT_TRUE(testing::send_frame(first->fd.get(), 1, 0, typed));
  ASSERT_TRUE(mirror.follow(first->fd.get(), "end-42")) << mirror.output;

  first->fd.reset();  // the controlling service goes away
  std::optional<Attached> second;
  ASSERT_TRUE(wait_for([&] { return (second = testing::attach(spec)).has_value(); }));
  ASSERT_TRUE(second->welcome.validate(spec));
  EXPECT_EQ(second->welcome.sequence, mirror.sequence);
  EXPECT_EQ(second->welcome.snapshot_sha256, sha256_hex(second->snapshot));
  auto rebuilt = terminal::Terminal::restore(second->snapshot);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_EQ(formatted(*rebuilt, VIRAREZ_FORMAT_PLAIN),
            formatted(mirror.terminal, VIRAREZ_FORMAT_PLAIN));
  EXPECT_EQ(formatted(*rebuilt, VIRAREZ_FORMAT_VT), formatted(mirror.terminal, VIRAREZ_FORMAT_VT));
  EXPECT_NE(formatted(*rebuilt, VIRAREZ_FORMAT_PLAIN).find("row 25 窗口"), std::string::npos);

  ASSERT_TRUE(testing::send_frame(second->fd.get(), 1, 0, "exit 7\n"));
  std::optional<std::string> notice;
  while (auto f = testing::read_frame_within(second->fd.get(), 10s)) {
    if (f->channel == 1 && f->kind == 2) {
      notice = testing::text_of(*f);
      break;
    }
  }
  EXPECT_EQ(notice, R"({"exit_code":7})");
  EXPECT_EQ(wait_exit(holder_, 10s), 0) << log_text(spec);
  holder_ = -1;
  auto done = completed(spec);
  ASSERT_TRUE(done && *done) << (done ? "no exit record" : done.error().message);
  EXPECT_EQ((*done)->welcome.exit_code, 7);
  EXPECT_FALSE(std::filesystem::exists(spec.endpoint));
  EXPECT_EQ(log_text(spec).find(spec.auth_token), std::string::npos);
}

TEST_P(Holder, KilledHolderLeavesEvidenceAServiceCanRead) {
  const Spec spec = make_spec(GetParam(), {"-c", "echo still-here; sleep 60"});
  start(spec);
  // A checkpoint is written within ten seconds of the first output.
  ASSERT_TRUE(
      wait_for([&] { return std::filesystem::exists(sibling(spec.ready, "checkpoint")); }, 15s));
  ::kill(holder_, SIGKILL);
  ASSERT_TRUE(wait_exit(holder_, 5s));
  holder_ = -1;

  auto owner = read_owner(*read_file(sibling(spec.ready, "owner")));
  ASSERT_TRUE(owner);
  ASSERT_TRUE(owner->validate(spec));
  ASSERT_TRUE(owner->holder);
  EXPECT_EQ(inspect(owner->holder->pid).state, Inspection::absent);
  auto saved = checkpoint(spec);
  ASSERT_TRUE(saved && *saved) << (saved ? "none" : saved.error().message);
  auto screen = terminal::Terminal::restore((*saved)->snapshot);
  ASSERT_TRUE(screen);
  EXPECT_EQ(*screen->text(), "still-here");
  EXPECT_FALSE(*completed(spec));  // no exit record: the holder never finished
}

INSTANTIATE_TEST_SUITE_P(Shells, Holder, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const auto& info) {
                           return info.param == "/bin/sh" ? std::string("sh") : std::string("bash");
                         });

}  // namespace
}  // namespace tarv::holder
