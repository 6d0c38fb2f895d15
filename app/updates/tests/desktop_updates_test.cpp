// The updater in the desktop: a development build cannot update itself; an
// installed one checks on request through its feed and reports the outcome.
#include "updates/desktop_updates.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/tests/temp_dir.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::updates {
namespace {

namespace fs = std::filesystem;

// A release folder as an installation holds it: bin/tarv and release.json.
fs::path fake_install(const fs::path& root) {
  auto app = root / "opt" / "tarv";
  fs::create_directories(app / "bin");
  std::ofstream(app / "bin" / "tarv") << "#!/bin/sh\n";
  fs::permissions(app / "bin" / "tarv", fs::perms::owner_all);
  std::ofstream(app / "release.json") << R"({"name":"TARV-vezu","version":"0.0.1","platform":")"
                                      << update::platform_key() << R"("})";
  return app / "bin" / "tarv";
}

TEST(DesktopUpdates, ADevelopmentBuildIsUnavailable) {
  app::testing::TempDir dir;
  ui::testing::TestApp t;
  auto u = DesktopUpdates::start(
      t.app(), {dir.path(), dir.path() / "cache", "0.0.1", std::nullopt, Clock::now()},
      update::Feed{});
  EXPECT_TRUE(std::holds_alternative<Unavailable>(u->updater().state().phase));
  EXPECT_TRUE(t->dispatch_global_action(std::string(check_action), nullptr));
  EXPECT_TRUE(std::holds_alternative<Unavailable>(u->updater().state().phase));
}

TEST(DesktopUpdates, AnInstalledDesktopChecksOnRequest) {
  app::testing::TempDir dir;
  auto program = fake_install(dir.path());
  ui::testing::TestApp t;
  update::Feed feed = update::feed_from_environment();
  feed.url = "https://127.0.0.1:9/latest.json";  // nothing listens: the fetch fails
  auto u = DesktopUpdates::start(
      t.app(), {dir.path() / "data", dir.path() / "cache", "0.0.1", program, Clock::now()}, feed);
  ASSERT_TRUE(std::holds_alternative<Idle>(u->updater().state().phase))
      << (std::holds_alternative<Unavailable>(u->updater().state().phase)
              ? std::get<Unavailable>(u->updater().state().phase).reason
              : "");
  t->dispatch_global_action(std::string(check_action), nullptr);
  EXPECT_TRUE(std::holds_alternative<Checking>(u->updater().state().phase));
  ASSERT_TRUE(
      t->run_until([&] { return std::holds_alternative<Failed>(u->updater().state().phase); },
                   ui::Millis(20000)));
  EXPECT_EQ(u->updater().state().failures, 1u);
  EXPECT_FALSE(u->on_quit());  // nothing staged: no hand-over
}

// The automatic checks come 8 s after start and then each minute after
// that first one (68 s, 128 s), not on a minute counted from the start.
TEST(DesktopUpdates, TheMinuteWakeUpCountsFromTheFirstCheck) {
  app::testing::TempDir dir;
  auto program = fake_install(dir.path());
  ui::testing::TestApp t;
  update::Feed feed = update::feed_from_environment();
  feed.url = "https://127.0.0.1:9/latest.json";  // nothing listens: the fetch fails
  // Started an hour ago on the wall clock: every check is due when woken.
  auto u = DesktopUpdates::start(t.app(),
                                 {dir.path() / "data", dir.path() / "cache", "0.0.1", program,
                                  Clock::now() - std::chrono::hours(1)},
                                 feed);
  const auto phase_is_checking = [&] {
    return std::holds_alternative<Checking>(u->updater().state().phase) ||
           std::holds_alternative<Downloading>(u->updater().state().phase);
  };
  const auto failed = [&] { return std::holds_alternative<Failed>(u->updater().state().phase); };
  t.advance(ui::Millis(7999));
  EXPECT_TRUE(std::holds_alternative<Idle>(u->updater().state().phase));
  t.advance(ui::Millis(1));
  EXPECT_TRUE(phase_is_checking());
  ASSERT_TRUE(t->run_until(failed, ui::Millis(20000)));
  // Due again at once; the next wake-up is a minute after the first check.
  u->set_auto(true);
  t.advance(ui::Millis(52000));  // 60 s after start
  EXPECT_TRUE(failed());
  t.advance(ui::Millis(7999));
  EXPECT_TRUE(failed());
  t.advance(ui::Millis(1));  // 68 s
  EXPECT_TRUE(phase_is_checking());
  ASSERT_TRUE(t->run_until(failed, ui::Millis(20000)));
  EXPECT_EQ(u->updater().state().failures, 2u);
}

}  // namespace
}  // namespace tarv::updates
