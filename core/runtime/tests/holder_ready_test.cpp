// The open's wait for a new holder, with real processes standing in for
// it: one that binds its socket late, one that ends at once, one that
// never binds, and ones that listen and record their owner long before
// (or instead of) becoming ready.

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../src/parts.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::runtime {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ReadyTempDir {
 public:
  ReadyTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarv-ready-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ReadyTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A stand-in holder: a Python child that runs `script` with the socket
// path as its argument.
Started stand_in(const ReadyTempDir& dir, const std::string& script) {
  holder::Spec spec;
  spec.endpoint = dir.path() + "/h.sock";
  spec.ready = dir.path() + "/h.ready";
  platform::Command command{"/usr/bin/python3", {"-c", script, spec.endpoint}, {}, {}};
  auto child = platform::start(command, STDERR_FILENO);
  EXPECT_TRUE(child) << child.error().message;
  return Started{std::move(spec), std::move(*child), {}, 0};
}

bool connects(const std::string& path) {
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

struct Ended {
  Started& started;
  ~Ended() {
    ::kill(started.child.pid(), SIGKILL);
    for (int i = 0; i < 5000 && !started.child.try_wait(); ++i) std::this_thread::sleep_for(1ms);
  }
};

TEST(HolderReady, AHolderSlowToBindItsSocketIsWaitedFor) {
  ReadyTempDir dir;
  auto started = stand_in(dir,
                          "import socket, sys, time\n"
                          "time.sleep(0.8)\n"
                          "s = socket.socket(socket.AF_UNIX)\n"
                          "s.bind(sys.argv[1]); s.listen(4)\n"
                          "time.sleep(30)\n");
  Ended end{started};
  const auto t0 = Clock::now();
  // The ready checks end long before the socket exists.
  auto ready = wait_holder_ready(started, ReadyWait{10, 10s});
  ASSERT_TRUE(ready) << ready.error().message;
  EXPECT_GE(Clock::now() - t0, 700ms);
  EXPECT_LT(Clock::now() - t0, 8s);
  // The socket exists once bound; the stand-in listens a moment later.
  bool connected = false;
  for (int i = 0; i < 200 && !connected; ++i) {
    connected = connects(started.spec.endpoint);
    if (!connected) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(connected);
}

TEST(HolderReady, AHolderThatEndsIsAFailedStart) {
  ReadyTempDir dir;
  auto started = stand_in(dir, "import sys; sys.exit(3)\n");
  auto ready = wait_holder_ready(started, ReadyWait{1000, 10s});
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "holder_start_failed: exit status: 3");
}

TEST(HolderReady, AHolderThatNeverBindsIsGivenUpAtTheSocketLimit) {
  ReadyTempDir dir;
  auto started = stand_in(dir, "import time; time.sleep(30)\n");
  Ended end{started};
  const auto t0 = Clock::now();
  EXPECT_TRUE(wait_holder_ready(started, ReadyWait{10, 500ms}));
  EXPECT_GE(Clock::now() - t0, 450ms);
  EXPECT_LT(Clock::now() - t0, 5s);
}

// A stand-in that listens, does `first`, then writes its owner record as
// the holder does (a whole file renamed into place), then does `then`.
std::string listens_then(const std::string& first, const std::string& then) {
  return "import os, socket, sys, time\n"
         "s = socket.socket(socket.AF_UNIX)\n"
         "s.bind(sys.argv[1]); s.listen(4)\n"
         "time.sleep(0.3)\n" +
         first +
         "owner = sys.argv[1][:-len('.sock')] + '.owner'\n"
         "open(owner + '.tmp', 'w').write('{}')\n"
         "os.rename(owner + '.tmp', owner)\n" +
         then;
}

TEST(HolderReady, AListeningWaitEndsAtTheOwnerRecordWithoutTheReadyFile) {
  ReadyTempDir dir;
  auto started = stand_in(dir, listens_then("", "time.sleep(30)\n"));
  Ended end{started};
  const auto t0 = Clock::now();
  // Ten seconds of ready checks: only the owner record ends the wait early.
  auto listening = wait_holder_ready(started, ReadyWait{1000, 20s, ReadyWait::Until::listening});
  ASSERT_TRUE(listening) << listening.error().message;
  EXPECT_GE(Clock::now() - t0, 250ms);
  EXPECT_LT(Clock::now() - t0, 8s);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/h.owner"));
  EXPECT_TRUE(connects(started.spec.endpoint));
  EXPECT_FALSE(std::filesystem::exists(started.spec.ready));
}

// After an attach that failed, a look without checks tells a holder that
// is going (its socket already taken away) from one that still serves.
TEST(HolderReady, AfterAFailedAttachAHolderOnItsWayOutIsAFailedStart) {
  struct Case {
    std::string first, then;
    bool failed_start;
  };
  // A holder that cannot start its program closes and removes its socket
  // before it records that and ends.
  const Case cases[] = {
      {"s.close(); os.unlink(sys.argv[1])\n", "time.sleep(0.3); sys.exit(4)\n", true},
      {"", "time.sleep(30)\n", false},
  };
  for (const auto& c : cases) {
    ReadyTempDir dir;
    auto started = stand_in(dir, listens_then(c.first, c.then));
    // One that ends by itself is reaped by the wait.
    std::optional<Ended> end;
    if (!c.failed_start) end.emplace(started);
    ASSERT_TRUE(wait_holder_ready(started, ReadyWait{1000, 20s, ReadyWait::Until::listening}));
    auto judged = wait_holder_ready(started, ReadyWait{0, 20s});
    EXPECT_EQ(!judged, c.failed_start) << c.then;
    if (c.failed_start && !judged) {
      EXPECT_EQ(judged.error().message, "holder_start_failed: exit status: 4");
    }
  }
}

}  // namespace
}  // namespace tarv::runtime
