// The helper runner on real processes: outputs, caps, exit codes, missing
// programs, and time-outs that end the whole process group.

#include <signal.h>

#include <fstream>
#include <string>

#include "scratch.hpp"

namespace tarv::files {
namespace {

using namespace std::chrono_literals;

TEST(HelperProcess, OutputsExitCodesAndEnvironment) {
  auto r = run_helper({"sh", {"-c", "printf out; printf err >&2; exit 3"}, "/", {}}, 10s, 1024);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "out");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->success());

  ::setenv("TARV_HELPER_DROPPED", "x", 1);
  r = run_helper({"sh",
                  {"-c", "pwd; echo ${TARV_HELPER_SET}-${TARV_HELPER_DROPPED:-gone}"},
                  "/tmp",
                  {{"TARV_HELPER_SET", "yes"}, {"TARV_HELPER_DROPPED", std::nullopt}}},
                 10s, 1024);
  ::unsetenv("TARV_HELPER_DROPPED");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "/tmp\nyes-gone\n");

  // Arguments reach the program as they are, never through a shell.
  r = run_helper({"printf", {"%s|", "a b", "$(id)", ";"}, "", {}}, 10s, 1024);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "a b|$(id)|;|");
}

TEST(HelperProcess, CapStopsReading) {
  auto r = run_helper({"sh", {"-c", "head -c 100000 /dev/zero"}, "", {}}, 10s, 1000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out.size(), 1000u);
}

TEST(HelperProcess, MissingProgramAndTimeOut) {
  auto missing = run_helper({"tarv-no-such-program", {}, "", {}}, 10s, 1024);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, HelperFailure::not_found);

  // The grandchild holds the pipe; the time-out ends the whole group.
  testing::Scratch dir;
  const auto pidfile = dir.root() / "pid";
  const auto start = std::chrono::steady_clock::now();
  auto slow = run_helper(
      {"sh", {"-c", "sleep 30 & echo $! > " + pidfile.string() + "; wait"}, "", {}}, 300ms, 1024);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, HelperFailure::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  const pid_t grandchild = std::stoi(dir.read("pid"));
  // Killed, it may stay a zombie until whoever adopted it reaps it (on a
  // busy machine, seconds later): it runs nothing, so it counts as gone.
  const auto ended = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
  };
  bool gone = false;
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = ended();
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace tarv::files
