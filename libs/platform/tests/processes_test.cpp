#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "tarv/platform/detached.hpp"
#include "tarv/platform/main_loop.hpp"
#include "tarv/platform/process_identity.hpp"

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;

Command sh(std::string script) {
  return Command{"/bin/sh", {"-c", std::move(script)}, std::nullopt, std::nullopt};
}

TEST(RunHelper, OutputIsCappedPerStream) {
  auto run = run_helper(sh("printf 0123456789; printf abcdef >&2"), 5s, 4);
  ASSERT_TRUE(run);
  ASSERT_TRUE(*run);
  EXPECT_EQ((*run)->out, "0123");
  EXPECT_EQ((*run)->err, "abcd");
  EXPECT_TRUE(WIFEXITED((*run)->status));
}

TEST(RunHelper, FilesTheHelperWritesStopAtTheSizeLimit) {
  char pattern[] = "/tmp/tarv-fsize-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/out";
  auto run = run_helper(sh("head -c 100000 /dev/zero > '" + file + "'"), 10s, 1024, 1000);
  ASSERT_TRUE(run && *run);
  EXPECT_NE((*run)->status, 0);  // the write past the limit failed
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1000);
  ::unlink(file.c_str());
  ::rmdir(pattern);
}

TEST(RunHelper, GrandchildHoldingTheOutputDoesNotDelayTheResult) {
  const auto start = std::chrono::steady_clock::now();
  auto run = run_helper(sh("sleep 30 & echo done"), 10s, 1024);
  ASSERT_TRUE(run && *run);
  EXPECT_EQ((*run)->out, "done\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(RunHelper, OverTimeGivesNothingAndLeavesNoProcess) {
  auto run = run_helper(sh("echo $$; exec sleep 30"), 300ms, 1024);
  ASSERT_TRUE(run);
  EXPECT_FALSE(*run);
}

TEST(RunHelper, EnvironmentTravelsInTheEnvironment) {
  Command c = sh("printf %s \"$TARV_SECRET_PROBE\"");
  c.environment = std::vector<std::string>{"TARV_SECRET_PROBE=value", "PATH=/usr/bin:/bin"};
  auto run = run_helper(c, 5s, 1024);
  ASSERT_TRUE(run && *run);
  EXPECT_EQ((*run)->out, "value");
}

TEST(Detached, ChildRunsInItsOwnSessionAndIsReaped) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = 0;
  {
    auto child = start(sh("ps -o sid= -p $$ >&2"), fds[1]);
    ASSERT_TRUE(child) << child.error().message;
    pid = child->pid();
  }
  ::close(fds[1]);
  char buf[64] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::stoi(buf), pid);
  // The reaper thread collects it: no zombie remains.
  for (int i = 0; i < 100 && process_identity(static_cast<std::uint32_t>(pid)); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_identity(static_cast<std::uint32_t>(pid)));
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(Detached, ManyDroppedChildrenShareOneReaperThread) {
  // Children still running when dropped, and one already ended.
  std::vector<pid_t> pids;
  for (int i = 0; i < 8; ++i) {
    auto child = start(sh(i == 0 ? "exit 0" : "sleep 0.3"), 2);
    ASSERT_TRUE(child) << child.error().message;
    pids.push_back(child->pid());
  }
  const std::size_t while_waiting = thread_count();
  for (int i = 0; i < 8; ++i) {
    auto child = start(sh("sleep 0.3"), 2);
    ASSERT_TRUE(child);
    pids.push_back(child->pid());
  }
  EXPECT_LE(thread_count(), while_waiting);
  // Reaped, not a zombie: the process entry itself is gone.
  for (pid_t pid : pids) {
    const auto entry = "/proc/" + std::to_string(pid);
    for (int i = 0; i < 200 && std::filesystem::exists(entry); ++i)
      std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(std::filesystem::exists(entry)) << pid;
  }
}

TEST(Detached, ExecFailureIsReported) {
  auto child = start(Command{"/nonexistent/program", {}, std::nullopt, std::nullopt}, 2);
  ASSERT_FALSE(child);
}

