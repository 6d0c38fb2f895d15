/*
 * Checks the small services the window takes from its platform: the shell to start, the path of
 * the core program, private files, folder permissions, git probes and the Option key. Most are
 * tried as plain functions of their arguments, or on real files in a temporary folder. The Option
 * key is tried twice, first as a pure rule over setting and side, then as a mode stored with the
 * application. The form of the performance log lines is checked at the end.
 */
#include "shell/platform.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "shell/perf.hpp"
#include "shell/tests/temp_dir.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::platform {
namespace {

TEST(Platform, DefaultShellNeedsAnAbsolutePath) {
  EXPECT_EQ(default_shell_from(nullptr), "/bin/sh");
  EXPECT_EQ(default_shell_from(""), "/bin/sh");
  EXPECT_EQ(default_shell_from("zsh"), "/bin/sh");
  EXPECT_EQ(default_shell_from("/usr/bin/fish"), "/usr/bin/fish");
}

// A missing sibling is no error: the expected path comes back as it is. Once it exists, links are
// followed, so "tarv-core" gives the path of "real/core".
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

// Neither "a" nor "b" exists yet, so the call has to create both. The file ends up readable and
// writable by its owner alone, and a second write under the same name fails and leaves the first
// content in place.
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

// "unknown" means the question does not apply, as the folder is missing or is a file; "denied"
// means a real folder lacks a right. Reading is judged before writing: with no rights at all, the
// reason given is the missing read permission.
TEST(Platform, FolderAccessSaysWhyNot) {
  app::testing::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_EQ(folder_access_status(dir.path()), (FolderAccess{"granted", ""}));
  EXPECT_EQ(folder_access_status(dir.path() / "missing"),
            (FolderAccess{"unknown", "文件夹不存在"}));
  EXPECT_EQ(folder_access_status(dir.path() / "file"), (FolderAccess{"unknown", "这不是文件夹"}));
  if (::geteuid() == 0) return;  // the superuser passes every permission check
  std::filesystem::create_directory(dir.path() / "ro");
  std::filesystem::permissions(
      dir.path() / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(folder_access_status(dir.path() / "ro"),
            (FolderAccess{"denied", "没有写入这个文件夹的权限"}));
  std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::none);
  EXPECT_EQ(folder_access_status(dir.path() / "ro"),
            (FolderAccess{"denied", "没有读取这个文件夹的权限"}));
  // Full rights again, since a recursive removal has to open the folder to list it.
  std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_all);
}

// The folder names must match as whole neighbouring parts of the path, so "ContainersX" and "apps"
// do not count. They may stand at the very start, and backslashes separate parts as well.
TEST(Platform, ShellCommandAndProbes) {
  auto c = shell_command("/bin/bash", "ls -l");
  EXPECT_EQ(c.program, "/bin/bash");
  EXPECT_EQ(c.args, (std::vector<std::string>{"-i", "-c", "ls -l"}));
  EXPECT_TRUE(skip_passive_git_probe("/Users/u/Library/Containers/x"));
  EXPECT_TRUE(skip_passive_git_probe("Library/Group Containers/x"));
  EXPECT_TRUE(skip_passive_git_probe("C:\\u\\Library\\Containers\\x"));
  EXPECT_FALSE(skip_passive_git_probe("/u/Library/ContainersX/y"));
  EXPECT_TRUE(skip_passive_git_probe("/home/u/.var/app/org.example.App/data"));
  EXPECT_TRUE(skip_passive_git_probe(".var/app/org.example.App"));
  EXPECT_FALSE(skip_passive_git_probe("/home/u/.var/apps/x"));
  // A byte that is not valid UTF-8 is replaced by U+FFFD, whose encoding is EF BF BD, so the
  // result is valid text.
  EXPECT_EQ(strip_verbatim_prefix(std::string("/a\xff")), "/a\xEF\xBF\xBD");
}

TEST(Platform, OptionAsAltBySettingAndSide) {
  using S = ui::AltSide;
  using M = OptionAsAlt;
  // Matched exactly: a capital letter falls back to the automatic mode.
  EXPECT_EQ(option_as_alt_mode("left"), M::Left);
  EXPECT_EQ(option_as_alt_mode("Left"), M::Auto);
  EXPECT_EQ(option_as_alt_mode("off"), M::Off);
  EXPECT_EQ(option_as_alt_mode(""), M::Auto);
  struct Case {
    M mode;
    S side;
    bool alt;
  };
  // Off and Both ignore the side, so Both holds even when the side is None. Left and Right hold
  // for their own side and for both keys together, but Left does not hold when no side is known.
  const std::vector<Case> cases = {
      {M::Off, S::Left, false},   {M::Off, S::Both, false},   {M::Both, S::None, true},
      {M::Both, S::Right, true},  {M::Left, S::Left, true},   {M::Left, S::Both, true},
      {M::Left, S::Right, false}, {M::Left, S::None, false},  {M::Right, S::Right, true},
      {M::Right, S::Both, true},  {M::Right, S::Left, false}, {M::Auto, S::Left, true},
      {M::Auto, S::Right, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(option_is_alt(c.mode, c.side), c.alt) << int(c.mode) << " " << int(c.side);
}

// The mode is kept with the application, so the calls take the application in place of a mode. A
// later setting replaces the earlier one: under "left" the right key is no Alt, and after the next
// call it is again.
TEST(Platform, TheKeyboardModeIsTheApplications) {
  ui::testing::TestApp t;
  EXPECT_TRUE(option_is_alt(t.app(), ui::AltSide::Right));  // automatic before any setting
  set_option_as_alt(t.app(), "left");
  EXPECT_FALSE(option_is_alt(t.app(), ui::AltSide::Right));
  EXPECT_TRUE(option_is_alt(t.app(), ui::AltSide::Left));
  set_option_as_alt(t.app(), "Right");
  EXPECT_TRUE(option_is_alt(t.app(), ui::AltSide::Right));
}

// A new event goes behind the existing fields, while an existing one keeps its position and
// changes its value, here staying ahead of "n". A value that is not an object has no place for an
// event, so 5 is printed alone and "x" is dropped.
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
