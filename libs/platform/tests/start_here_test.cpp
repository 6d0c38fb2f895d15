#include "tarv/platform/start_here.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// A program of ours keeps the one processor through its exec and finds the
// full set in its environment, which it takes back.
TEST(StartHere, OurProgramIsHandedTheFullSetToTakeBack) {
  const cpu_set_t before = own_set();
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    auto child = start_handing_processors(
        Command{
            "/bin/sh",
            {"-c",
             "grep Cpus_allowed_list /proc/self/status >&2; echo \"$TARV_HANDED_PROCESSORS\" >&2"},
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
  // "Cpus_allowed_list:\t<list>\n<handed list>\n"
  const auto colon = out.find(':'), first_end = out.find('\n');
  ASSERT_TRUE(colon != std::string::npos && first_end != std::string::npos && first_end > colon)
      << out;
  const std::string held_text = out.substr(colon + 2, first_end - colon - 2);
  const std::string handed_text = out.substr(first_end + 1, out.size() - first_end - 2);
  auto held = read_processor_list(held_text);
  ASSERT_TRUE(held) << out;
  EXPECT_EQ(CPU_COUNT(&*held), 1) << out;
  auto handed = read_processor_list(handed_text);
  ASSERT_TRUE(handed) << out;
  EXPECT_TRUE(CPU_EQUAL(&*handed, &before)) << out;
  const cpu_set_t after = own_set();
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST(StartHere, AHandedSetIsTakenAndItsVariableGoes) {
  const cpu_set_t before = own_set();
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one processor only";
  const StartHere here;
  const std::string name(handed_processors_variable);
  ASSERT_EQ(::setenv(name.c_str(), processor_list(before).c_str(), 1), 0);
  take_handed_processors();
  const cpu_set_t taken = own_set();
  EXPECT_TRUE(CPU_EQUAL(&taken, &before));
  EXPECT_EQ(std::getenv(name.c_str()), nullptr);
}

TEST(StartHere, ProcessorListsBothWays) {
  struct Case {
    std::vector<int> cpus;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{{0}, "0"},
                                         {{0, 1, 2, 3}, "0-3"},
                                         {{1, 3, 4, 5, 9}, "1,3-5,9"},
                                         {{CPU_SETSIZE - 1}, std::to_string(CPU_SETSIZE - 1)}}) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : c.cpus) CPU_SET(cpu, &set);
    EXPECT_EQ(processor_list(set), c.text);
    auto read = read_processor_list(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_TRUE(CPU_EQUAL(&*read, &set)) << c.text;
  }
  const std::vector<std::string> bad = {
      "", "x", "3-1", "-1", "0-", "1;2", std::to_string(CPU_SETSIZE)};
  for (const auto& text : bad) EXPECT_FALSE(read_processor_list(text)) << text;
}

}  // namespace
}  // namespace tarv::platform
