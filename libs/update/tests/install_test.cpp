/*
 * Checks which program paths locate accepts as an installation that can update itself, and which
 * refusal text the others get. An accepted path is bin/tarv inside a release folder that the user
 * can replace, and the result names that folder and its platform. The write probe, writable, is
 * also tested alone.
 */
#include "tarv/update/install.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.hpp"

namespace tarv::platform::updates {
namespace {

namespace fs = std::filesystem;
using update::testing::make_release;
using update::testing::put;
using update::testing::TempDir;

TEST(Locate, FindsAReleaseFolderTheUserOwns) {
  TempDir t;
  const fs::path app = t.path() / "opt" / "tarv";
  make_release(app, "0.1.0", "linux-x86_64");
  auto got = locate(app / "bin" / "tarv");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->app, app);
  EXPECT_EQ(got->platform, "linux-x86_64");
  // The write probes leave nothing behind.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(app.parent_path())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{app});
}

TEST(Locate, RefusesWhatIsNoUserInstallation) {
  TempDir t;
  const fs::path release = t.path() / "home" / "tarv";
  make_release(release, "0.1.0", "linux-x86_64");
  // A build tree: the program outside "bin", or any folder under a CMake cache.
  put(t.path() / "build" / "CMakeCache.txt", "");
  // A complete release with bin/tarv, so what gets it refused is the CMakeCache.txt two folders
  // above it.
  make_release(t.path() / "build" / "package" / "tarv", "0.1.0", "linux-x86_64");
  // The path has the right shape but there is no release.json, which makes it unofficial rather
  // than a development build.
  put(t.path() / "bare" / "bin" / "tarv", "", true);
  struct Case {
    fs::path executable;
    std::string_view text;
  };
  // The test creates none of the system paths, so their refusal rests on the path alone. The
  // tarv-core case sits in a good release and fails on the program's name.
  const std::vector<Case> cases = {
      {t.path() / "build" / "app" / "tarv", kRefuseDevelopment},
      {t.path() / "build" / "package" / "tarv" / "bin" / "tarv", kRefuseDevelopment},
      {release / "bin" / "tarv-core", kRefuseDevelopment},
      {"/usr/bin/tarv", kRefuseSystemFolder},
      {"/usr/lib/tarv/bin/tarv", kRefuseSystemFolder},
      {"/opt/tarv/bin/tarv", kRefuseSystemFolder},
      {"/media/usb/tarv/bin/tarv", kRefuseSystemFolder},
      {t.path() / "bare" / "bin" / "tarv", kRefuseUnofficial},
  };
  for (const auto& c : cases) {
    auto got = locate(c.executable);
    ASSERT_FALSE(got) << c.executable;
    EXPECT_EQ(got.error(), c.text) << c.executable;
  }
}

TEST(Locate, RefusesAFolderItCannotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir t;
  const fs::path app = t.path() / "ro" / "tarv";
  make_release(app, "0.1.0", "linux-x86_64");
  // Only the parent loses its write bit, while the app folder keeps its own. Replacing the app
  // means renaming it within the parent, so that folder must be writable too.
  fs::permissions(t.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  auto got = locate(app / "bin" / "tarv");
  // Access is restored before the assertions, because an early return would leave TempDir a folder
  // it cannot empty.
  fs::permissions(t.path() / "ro", fs::perms::owner_all);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kRefuseReadOnly);
}

TEST(Writable, ProbesWithoutLeavingAFile) {
  TempDir t;
  EXPECT_TRUE(writable(t.path()));
  EXPECT_TRUE(fs::is_empty(t.path()));
  EXPECT_FALSE(writable(t.path() / "missing"));
  // Not even the superuser can create files in /proc.
  EXPECT_FALSE(writable("/proc"));
  EXPECT_EQ(backup_dir("/c/updates"), fs::path("/c/updates/previous"));
}

}  // namespace
}  // namespace tarv::platform::updates
