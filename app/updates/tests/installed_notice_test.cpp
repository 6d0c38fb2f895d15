// The one-time notice after an installed update: shown once, on the first
// synced frame with no other notice, and only in the first run of the
// version the updater installed.
#include "updates/installed_notice.hpp"

#include <gtest/gtest.h>

#include "shell/tests/temp_dir.hpp"

namespace tarv::updates {
namespace {

Updater started(const std::filesystem::path& dir, std::optional<Pending> pending) {
  Prefs prefs;
  prefs.pending = std::move(pending);
  return Updater::start({dir, dir / "cache", "0.1.10", std::nullopt, Clock::now(), prefs});
}

TEST(InstalledNotice, ComesOnceOnTheFirstQuietSyncedFrame) {
  app::testing::TempDir dir;
  const auto updater = started(dir.path(), Pending{"0.1.10", {"快了一点"}});
  InstalledNotice notice;
  EXPECT_FALSE(notice.take(false, true, &updater));  // not synced yet
  EXPECT_FALSE(notice.take(true, false, &updater));  // another notice shows
  EXPECT_FALSE(notice.decided());
  EXPECT_EQ(notice.take(true, true, &updater),
            "已更新到 0.1.10，可在「设置 › 更新」查看本次更新内容。");
  EXPECT_TRUE(notice.decided());
  EXPECT_FALSE(notice.take(true, true, &updater));
}

TEST(InstalledNotice, NothingWithoutAnInstalledUpdate) {
  app::testing::TempDir dir;
  for (auto pending : {std::optional<Pending>{}, std::optional(Pending{"0.2.0", {"下一版"}})}) {
    const auto updater = started(dir.path(), pending);
    InstalledNotice notice;
    EXPECT_FALSE(notice.take(true, true, &updater));
    EXPECT_TRUE(notice.decided());
  }
  InstalledNotice no_updater;
  EXPECT_FALSE(no_updater.take(true, true, nullptr));
  EXPECT_TRUE(no_updater.decided());
}

}  // namespace
}  // namespace tarv::updates
