// Keep-awake: which sessions count as work, and the hold's start, linger
// and release with a stand-in for systemd-inhibit that records its
// arguments and stays until it is ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/keep_awake.hpp"

namespace tarv::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using domain::AgentState;
using domain::LaunchPhase;

// A session is busy only when its launch phase and its agent state both qualify. The last two rows
// keep the state at Running and vary the phase, so a check that ignored the phase would fail on
// them.
TEST(KeepAwake, OnlyAWorkingAgentOfALiveLaunchIsBusy) {
  struct Row {
    LaunchPhase phase;
    AgentState state;
    bool busy;
  };
  const Row rows[] = {
      {LaunchPhase::Running, AgentState::Running, true},
      {LaunchPhase::Starting, AgentState::Submitted, true},
      {LaunchPhase::Running, AgentState::Waiting, false},
      {LaunchPhase::Running, AgentState::Completed, false},
      {LaunchPhase::Running, AgentState::Unknown, false},
      {LaunchPhase::Exited, AgentState::Running, false},
      {LaunchPhase::Unknown, AgentState::Running, false},
  };
  for (const auto& row : rows) {
    domain::Session s;
    s.phase = row.phase;
    s.agent_state = row.state;
    EXPECT_EQ(is_busy(s), row.busy)
        << static_cast<int>(row.phase) << " " << static_cast<int>(row.state);
  }
}

