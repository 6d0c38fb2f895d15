#include "sidebar/list_summary.hpp"

#include <gtest/gtest.h>

#include "sidebar/organize.hpp"

namespace tarv::app::sidebar {
namespace {

protocol::Session listed_session(std::string id) {
  protocol::Session s;
  s.session_id = "session-" + id;
  s.launch_id = "launch-" + id;
  s.cwd = "/p";
  return s;
}

protocol::Session stashed_until(std::string id, std::optional<std::int64_t> until) {
  auto s = listed_session(std::move(id));
  s.details.stashed = domain::Stash{1, until};
  return s;
}

TEST(ListSummary, CountsTheSessionsThatNeedTheUser) {
  std::vector<protocol::Session> list{listed_session("a"), listed_session("b"),
                                      listed_session("c")};
  list[0].details.unread = true;
  list[2].details.unread = true;
  list[2].details.archived = true;  // an archived session never asks
  EXPECT_EQ(summarize(list, true).needing, 1u);
}

// The earliest reminder ahead is the one the organize rules name, for each list.
TEST(ListSummary, NextReminderAgreesWithTheOrganizeRule) {
  auto archived = stashed_until("x", 1500);
  archived.details.archived = true;
  const std::vector<std::vector<protocol::Session>> cases{
      {},
      {listed_session("a")},
      {stashed_until("a", std::nullopt)},
      {stashed_until("a", 900), stashed_until("b", 1000)},
      {stashed_until("a", 3000), stashed_until("b", 1200), stashed_until("c", 2000)},
      {archived, stashed_until("b", 4000)},
  };
  for (const auto& list : cases)
    for (std::int64_t now : {0, 999, 1000, 1199, 1200, 5000}) {
      SCOPED_TRACE(testing::Message() << list.size() << " sessions at " << now);
      EXPECT_EQ(summarize(list, true).next_reminder(now), organize::next_reminder(list, now));
    }
}

TEST(ListSummaryCache, ComputesAgainOnlyWhenTheListChanged) {
  std::vector<protocol::Session> list{listed_session("a"), listed_session("b")};
  ListSummaryCache cache;
  EXPECT_EQ(cache.of(list, 1, true).needing, 0u);
  list[0].details.unread = true;
  // The same change count: the list is taken as it was.
  EXPECT_EQ(cache.of(list, 1, true).needing, 0u);
  EXPECT_EQ(cache.of(list, 2, true).needing, 1u);
  list[1].details.unread = true;
  // A change of the synced state alone computes again too.
  EXPECT_EQ(cache.of(list, 2, false).needing, 2u);
}

}  // namespace
}  // namespace tarv::app::sidebar
