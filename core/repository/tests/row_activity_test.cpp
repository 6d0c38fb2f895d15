// The age and place a session's row shows, read from what the store keeps
// after its launch ended: a full quit stops every session within a second,
// and that must not make every row "刚刚" nor reorder the list by the
// order the stops happened to finish in.
#include "store_fixture.hpp"
#include "tarv/display/sidebar_projection.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

TEST(RowActivity, AStoppedLaunchKeepsTheAgeAndOrderItHadBeforeTheStop) {
  TempDir dir;
  Clock clock;
  Environment env;
  env.now_ms = clock.fn();
  auto repo = open_store(dir, env);
  Session older = launched(*repo, open_request("older"));
  clock.advance(60'000);
  Session newer = launched(*repo, open_request("newer"));
  const auto older_started = *older.details.started_at_ms;
  const auto newer_started = *newer.details.started_at_ms;
  ASSERT_LT(older_started, newer_started);

  // An hour later the quit stops the newer one first, then the older.
  clock.advance(3'600'000);
  ASSERT_TRUE(repo->record_launch_end(newer.launch_id, LaunchPhase::Stopped, 0));
  clock.advance(40);
  ASSERT_TRUE(repo->record_launch_end(older.launch_id, LaunchPhase::Stopped, 0));
  Session a = *repo->session(older.launch_id);
  Session b = *repo->session(newer.launch_id);
  ASSERT_TRUE(a.details.physical_end && b.details.physical_end);

  EXPECT_EQ(display::activity_ms(a), older_started);
  EXPECT_EQ(display::activity_ms(b), newer_started);
  const std::int64_t now = clock.ms() + 5'000;
  EXPECT_EQ(display::relative_time(now, *display::activity_ms(a)), "1 小时");
  std::vector<Session> list{a, b};
  auto rows = display::group_rows(list, "/work/a", now);
  ASSERT_EQ(rows.shown.size(), 2u);
  EXPECT_EQ(rows.shown[0]->launch_id, newer.launch_id);
  EXPECT_EQ(rows.shown[1]->launch_id, older.launch_id);
}

// A launch that ended by itself did something at its end: the row is as
// old as the exit.
TEST(RowActivity, ALaunchThatExitedByItselfIsAsOldAsItsExit) {
  TempDir dir;
  Clock clock;
  Environment env;
  env.now_ms = clock.fn();
  auto repo = open_store(dir, env);
  Session s = launched(*repo, open_request("r1"));
  clock.advance(3'600'000);
  ASSERT_TRUE(repo->record_launch_end(s.launch_id, LaunchPhase::Exited, 3));
  Session stored = *repo->session(s.launch_id);
  EXPECT_EQ(display::activity_ms(stored), clock.ms());
}

}  // namespace
}  // namespace tarv::repository
