#include "tarv/platform/start_here.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tarv/platform/detached.hpp"

namespace tarv::platform {
namespace {

cpu_set_t own_set() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  return set;
}

// The "Cpus_allowed_list" line of a status file in /proc.
std::string allowed_list(const std::string& status) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Cpus_allowed_list:"))
      return line.substr(line.find_first_not_of(" \t", 18));
  return {};
}

TEST(StartHere, HoldsTheThreadToOneProcessorUntilItEnds) {
  const cpu_set_t before = own_set();
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  {
    const StartHere here;
    const cpu_set_t held = own_set();
    EXPECT_EQ(CPU_COUNT(&held), 1);
    EXPECT_TRUE(CPU_ISSET(::sched_getcpu(), &held));
  }
  const cpu_set_t after = own_set();
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// A started program runs on every processor its parent may use, and the
// parent's thread keeps them all too.
TEST(StartHere, AStartedProgramAndItsParentKeepTheFullSet) {
  const cpu_set_t before = own_set();
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  const std::string expected = allowed_list("/proc/thread-self/status");
  ASSERT_FALSE(expected.empty());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    auto child = start(Command{"/bin/sh",
                               {"-c", "grep Cpus_allowed_list /proc/self/status >&2"},
                               std::nullopt,
                               std::nullopt},
                       fds[1]);
    ASSERT_TRUE(child) << child.error().message;
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_NE(out.find(expected), std::string::npos) << out << " against " << expected;
  const cpu_set_t after = own_set();
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

}  // namespace
}  // namespace tarv::platform
