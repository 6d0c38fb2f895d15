/*
 * Checks which terminal views are dropped and for what reason. cap_from chooses the limit,
 * over_cap orders the surplus, and prune combines the limit with the kept panes and the state of
 * the runs into pairs of id and reason.
 */
#include "panes/kept_terminals.hpp"

#include <gtest/gtest.h>

#include "sidebar/tests/sessions.hpp"

namespace tarv::app::kept {
namespace {

TEST(KeptTerminals, OverCapDropsNeverShownThenOldest) {
  // Five entries under a cap of 2 lose three. The one without a time goes first, then the two
  // shown at 1.0, where the id breaks the tie: a before c, although c was passed first.
  auto dropped = over_cap({{5.0, "b"}, {std::nullopt, "z"}, {1.0, "c"}, {1.0, "a"}, {9.0, "d"}}, 2);
  EXPECT_EQ(dropped, (std::vector<std::string>{"z", "a", "c"}));
  EXPECT_TRUE(over_cap({{1.0, "a"}}, 3).empty());
}

TEST(KeptTerminals, TheCapCountsTheKeptPanes) {
  // 37 hidden views and 3 kept panes under the cap of 32: the 8 least
  // recently shown go, never shown first.
  std::vector<ProjectionInfo> projections;
  // The first five have no time; the rest get 100 - i, so run136 with 64 is the one shown longest
  // ago.
  for (int i = 0; i < 37; ++i)
    projections.push_back({"run" + std::to_string(100 + i), true, false,
                           i < 5 ? std::nullopt : std::optional<double>(100 - i)});
  // Their time of 1.0 is older than that of any hidden view, so only their being kept panes can
  // save them from the cap.
  for (std::string pane : {"pane1", "pane2", "pane3"})
    projections.push_back({pane, true, false, 1.0});
  const std::vector<std::string> panes{"pane1", "pane2", "pane3"};
  const auto dropped = prune(projections, panes, {}, cap_from(nullptr, false));
  std::vector<std::string> ids;
  for (const auto& [id, reason] : dropped) {
    EXPECT_EQ(reason, DropReason::Cap);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"run100", "run101", "run102", "run103", "run104",
                                           "run136", "run135", "run134"}));
  EXPECT_TRUE(prune(projections, panes, {}, 40 + 3).empty());
  // Kept panes alone past the cap: every hidden view goes.
  EXPECT_EQ(prune(projections, panes, {}, 2).size(), 37u);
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
  // Five entries are well under 32, so these two drops owe nothing to the cap.
  auto out = prune(projections, panes, sessions, 32);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (std::pair<std::string, DropReason>{"l-e", DropReason::Ended}));
  EXPECT_EQ(out[1], (std::pair<std::string, DropReason>{"l-x", DropReason::Rebuild}));
  // Without l-e and l-x three entries remain, the pane included, which is one too many for a cap
  // of 2. l-gone was shown at 1.0 and l-r at 3.0, so l-gone goes, listed after the other drops.
  auto capped = prune(projections, panes, sessions, 2);
  EXPECT_EQ(capped.back(), (std::pair<std::string, DropReason>{"l-gone", DropReason::Cap}));
}

TEST(KeptTerminals, CapFromTheEnvironmentOnlyWithThePerfLog) {
  struct Case {
    const char* env;
    bool perf;
    std::size_t want;
  };
  // Text that is not wholly a number in range falls back to 32, while "0" is a valid cap and a
  // leading plus is accepted.
  const Case cases[] = {{"4", false, 32},    {"4", true, 4},
                        {"+7", true, 7},     {"-1", true, 32},
                        {"", true, 32},      {"4x", true, 32},
                        {nullptr, true, 32}, {"0", true, 0},
                        {"+", true, 32},     {"99999999999999999999999", true, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    EXPECT_EQ(cap_from(c.env, c.perf), c.want);
  }
}

}  // namespace
}  // namespace tarv::app::kept
