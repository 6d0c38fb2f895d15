/*
 * Checks how dragging reorders sessions and projects. The dragged row, the target row and the half
 * it was dropped on become a plan holding the complete new order, or nullopt when nothing would
 * change or a row is not valid; the plan is then written to the window's own records. Session
 * plans keep pinned and unpinned ids in separate lists, with folded rows behind the shown ones.
 */
#include "sidebar/reorder.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

using app::testing::session;
using Ids = std::vector<std::string>;

// Shown rows: pinned a, b; unpinned c, d, e. Folded: pinned f, unpinned g.
struct Folder {
  // shown and folded return pointers into this vector, so it must not grow while such rows are in
  // use.
  std::vector<protocol::Session> all;
  Folder() {
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) all.push_back(session(id, "/p"));
    for (std::size_t i : {0u, 1u, 5u}) all[i].details.pinned = true;
  }
  Rows shown() const { return {&all[0], &all[1], &all[2], &all[3], &all[4]}; }
  Rows folded() const { return {&all[5], &all[6]}; }
};

// Rows are dragged by launch id ("l-c") while the plan lists session ids ("c"). The target's
// section decides the pin: dropping "l-a" before "l-d" removes a from the pinned list and puts it
// between c and d, with PinChange::Unpin.
TEST(SidebarReorderPlan, SessionsMoveWithinTheirFolderAndPinOrUnpin) {
  Folder f;
  struct Case {
    const char* name;
    const char* dragged;
    const char* target;
    bool after;
    std::optional<SessionReorderPlan> plan;
  } cases[] = {
      {"onto itself", "l-c", "l-c", false, std::nullopt},
      {"into the place it holds (after the row above)", "l-d", "l-c", true, std::nullopt},
      {"into the place it holds (before the row below)", "l-d", "l-e", false, std::nullopt},
      {"a folded row is no target", "l-c", "l-g", false, std::nullopt},
      {"a row of another folder is no target", "l-c", "l-x", false, std::nullopt},
      {"down among the unpinned", "l-c", "l-e", true,
       SessionReorderPlan{{"a", "b", "f"}, {"d", "e", "c", "g"}, PinChange::Keep}},
      {"up among the pinned", "l-b", "l-a", false,
       SessionReorderPlan{{"b", "a", "f"}, {"c", "d", "e", "g"}, PinChange::Keep}},
      {"a pinned row dropped among the unpinned is unpinned", "l-a", "l-d", false,
       SessionReorderPlan{{"b", "f"}, {"c", "a", "d", "e", "g"}, PinChange::Unpin}},
      {"an unpinned row dropped on a pinned one is pinned", "l-e", "l-a", true,
       SessionReorderPlan{{"a", "e", "b", "f"}, {"c", "d", "g"}, PinChange::Pin}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_session_reorder(f.shown(), f.folded(), c.dragged, c.target, c.after), c.plan);
  }
}

// The position is found with the dragged project taken out: without "0" the list is 1, 2, 3, and
// after "2" gives 1, 2, 0, 3. Dropping "1" before "2" gives the old order back, hence nullopt.
TEST(SidebarReorderPlan, Projects) {
  const Ids ids{"0", "1", "2", "3"};
  struct Case {
    const char* name;
    const char* dragged;
    const char* target;
    bool after;
    std::optional<Ids> order;
  } cases[] = {
      {"first to after the third", "0", "2", true, Ids{"1", "2", "0", "3"}},
      {"last before the first", "3", "0", false, Ids{"3", "0", "1", "2"}},
      {"onto itself", "1", "1", true, std::nullopt},
      {"to where it is", "1", "2", false, std::nullopt},
      {"an unknown project", "9", "0", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_workspace_reorder(ids, c.dragged, c.target, c.after), c.order);
  }
}

// The row starts at 100 and is 32 high, so its middle is 116. The middle itself still means
// before; 116.5 means after.
TEST(SidebarReorderPlan, TheLowerHalfOfARowMeansAfter) {
  struct Case {
    float y;
    bool after;
  } cases[] = {{100, false}, {115, false}, {116, false}, {116.5f, true}, {131, true}};
  for (const auto& c : cases) EXPECT_EQ(drop_after(c.y, 100, 32), c.after) << c.y;
}

TEST(SidebarReorderApply, ThePlanIsTheWindowsOrderAtOnce) {
  Folder f;
  f.all.push_back(session("x", "/other"));
  const SessionReorderPlan plan{{"b", "f"}, {"c", "a", "d", "e", "g"}, PinChange::Unpin};
  // Positions count from zero within each list: a is second among the unpinned and gets
  // manual_order 1, b is first among the pinned and gets pin_order 0. Unpinning must also clear
  // a's old pin_order.
  apply_session_plan(f.all, "/p", plan, 5000);
  const auto& a = f.all[0];
  EXPECT_FALSE(a.details.pinned);
  EXPECT_EQ(a.details.manual_order, 1);
  EXPECT_EQ(a.details.manual_at_ms, 5000);
  EXPECT_FALSE(a.details.pin_order);
  EXPECT_TRUE(f.all[1].details.pinned);
  EXPECT_EQ(f.all[1].details.pin_order, 0);
  // The session in "/other" is not part of the plan's folder and keeps its lack of an order.
  EXPECT_FALSE(f.all[7].details.manual_order);
  // The fresh order of the folder now follows the plan.
  Inputs in;
  in.sessions = f.all;
  in.synced = true;
  // f and g appear in shown too, because being folded was just how Folder split the rows for the
  // planner; the records themselves are not stashed.
  auto rows = group_rows(in, {}, "/p", 6000);
  Ids shown;
  for (const auto* s : rows.shown) shown.push_back(s->session_id);
  EXPECT_EQ(shown, (Ids{"b", "f", "c", "a", "d", "e", "g"}));
}

TEST(SidebarReorderApply, ProjectsTakeThePlansPositionsAndTheRestFollowByID) {
  std::vector<protocol::Workspace> all;
  for (const char* id : {"c", "a", "b", "z", "y"}) {
    protocol::Workspace w;
    w.id = w.path = id;
    all.push_back(w);
  }
  const Ids plan{"b", "c", "a"};
  auto out = reordered_workspaces(all, plan);
  Ids ids;
  for (const auto& w : out) ids.push_back(w.id);
  // "z" and "y" are missing from the plan, so they come last and sorted by id, although "z" stood
  // first in the input.
  EXPECT_EQ(ids, (Ids{"b", "c", "a", "y", "z"}));
  // The stored position matches the new index, here 2 for "a".
  EXPECT_EQ(out[2].position, 2);
}

}  // namespace
}  // namespace tarv::app::sidebar