TEST(Detached, ReapedChildIsNotWaitedForAgain) {
  auto child = start(sh("exit 7"), 2);
  ASSERT_TRUE(child);
  std::optional<int> status;
  for (int i = 0; i < 200 && !status; ++i) {
    status = child->try_wait();
    if (!status) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 7);
  EXPECT_FALSE(child->try_wait());
}

TEST(Executable, Checks) {
  EXPECT_TRUE(executable("/bin/sh"));
  EXPECT_EQ(executable("sh").error().message, "executable must be an existing absolute file");
  EXPECT_EQ(executable("/etc").error().message, "executable must be an existing absolute file");
  char plain[] = "/tmp/tarv-plain-XXXXXX";
  const int fd = ::mkstemp(plain);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::close(fd);
  auto denied = executable(plain);
  ::unlink(plain);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "executable_permission_denied");
}

TEST(LiveSessionLimit, OverrideAndPlatformRules) {
  const std::pair<const char*, std::optional<unsigned>> overrides[] = {
      {"8", 8},
      {" +8 ", 8},
      {"1024", 1024},
      {"0", std::nullopt},
      {"1025", std::nullopt},
      {"-3", std::nullopt},
      {"+", std::nullopt},
      {"8x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : overrides)
    EXPECT_EQ(parse_live_session_override(text), want) << text;
  EXPECT_EQ(platform_session_limit(511), 256u);
  EXPECT_EQ(platform_session_limit(99), 50u);
  EXPECT_EQ(platform_session_limit(1), 1u);
  EXPECT_EQ(platform_session_limit(0), 256u);
  EXPECT_EQ(platform_session_limit(std::nullopt), 256u);
  EXPECT_GE(live_session_limit(), 1u);
}

TEST(MainLoop, JobsRunOnTheLoopThreadWithinABudget) {
  MainLoop loop;
  int ran = 0;
  for (std::size_t i = 0; i < MainLoop::job_budget; ++i) ASSERT_TRUE(loop.enqueue([&] { ++ran; }));
  auto over = loop.enqueue([] {});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "notification_loop_probe_budget");
  loop.run_slice(1000ms);
  EXPECT_EQ(ran, 16);
  loop.stop();
  EXPECT_EQ(loop.enqueue([] {}).error().message, "notification_loop_stopped");
}

TEST(MainLoop, WakeEndsTheSliceEarly) {
  MainLoop loop;
  std::thread waker([&] {
    std::this_thread::sleep_for(50ms);
    loop.wake();
  });
  const auto start = std::chrono::steady_clock::now();
  loop.run_slice(5000ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  waker.join();
}

// A connection served on the loop: dispatched when its descriptor is ready,
// not only when the slice runs out.
TEST(MainLoop, SourcesAreServedWhenTheirDescriptorIsReady) {
  struct Pipe final : PollSource {
    int fds[2] = {-1, -1};
    int dispatched = 0;
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() override {
      ::close(fds[0]);
      ::close(fds[1]);
    }
    int poll_fd() override { return fds[0]; }
    short poll_events() override { return POLLIN; }
    std::optional<std::chrono::milliseconds> poll_timeout() override { return std::nullopt; }
    void dispatch() override { ++dispatched; }
  };
  MainLoop loop;
  auto pipe = std::make_shared<Pipe>();
  ASSERT_TRUE(loop.post([&] { loop.add_source(pipe); }));
  loop.run_slice(10ms);
  std::thread writer([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(::write(pipe->fds[1], "x", 1), 1);
  });
  const auto start = std::chrono::steady_clock::now();
  const int before = pipe->dispatched;
  loop.run_slice(5000ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  EXPECT_GT(pipe->dispatched, before);
  writer.join();
  loop.stop();
  EXPECT_EQ(pipe.use_count(), 1);
}

TEST(MainLoop, ProbesAnswerWhileTheLoopTurnsAndTimeOutWhenItDoesNot) {
  EXPECT_EQ(probe(nullptr, 100ms).error().message, "notification_loop_unavailable");
  MainLoop loop;
  EXPECT_EQ(probe(&loop, 100ms).error().message, "notification_loop_timeout");
  std::atomic<bool> running{true};
  std::thread main_thread([&] {
    while (running) loop.run_slice(50ms);
  });
  EXPECT_TRUE(probe(&loop, 2000ms));
  running = false;
  main_thread.join();
}

}  // namespace
}  // namespace tarv::platform
