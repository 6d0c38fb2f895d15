// The one repaint timer of unfocused views: each view once per round, all
// of them together 16 ms after the first joined.
#include "terminal/shared_repaint.hpp"

#include <map>

#include <gtest/gtest.h>

namespace tarv::app::terminal {
namespace {

TEST(SharedRepaint, EveryListedViewRepaintsOnceWhenTheRoundEnds) {
  ui::Clock clock(true);
  ui::Executor executor(clock, 1);
  SharedRepaint shared;
  std::map<ui::EntityId, int> painted;
  auto join = [&](ui::EntityId id) { shared.add(executor, id, [&painted, id] { ++painted[id]; }); };

  join(1);
  clock.set_now(10);
  join(2);
  join(1);  // already listed
  EXPECT_EQ(shared.waiting(), 2u);
  EXPECT_EQ(executor.next_deadline(), 16.0);  // one timer, from the first

  clock.set_now(15);
  executor.run_due_timers();
  EXPECT_TRUE(painted.empty());
  clock.set_now(16);
  executor.run_due_timers();
  EXPECT_EQ(painted, (std::map<ui::EntityId, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(shared.waiting(), 0u);

  // The next output starts a new round.
  clock.set_now(20);
  join(2);
  clock.set_now(36);
  executor.run_due_timers();
  EXPECT_EQ(painted, (std::map<ui::EntityId, int>{{1, 1}, {2, 2}}));
}

TEST(SharedRepaint, ARoundOutlivingItsListDoesNothing) {
  ui::Clock clock(true);
  ui::Executor executor(clock, 1);
  int painted = 0;
  {
    SharedRepaint shared;
    shared.add(executor, 7, [&] { ++painted; });
  }
  clock.set_now(20);
  executor.run_due_timers();
  EXPECT_EQ(painted, 0);
}

}  // namespace
}  // namespace tarv::app::terminal
