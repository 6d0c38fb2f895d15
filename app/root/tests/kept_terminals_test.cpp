/*
 * Checks, on plain values with no window or service, which kept terminals are dropped and which
 * session a restore selects. The order of the drops is checked too, not just their names.
 */
#include "root/kept_terminals.hpp"

#include <gtest/gtest.h>

#include "root/selection.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app::kept {
namespace {

TEST(KeptTerminals, OverCapDropsNeverShownThenOldest) {
  // Five entries against a cap of 2 leave three to drop: "z" has no time, then come the two at
  // 1.0, where the tie goes by name, so "a" precedes "c" though listed after it.
  auto dropped = over_cap({{5.0, "b"}, {std::nullopt, "z"}, {1.0, "c"}, {1.0, "a"}, {9.0, "d"}}, 2);
  EXPECT_EQ(dropped, (std::vector<std::string>{"z", "a", "c"}));
  EXPECT_TRUE(over_cap({{1.0, "a"}}, 3).empty());
}

TEST(KeptTerminals, PruneKeepsPanesAndLiveRuns) {
  auto running = app::testing::session("r", "/p");
  auto ended = app::testing::session("e", "/p");
  ended.phase = domain::LaunchPhase::Exited;
  std::vector<protocol::Session> sessions{running, ended};
  std::vector<ProjectionInfo> projections{
      {"l-r", true, false, 3.0},     // hidden but running: kept
      {"l-e", true, false, 2.0},     // hidden and ended: dropped
      {"l-x", false, false, 1.0},    // no view: dropped for a rebuild
      {"l-gone", true, false, 1.0},  // not in the list: kept
      {"l-pane", false, false, 1.0}  // a kept pane: never dropped here
  };
  std::vector<std::string> panes{"l-pane"};
  auto out = prune(projections, panes, sessions, 32);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (std::pair<std::string, DropReason>{"l-e", DropReason::Ended}));
  EXPECT_EQ(out[1], (std::pair<std::string, DropReason>{"l-x", DropReason::Rebuild}));
  // Without "l-e" and "l-x" three are left against a cap of 2. "l-pane" ties with "l-gone" at 1.0
  // but is exempt, so "l-gone" goes, after the other drops.
  auto capped = prune(projections, panes, sessions, 2);
  EXPECT_EQ(capped.back(), (std::pair<std::string, DropReason>{"l-gone", DropReason::Cap}));
}

TEST(KeptTerminals, CapFromTheEnvironmentOnlyWithThePerfLog) {
  EXPECT_EQ(cap_from("4", false), 32u);
  EXPECT_EQ(cap_from("4", true), 4u);
  EXPECT_EQ(cap_from("+7", true), 7u);
  // A negative or overflowing number falls back to the default of 32.
  EXPECT_EQ(cap_from("-1", true), 32u);
  EXPECT_EQ(cap_from("99999999999999999999999", true), 32u);
}

TEST(Selection, RestorePrefersTheRunningSessionOfTheFolder) {
  auto stopped = app::testing::session("s", "/p");
  stopped.phase = domain::LaunchPhase::Stopped;
  auto archived = app::testing::session("a", "/p");
  archived.details.archived = true;
  auto other = app::testing::session("o", "/q");
  auto live = app::testing::session("l", "/p");
  // The running session stands last and the archived one first, so taking the folder's first entry
  // would fail here.
  std::vector<protocol::Session> sessions{archived, stopped, other, live};
  EXPECT_EQ(selection::restore_target(sessions, "/p"), "l-l");
  sessions.pop_back();
  EXPECT_EQ(selection::restore_target(sessions, "/p"), "l-s");
  EXPECT_EQ(selection::restore_target(sessions, "/none"), std::nullopt);
}

}  // namespace
}  // namespace tarv::app::kept
