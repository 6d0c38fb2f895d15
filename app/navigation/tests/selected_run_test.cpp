#include "navigation/selected_run.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "sidebar/tests/sessions.hpp"

namespace tarv::app::selection {
namespace {

using app::testing::session;

// Every change bumps the counter, is a visit, and makes an unarchived run
// its project's last session; a worktree's run counts for its project.
TEST(SelectedRun, SelectingIsAVisitAndTheProjectsLastSession) {
  std::vector<protocol::Workspace> projects(1);
  projects[0].path = "/p";
  projects[0].id = "w1";
  std::vector<protocol::Worktree> worktrees(1);
  worktrees[0].path = "/p-wt";
  worktrees[0].workspace_id = "w1";
  const Places places{projects, worktrees};
  SelectedRun run;
  auto a = session("a", "/p");
  auto b = session("b", "/p-wt");
  run.select(&a, places);
  run.select(&b, places);
  EXPECT_EQ(run.epoch(), 2u);
  EXPECT_EQ(run.launch(), b.launch_id);
  EXPECT_EQ(run.last_in("/p"), b.session_id);
  ASSERT_EQ(run.visits().back().size(), 1u);
  EXPECT_EQ(run.visits().back()[0], a.launch_id);
  auto archived = session("c", "/p");
  archived.details.archived = true;
  run.select(&archived, places);
  EXPECT_EQ(run.last_in("/p"), b.session_id);
  run.select(nullptr, places);
  EXPECT_FALSE(run.launch().has_value());
  EXPECT_FALSE(run.record().has_value());
}

// A back step's own selection is not a visit.
TEST(SelectedRun, AStepIsNotAVisit) {
  const Places places{};
  SelectedRun run;
  std::vector<protocol::Session> list{session("a", "/p"), session("b", "/p")};
  run.select(&list[0], places);
  run.select(&list[1], places);
  auto back = run.step(false, list);
  ASSERT_EQ(back, list[0].launch_id);
  run.stepping(true);
  run.select(&list[0], places);
  run.stepping(false);
  EXPECT_TRUE(run.visits().back().empty());
  ASSERT_EQ(run.visits().forward().size(), 1u);
  EXPECT_EQ(run.visits().forward()[0], list[1].launch_id);
}

// A run missing from the list is asked for once per connection, and its
// kept record stands in for it meanwhile.
TEST(SelectedRun, AMissingRunIsAskedForOncePerConnection) {
  SelectedRun run(std::string("L-x"));
  std::vector<protocol::Session> list{session("a", "/p")};
  EXPECT_EQ(run.session(list), nullptr);
  EXPECT_TRUE(run.ask_for_record(list));
  EXPECT_FALSE(run.ask_for_record(list));
  auto kept = session("x", "/p");
  kept.launch_id = "L-x";
  run.keep_record(kept);
  ASSERT_NE(run.session(list), nullptr);
  EXPECT_EQ(run.session(list)->session_id, kept.session_id);
  run.connection_changed();
  EXPECT_EQ(run.session(list), nullptr);
  EXPECT_TRUE(run.ask_for_record(list));
}

// A failed navigation leaves nothing selected until the next selection.
TEST(SelectedRun, AFailedNavigationSelectsNothing) {
  SelectedRun run;
  auto a = session("a", "/p");
  run.select(&a, Places{});
  protocol::NavigationTarget target;
  target.launch_id = a.launch_id;
  run.located(target);
  run.navigate(protocol::Navigation{"n", target});
  EXPECT_TRUE(run.navigation_pending());
  auto taken = run.take_navigation();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->nonce, "n");
  EXPECT_FALSE(run.navigation_pending());
  run.navigation_failed();
  EXPECT_TRUE(run.failed());
  EXPECT_FALSE(run.launch().has_value());
  EXPECT_FALSE(run.navigated().has_value());
  run.select(&a, Places{});
  EXPECT_FALSE(run.failed());
}

}  // namespace
}  // namespace tarv::app::selection
