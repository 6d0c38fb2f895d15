#include "tarv/holder/pty.hpp"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace tarv::holder {
namespace {

Spec shell(std::vector<std::string> args) {
  Spec s;
  s.cwd = "/";
  s.executable = "/bin/sh";
  s.args = std::move(args);
  s.cols = 100;
  s.rows = 30;
  return s;
}

// Reads the PTY until it closes or the deadline passes.
std::string read_all(int fd, std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Waits for a stopped program's end, taking the stop's escalation steps
// as they fall due, as the holder's loop does.
Result<std::int32_t> wait_stopped(Spawned& spawned) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    spawned.control->escalate(std::chrono::steady_clock::now());
    if (auto code = spawned.try_wait()) return std::move(*code);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return fail("still running");
}

TEST(Spawn, RunsTheProgramOnAPseudoTerminalWithItsSizeAndExitCode) {
  Spec s = shell({"-c", "stty size; test -t 0 && echo tty; pwd; exit 7"});
  s.cwd = "/tmp";
  auto spawned = spawn(s);
  ASSERT_TRUE(spawned) << spawned.error().message;
  const std::string out = read_all(spawned->master.get());
  EXPECT_NE(out.find("30 100"), std::string::npos) << out;
  EXPECT_NE(out.find("tty"), std::string::npos) << out;
  EXPECT_NE(out.find("/tmp"), std::string::npos) << out;
  auto code = spawned->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
}

// The service raises its soft descriptor limit; the programs it runs in
// sessions must not inherit that (select() breaks past 1024 descriptors).
TEST(Spawn, ProgramStartsWithTheUsualDescriptorLimit) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max <= 1024) GTEST_SKIP() << "hard descriptor limit too low to raise";
  struct rlimit raised = saved;
  raised.rlim_cur = saved.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
  auto spawned = spawn(shell({"-c", "ulimit -n"}));
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(spawned) << spawned.error().message;
  const std::string out = read_all(spawned->master.get());
  EXPECT_NE(out.find("1024"), std::string::npos) << out;
  (void)spawned->wait();
}

// The program is started on the holder's processor; it runs on all of
// them, as the holder does.
TEST(Spawn, ProgramAndHolderKeepEveryProcessor) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  auto spawned = spawn(shell({"-c", "nproc"}));
  ASSERT_TRUE(spawned) << spawned.error().message;
  const std::string out = read_all(spawned->master.get());
  EXPECT_NE(out.find(std::to_string(CPU_COUNT(&before)) + "\r\n"), std::string::npos) << out;
  cpu_set_t after;
  ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
  (void)spawned->wait();
}

TEST(Spawn, FailuresAreReported) {
  Spec missing = shell({});
  missing.executable = "/nonexistent/program";
  EXPECT_FALSE(spawn(missing));
  Spec bad_dir = shell({"-c", "true"});
  bad_dir.cwd = "/nonexistent-directory";
  auto r = spawn(bad_dir);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("/nonexistent-directory"), std::string::npos);
}

TEST(Spawn, CommandLineDirectOrThroughTheLoginShell) {
  Spec s = shell({"a b", "c"});
  EXPECT_EQ(command_line(s), (std::vector<std::string>{"/bin/sh", "a b", "c"}));
  s.login_shell = "/bin/bash";
  EXPECT_EQ(command_line(s), (std::vector<std::string>{"/bin/bash", "-lic", "exec \"$0\" \"$@\"",
                                                       "/bin/sh", "a b", "c"}));
}

TEST(Spawn, EnvironmentDropsServiceVariables) {
  std::string entries[] = {"TARV_DATA_DIR=/d", "tarv_data_dir=/x", "TARV_TEST_FLAG=1",
                           "TARV_TEST=1",      "HOME=/home/u",     "TERM=dumb"};
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  Spec s = shell({});
  s.env.set("COLORTERM", "no");
  const auto out = program_environment(s, env.data());
  EXPECT_EQ(out, (std::vector<std::string>{"TARV_TEST_FLAG=1", "HOME=/home/u",
                                           "TERM=xterm-256color", "COLORTERM=no"}));
}

TEST(Control, StopSignalsOnceAndEscalates) {
  // The shell ignores SIGHUP and SIGTERM, so only the escalation ends it.
  auto spawned = spawn(shell({"-c", "trap '' HUP TERM; echo ready; while :; do sleep 1; done"}));
  ASSERT_TRUE(spawned) << spawned.error().message;
  std::string seen;
  char buf[256];
  while (seen.find("ready") == std::string::npos) {
    const ssize_t n = ::read(spawned->master.get(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    seen.append(buf, static_cast<std::size_t>(n));
  }
  auto applied = spawned->control->resize(120, 40);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(*applied);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(spawned->control->stop());
  ASSERT_TRUE(spawned->control->stop());
  auto code = wait_stopped(*spawned);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 128 + SIGKILL);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST(Control, StopLetsAnInteractiveShellSaveItsHistoryAndRunItsExitTrap) {
  testing::TempDir dir;
  Spec s;
  s.cwd = dir.path();
  s.executable = "/bin/bash";
  s.args = {"--norc", "--noprofile", "-i"};
  s.cols = 100;
  s.rows = 30;
  s.env.set("HOME", dir.path());
  s.env.set("HISTFILE", dir.file("history"));
  s.env.set("PS1", "waiting> ");
  auto spawned = spawn(s);
  ASSERT_TRUE(spawned) << spawned.error().message;
  const std::string typed = "trap 'echo trapped > \"$HOME/trap\"' EXIT; echo remembered-$((6*7))\n";
  ASSERT_EQ(::write(spawned->master.get(), typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  std::string seen;
  char buf[512];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The answer, then the prompt after it: the shell waits for input again.
  const auto answered = [&] {
    const auto at = seen.find("remembered-42");
    return at != std::string::npos && seen.find("waiting> ", at) != std::string::npos;
  };
  while (!answered() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{spawned->master.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(spawned->master.get(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ASSERT_TRUE(answered()) << seen;

  // The terminal is read on, as the holder does: a shell that resets its
  // terminal on the way out waits for its output to be taken.
  std::thread drain([fd = spawned->master.get()] { (void)read_all(fd); });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(spawned->control->stop());
  auto code = wait_stopped(*spawned);
  drain.join();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 128 + SIGHUP);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  std::ifstream trap(dir.file("trap"));
  std::string trapped;
  std::getline(trap, trapped);
  EXPECT_EQ(trapped, "trapped");
  std::ifstream history(dir.file("history"));
  const std::string saved((std::istreambuf_iterator<char>(history)), {});
  EXPECT_NE(saved.find("echo remembered-$((6*7))"), std::string::npos) << saved;
}

}  // namespace
}  // namespace tarv::holder
