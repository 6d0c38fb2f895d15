// Programs we start take the default signal actions, whatever the starting
// thread blocks and whatever we ignore: a child writing into a pipe whose
// reader went ends, as it would started from a shell.

#include "tarv/platform/spawn_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "tarv/platform/detached.hpp"

extern char** environ;

namespace tarv::platform {
namespace {

using namespace std::chrono_literals;

// Writes into a pipe whose reader ends after one byte, checking nothing:
// only SIGPIPE ends it.
constexpr const char* writes_past_its_reader = "while :; do printf x; done | head -c1 >/dev/null";

// As the service and the window are: SIGPIPE ignored, and blocked on the
// starting thread, for the time of one test.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    old_action_ = ::signal(SIGPIPE, SIG_IGN);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask_);
  }
  ~PipeSignalHeld() {
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    ::signal(SIGPIPE, old_action_);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sighandler_t old_action_;
  sigset_t old_mask_;
};

// Waits for `pid` at most `limit`; kills it past that. Whether it ended.
bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    ::usleep(10'000);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

TEST(SpawnSignals, EveryStarterGivesItsChildTheDefaults) {
  PipeSignalHeld held;
  const Command command{"/bin/sh", {"-c", writes_past_its_reader}, std::nullopt, std::nullopt};
  struct Case {
    const char* starter;
    std::function<bool()> ends;
  };
  const Case cases[] = {
      {"posix_spawn",
       [] {
         posix_spawnattr_t attr;
         posix_spawnattr_init(&attr);
         spawn_with_default_signals(attr, POSIX_SPAWN_SETPGROUP);
         char sh[] = "/bin/sh", flag[] = "-c";
         std::string body = writes_past_its_reader;
         char* argv[] = {sh, flag, body.data(), nullptr};
         pid_t pid = 0;
         const int rc = ::posix_spawn(&pid, sh, nullptr, &attr, argv, environ);
         posix_spawnattr_destroy(&attr);
         return rc == 0 && ends_within(pid, 5000ms);
       }},
      {"run_helper",
       [&] {
         auto run = run_helper(command, 5s, 64);
         return run && run->has_value();
       }},
      {"detached start",
       [&] {
         auto child = start(command, 2);
         if (!child) return false;
         const auto until = std::chrono::steady_clock::now() + 5s;
         while (std::chrono::steady_clock::now() < until)
           if (child->try_wait())
             return true;
           else
             ::usleep(10'000);
         ::kill(-child->pid(), SIGKILL);
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.starter);
    EXPECT_TRUE(c.ends());
  }
}

}  // namespace
}  // namespace tarv::platform
