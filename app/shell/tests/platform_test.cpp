#include "shell/platform.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/perf.hpp"
#include "shell/tests/temp_dir.hpp"

namespace tarv::platform {
namespace {

TEST(Platform, DefaultShellNeedsAnAbsolutePath) {
  EXPECT_EQ(default_shell_from(nullptr), "/bin/sh");
  EXPECT_EQ(default_shell_from(""), "/bin/sh");
  EXPECT_EQ(default_shell_from("zsh"), "/bin/sh");
  EXPECT_EQ(default_shell_from("/usr/bin/fish"), "/usr/bin/fish");
}

TEST(Platform, CoreExecutableIsTheSibling) {
  app::testing::TempDir dir;
  auto missing = core_executable(dir.path() / "tarv");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, dir.path() / "tarv-core");
  std::filesystem::create_directories(dir.path() / "real");
  std::ofstream(dir.path() / "real" / "core") << "x";
  std::filesystem::create_symlink(dir.path() / "real" / "core", dir.path() / "tarv-core");
  EXPECT_EQ(*core_executable(dir.path() / "tarv"),
            std::filesystem::canonical(dir.path() / "real" / "core"));
}

TEST(Platform, PrivateFilesAreNewAndPrivate) {
  app::testing::TempDir dir;
  auto sub = dir.path() / "a" / "b";
  auto p = write_private_file(sub, "f", "bytes");
  ASSERT_TRUE(p);
  EXPECT_EQ(std::filesystem::status(*p).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(write_private_file(sub, "f", "other"));
  std::ifstream in(*p);
  std::string body;
  in >> body;
  EXPECT_EQ(body, "bytes");
}

TEST(Platform, ShellCommandAndProbes) {
  auto c = shell_command("/bin/bash", "ls -l");
  EXPECT_EQ(c.program, "/bin/bash");
  EXPECT_EQ(c.args, (std::vector<std::string>{"-i", "-c", "ls -l"}));
  EXPECT_TRUE(skip_passive_git_probe("/Users/u/Library/Containers/x"));
  EXPECT_TRUE(skip_passive_git_probe("Library/Group Containers/x"));
  EXPECT_TRUE(skip_passive_git_probe("C:\\u\\Library\\Containers\\x"));
  EXPECT_FALSE(skip_passive_git_probe("/u/Library/ContainersX/y"));
  EXPECT_EQ(strip_verbatim_prefix(std::string("/a\xff")), "/a\xEF\xBF\xBD");
}

TEST(Perf, EventIsAppendedOrReplacedInPlace) {
  json::Object o;
  o.set("terminals", json::Value(3));
  EXPECT_EQ(perf::line("cleared", json::Value(o)),
            "tarv perf {\"terminals\":3,\"event\":\"cleared\"}\n");
  json::Object first;
  first.set("event", json::Value("old"));
  first.set("n", json::Value(1));
  EXPECT_EQ(perf::line("x", json::Value(first)), "tarv perf {\"event\":\"x\",\"n\":1}\n");
  EXPECT_EQ(perf::line("x", json::Value(5)), "tarv perf 5\n");
}

}  // namespace
}  // namespace tarv::platform