// Each test gets its own directory. `program` names a file that does not exist until an install
// method writes it, which lets a test start with the inhibitor missing.
class Hold : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarv-awake-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` has to be a writable array and is read only
    // after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    program = dir / "systemd-inhibit";
    record = dir / "args";
  }
  void TearDown() override { fs::remove_all(dir); }

  // The script writes its arguments one per line, then its pid. Because of `exec`, the sleep keeps
  // that pid, so the recorded number stays the process to probe. The first write truncates the
  // record, so it describes the latest start only.
  void install_inhibitor() {
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record.string()
                           << "\necho $$ >> " << record.string() << "\nexec sleep 600\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  // A systemd-inhibit whose login manager is absent: it says so and ends.
  void install_refused_inhibitor() {
    // This one only appends, so the record gains one pid line per start, which is what `starts()`
    // counts.
    std::ofstream(program) << "#!/bin/sh\necho $$ >> " << record.string()
                           << "\necho 'Failed to inhibit: no login manager' >&2\nexit 1\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  int starts() {
    std::ifstream in(record);
    int n = 0;
    // Only lines made entirely of digits count: "4711" adds one, while "--pid=4711" adds nothing.
    for (std::string line; std::getline(in, line);)
      n += !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
    return n;
  }
  // Until the hold's process has ended, leaving it for the keeper to reap.
  static void wait_ended(pid_t pid) {
    // WNOWAIT leaves the ended child waitable. Without it this call would reap the process and the
    // keeper could no longer collect its exit.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  }
  pid_t recorded_pid() {
    // Polls for up to 3 seconds, since the script runs on its own time. A record caught before the
    // pid is written ends in an argument such as "/dev/null" and is read again. 0 means no pid
    // appeared, so callers assert a positive value.
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(record);
      std::string line, last;
      while (std::getline(in, line)) last = line;
      if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos)
        return std::stoi(last);
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  fs::path dir, program, record;
};

// The clock value is handed to `tick`, so the minute of linger is checked without waiting for it.
TEST_F(Hold, HeldWhileWorkingLingersAMinuteAndEndsWithThePreference) {
  install_inhibitor();
  KeepAwake awake(program, ::getpid());
  const auto t0 = KeepAwake::Clock::now();
  awake.tick(true, false, t0);
  EXPECT_FALSE(awake.holding());
  EXPECT_TRUE(awake.settled(t0));  // nothing to tick for until a session is busy
  awake.tick(true, true, t0);
  EXPECT_TRUE(awake.holding());
  EXPECT_FALSE(awake.settled(t0));
  const pid_t pid = recorded_pid();
  ASSERT_GT(pid, 0);
  {
    std::ifstream in(record);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compares everything but the pid line. The search starts at size - 2 to skip the final
    // newline: for "a\n42\n" it finds index 1 and keeps "a\n". The expected `tail --pid` ends with
    // the given process, so the hold cannot outlive it.
    EXPECT_EQ(
        all.substr(0, all.rfind('\n', all.size() - 2) + 1),
        "--what=idle:sleep\n--mode=block\n--who=TARV-vezu\n--why=智能体正在工作\ntail\n--pid=" +
            std::to_string(::getpid()) + "\n-f\n/dev/null\n");
  }
  // The linger runs from the last busy tick at t0: still held at 59 seconds, released at 60.
  awake.tick(true, false, t0 + 59s);
  EXPECT_TRUE(awake.holding());
  EXPECT_EQ(::kill(pid, 0), 0);
  awake.tick(true, false, t0 + 60s);
  EXPECT_FALSE(awake.holding());
  // Signal 0 only asks whether the pid exists, and an unreaped child still does. Releasing
  // therefore has to end the process and reap it before `tick` returns.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(awake.settled(t0 + 60s));

  // Work again, then the preference is switched off while it goes on.
  awake.tick(true, true, t0 + 61s);
  EXPECT_TRUE(awake.holding());
  // Turning the preference off skips the linger: the hold goes one second after the last busy
  // tick.
  awake.tick(false, true, t0 + 62s);
  EXPECT_FALSE(awake.holding());
  // Switched off but busy a moment ago: switching on again must be seen.
  EXPECT_FALSE(awake.settled(t0 + 62s));
}

TEST_F(Hold, AFailedStartIsTriedAgainAndNoInhibitorHoldsNothing) {
  KeepAwake missing(std::nullopt, ::getpid());
  missing.tick(true, true, KeepAwake::Clock::now());
  EXPECT_FALSE(missing.holding());

  KeepAwake awake(program, ::getpid());
  // The program file is not there yet, so the start fails. That must not count against later
  // ticks: the next one succeeds once the file exists.
  awake.tick(true, true, KeepAwake::Clock::now());
  EXPECT_FALSE(awake.holding());
  install_inhibitor();
  awake.tick(true, true, KeepAwake::Clock::now());
  EXPECT_TRUE(awake.holding());
}

TEST_F(Hold, AHoldEndingAtOnceIsNotStartedAgain) {
  install_refused_inhibitor();
  KeepAwake awake(program, ::getpid());
  const auto t0 = KeepAwake::Clock::now();
  awake.tick(true, true, t0);
  const pid_t pid = recorded_pid();
  ASSERT_GT(pid, 0);
  // The ticks below jump ahead in pretend time, so the process must really have ended first.
  // Otherwise a later tick could be the first to see the end and take the hold for one that
  // lasted.
  wait_ended(pid);
  // Twelve ticks cover t0 + 5s to t0 + 60s. The first sees the end soon enough to count as a
  // refusal, and the rest must not start another.
  for (int i = 1; i <= 12; ++i) awake.tick(true, true, t0 + i * 5s);
  EXPECT_FALSE(awake.holding());
  EXPECT_TRUE(awake.refused());
  EXPECT_EQ(starts(), 1);
  // Nothing left to tick for once work stops.
  EXPECT_TRUE(awake.settled(t0 + 60s + 60s));
}

TEST_F(Hold, AHoldThatLastedIsStartedAgainWhenItEnds) {
  install_refused_inhibitor();
  KeepAwake awake(program, ::getpid());
  const auto t0 = KeepAwake::Clock::now();
  awake.tick(true, true, t0);
  const pid_t pid = recorded_pid();
  ASSERT_GT(pid, 0);
  wait_ended(pid);
  // Its end is first seen well after its start: it had held.
  awake.tick(true, true, t0 + KeepAwake::refused_within + 5s);
  EXPECT_FALSE(awake.refused());
  // The second start's pid line is written by the child after `tick` returns, so the count is
  // polled for up to 30 seconds.
  for (int i = 0; i < 3000 && starts() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(starts(), 2);
}

// Destroying the keeper must both end and reap its child, or the probe after the block would still
// find the pid.
TEST_F(Hold, TheHoldEndsWhenTheKeeperIsDropped) {
  install_inhibitor();
  pid_t pid = 0;
  {
    KeepAwake awake(program, ::getpid());
    awake.tick(true, true, KeepAwake::Clock::now());
    pid = recorded_pid();
    ASSERT_GT(pid, 0);
  }
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(Inhibitor, FoundOnThePathOnly) {
  const char* saved = std::getenv("PATH");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("PATH", "/nonexistent-dir:relative", 1);
  EXPECT_FALSE(find_inhibitor());
  ::setenv("PATH", keep.c_str(), 1);
}

}  // namespace
}  // namespace tarv::server
