/*
 * Tests which rows the sidebar's keys reach, and how its state changes as projects are folded,
 * browsed or followed. World supplies one small catalogue as Inputs, and each case pairs it with a
 * State and compares the resulting ids or marks. jump_order and jump_target cover the rows as
 * drawn, while step_order and step_target cover the longer list that stepping walks. The last
 * tests need no catalogue: they check the sidebar's flag, the held modifier and the scroll offset
 * that reveals a row.
 */
#include "sidebar/navigation.hpp"

#include <gtest/gtest.h>

#include <set>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

using app::testing::session;
using Ids = std::vector<std::string>;

// Rows holds pointers to sessions, so the ids are copied out while the inputs are still alive.
Ids ids(const Rows& rows) {
  Ids out;
  for (const auto* s : rows) out.push_back(s->session_id);
  return out;
}

// Project /p with p1, p2; project /q with q1..q7 (newest first); worktree
// /wt of /p with w1, w2.
struct World {
  // The order of filling matters to the tests: p1 and p2 take indexes 0 and 1, q1 to q7 take 2 to
  // 8, and w1 and w2 take 9 and 10.
  std::vector<protocol::Session> sessions;
  std::vector<protocol::Workspace> workspaces;
  std::vector<protocol::Worktree> worktrees;

  World() {
    for (int i = 1; i <= 2; ++i)
      sessions.push_back(session("p" + std::to_string(i), "/p", 100 - i));
    for (int i = 1; i <= 7; ++i) sessions.push_back(session("q" + std::to_string(i), "/q", 90 - i));
    for (int i = 1; i <= 2; ++i)
      sessions.push_back(session("w" + std::to_string(i), "/wt", 80 - i));
    for (const char* path : {"/p", "/q"}) {
      protocol::Workspace w;
      w.id = w.path = path;
      // The size before the push serves as the position, so /p gets 0 and /q gets 1.
      w.position = static_cast<std::int64_t>(workspaces.size());
      workspaces.push_back(w);
    }
    protocol::Worktree wt;
    wt.path = "/wt";
    wt.workspace_id = "/p";
    worktrees.push_back(wt);
  }

  // With no launch selected and nothing browsed, cwd makes /p the project in view. Tests set
  // selected_launch on the result where they need one.
  Inputs inputs() const {
    Inputs in;
    in.sessions = sessions;
    in.workspaces = workspaces;
    in.worktrees = worktrees;
    in.cwd = "/p";
    in.synced = true;
    return in;
  }
};

TEST(SidebarJumpOrder, FollowsTheRowsTheSidebarDraws) {
  World world;
  // w2 finished a turn nobody read: it waits for the user.
  world.sessions[10] = app::testing::finished("w2", "/wt", true, 78);
  // An unexpanded group draws five rows, so /q gives q1 to q5. A selected q7 is kept after them
  // while q6 stays out. Folding /p hides nothing here, but folding /wt leaves only the waiting w2.
  struct Case {
    const char* name;
    std::set<std::string> collapsed, expanded;
    std::optional<std::string> selected, browsing;
    Ids order;
  } cases[] = {
      {"the project in view, then its worktree", {}, {}, {}, {}, {"p1", "p2", "w1", "w2"}},
      {"a collapsed project folder still lists its rows",
       {"/p"},
       {},
       {},
       {},
       {"p1", "p2", "w1", "w2"}},
      {"a collapsed worktree draws only its waiting rows", {"/wt"}, {}, {}, {}, {"p1", "p2", "w2"}},
      {"a browsed project, capped", {}, {}, {}, "/q", {"q1", "q2", "q3", "q4", "q5"}},
      {"an expanded group draws all",
       {},
       {"/q"},
       {},
       "/q",
       {"q1", "q2", "q3", "q4", "q5", "q6", "q7"}},
      {"the selected row's project, its row past the cap kept",
       {},
       {},
       "l-q7",
       {},
       {"q1", "q2", "q3", "q4", "q5", "q7"}},
      {"a browsed folder no longer listed", {}, {}, {}, "/gone", {"p1", "p2", "w1", "w2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = world.inputs();
    in.selected_launch = c.selected;
    State st;
    st.collapsed = c.collapsed;
    st.expanded_groups = c.expanded;
    st.browsing_project = c.browsing;
    EXPECT_EQ(ids(jump_order(in, st, 1000)), c.order);
  }
}

TEST(SidebarJumpOrder, NumberedKeysReachOnlyTheFirstNineDrawnRows) {
  World world;
  auto in = world.inputs();
  State st;
  st.browsing_project = "/q";
  st.expanded_groups = {"/q"};
  // The index counts from 0. Expanded /q draws seven rows, so 6 is the last index with a target
  // and 7 is already past the end.
  struct Case {
    std::size_t index;
    std::optional<std::string> launch;
  } cases[] = {{0, "l-q1"}, {6, "l-q7"}, {7, std::nullopt}, {9, std::nullopt}, {20, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(jump_target(in, st, c.index, 1000), c.launch);
  }
  State own;
  // Four drawn rows: the fifth number does nothing.
  EXPECT_EQ(jump_target(in, own, 2, 1000), std::optional<std::string>("l-w1"));
  // The default state shows p1, p2, w1 and w2, so index 4 has no row.
  EXPECT_EQ(jump_target(in, own, 4, 1000), std::nullopt);
}

TEST(SidebarStepping, ReachesCollapsedCappedAndWorktreeRows) {
  World world;
  auto in = world.inputs();
  State st;
  // Stepping ignores both the fold and the five-row cap. Projects follow their positions, with a
  // worktree's rows straight after its project's, and the result holds launch ids rather than
  // session ids.
  st.collapsed = {"/p"};
  EXPECT_EQ(step_order(in, st, 1000), (Ids{"l-p1", "l-p2", "l-w1", "l-w2", "l-q1", "l-q2", "l-q3",
                                           "l-q4", "l-q5", "l-q6", "l-q7"}));
}

TEST(SidebarStepping, WrapsAroundAndStartsAtAnEnd) {
  const Ids order{"a", "b", "c"};
  struct Case {
    const char* name;
    Ids order;
    std::optional<std::string> selected;
    int delta;
    // With no selection, or one that is not in the order, a forward step starts at the first row
    // and a backward step at the last. An empty order gives no target.
    std::optional<std::string> target;
  } cases[] = {
      {"next", order, "a", 1, "b"},
      {"previous", order, "b", -1, "a"},
      {"past the last", order, "c", 1, "a"},
      {"before the first", order, "a", -1, "c"},
      {"nothing selected forward", order, std::nullopt, 1, "a"},
      {"nothing selected backward", order, std::nullopt, -1, "c"},
      {"selection not listed", order, "gone", 1, "a"},
      {"single row", {"x"}, "x", 1, "x"},
      {"empty", {}, "a", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(step_target(c.order, c.selected, c.delta), c.target);
  }
}

// Collapsing a project drops its own and its worktrees' show-all and
// unfolded marks; expanding it again brings none of them back.
TEST(SidebarGroups, CollapsingDropsTheMarksOfTheGroupAndItsWorktrees) {
  World world;
  const auto in = world.inputs();
  State st;
  st.expanded_groups = {"/p", "/wt", "/q"};
  st.unfolded_groups = {"/p", "/wt", "/q"};
  // The result is the new state, true for folded. /wt loses its marks along with /p because it
  // belongs to that project, and /q keeps its own.
  EXPECT_TRUE(toggle_group(in, st, "/p"));
  EXPECT_TRUE(st.collapsed.contains("/p"));
  EXPECT_EQ(st.expanded_groups, (std::set<std::string>{"/q"}));
  EXPECT_EQ(st.unfolded_groups, (std::set<std::string>{"/q"}));
  EXPECT_FALSE(toggle_group(in, st, "/p"));
  EXPECT_FALSE(st.collapsed.contains("/p"));
  EXPECT_EQ(st.expanded_groups, (std::set<std::string>{"/q"}));
  // A worktree block on its own: only its marks.
  st.expanded_groups = {"/p", "/wt"};
  // Folding the worktree leaves its parent's mark in place.
  EXPECT_TRUE(toggle_group(in, st, "/wt"));
  EXPECT_EQ(st.expanded_groups, (std::set<std::string>{"/p"}));
}

// The session column follows the selected run's project; leaving another
// project drops that project's marks and asks for the top of the list.
TEST(SidebarGroups, TheSessionColumnFollowsTheSelection) {
  World world;
  struct Case {
    const char* name;
    std::optional<std::string> browsing;
    std::optional<std::string> selected;
    std::optional<std::string> project;
    // True only when a project that was being browsed is left. With nothing browsed the project is
    // still filled in, but the result is false.
    bool moved;
  } cases[] = {
      {"nothing browsed", std::nullopt, "l-q1", "/q", false},
      {"same project", "/q", "l-q2", "/q", false},
      {"another project", "/p", "l-q1", "/q", true},
      {"a worktree's run", "/q", "l-w1", "/p", true},
      {"no selection keeps the folder's", "/q", std::nullopt, "/p", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = world.inputs();
    in.selected_launch = c.selected;
    State st;
    st.browsing_project = c.browsing;
    st.expanded_groups = {"/p", "/wt", "/q"};
    EXPECT_EQ(follow_selection(in, st), c.moved);
    EXPECT_EQ(st.browsing_project, c.project);
    if (c.moved) {
      // Reading browsing is valid here because each moved case has a browsed project.
      EXPECT_FALSE(st.expanded_groups.contains(*c.browsing));
    }
  }
}

// Browsing drops the marks of the project in view before; a project with
// no session, none on the service and no worktree has nothing to browse.
TEST(SidebarGroups, BrowsingLeavesTheProjectInView) {
  World world;
  auto in = world.inputs();
  // Nothing is browsed yet, so the selected run makes /p the project in view; leaving it drops the
  // marks of /p and /wt.
  in.selected_launch = "l-p1";
  State st;
  st.expanded_groups = {"/p", "/wt", "/q"};
  EXPECT_TRUE(browse_project(in, st, "/q"));
  EXPECT_EQ(st.browsing_project, "/q");
  EXPECT_EQ(st.expanded_groups, (std::set<std::string>{"/q"}));
  // Browsing the project already in view reports no change and keeps its marks.
  EXPECT_FALSE(browse_project(in, st, "/q"));
  EXPECT_EQ(st.expanded_groups, (std::set<std::string>{"/q"}));

  EXPECT_FALSE(nothing_to_browse(in, "/q", 0));
  EXPECT_FALSE(nothing_to_browse(in, "/p", 0));  // sessions and a worktree
  // The last argument is the number of sessions on the service: 0 leaves nothing to browse, and 3
  // is enough even with none loaded.
  EXPECT_TRUE(nothing_to_browse(in, "/empty", 0));
  EXPECT_FALSE(nothing_to_browse(in, "/empty", 3));  // older ones on the service
  // An archived session alone gives nothing to browse. The inputs taken earlier do not cover this
  // one, so they are taken again.
  world.sessions.push_back(app::testing::session("a", "/archived"));
  world.sessions.back().details.archived = true;
  in = world.inputs();
  EXPECT_TRUE(nothing_to_browse(in, "/archived", 0));
}

TEST(SidebarVisibility, TheKeyFlipsTheSavedFlag) {
  State st;
  EXPECT_TRUE(sidebar_visible(st));
  // True comes back in both directions, so unlike with toggle_group the result does not tell the
  // new state.
  EXPECT_TRUE(toggle_sidebar(st));
  EXPECT_TRUE(st.hidden);
  EXPECT_FALSE(sidebar_visible(st));
  EXPECT_TRUE(toggle_sidebar(st));
  EXPECT_TRUE(sidebar_visible(st));
}

}  // namespace
}  // namespace tarv::app::sidebar

namespace tarv::app::sidebar {
namespace {

TEST(SidebarJumpNumbers, OnlyThePrimaryModifierAloneShowsThem) {
  auto held = [](bool control, bool shift = false, bool alt = false) {
    ui::Modifiers m;
    m.control = control;
    m.shift = shift;
    m.alt = alt;
    return m;
  };
  struct Case {
    const char* name;
    ui::Modifiers held;
    bool shown, pending;
    JumpNumbers result;
    // Set once the modifier has been used in a chord. Holding it then gives Keep instead of Arm,
    // so the numbers do not come up; a release gives Hide.
    bool chorded = false;
  } cases[] = {
      {"pressed alone", held(true), false, false, JumpNumbers::Arm},
      {"pressed alone, with its platform bit",
       [&] {
         // The platform bit beside control does not count as a second modifier, so the press still
         // arms.
         auto m = held(true);
         m.platform = true;
         return m;
       }(),
       false, false, JumpNumbers::Arm},
      {"still held while waiting", held(true), false, true, JumpNumbers::Keep},
      {"still held while shown", held(true), true, false, JumpNumbers::Keep},
      {"shift joins", held(true, true), true, false, JumpNumbers::Hide},
      {"alt joins while waiting", held(true, false, true), false, true, JumpNumbers::Hide},
      {"released", held(false), true, false, JumpNumbers::Hide},
      {"held again after a chord", held(true), false, false, JumpNumbers::Keep, true},
      {"released after a chord", held(false), false, false, JumpNumbers::Hide, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jump_numbers(c.held, c.shown, c.pending, c.chorded), c.result);
  }
}

// The view is 0..300 with the 4 px margin; rows are 32 px. A row off
// screen lands 35% of the way down the free space: 4 + 0.35 * (300 - 4 -
// 32) = 96.4 px from the view's top.
TEST(SidebarReveal, PlacesAnUnseenRowAThirdOfTheWayDown) {
  struct Case {
    const char* name;
    // row_top is measured in the unscrolled list and the offset is zero or negative, so a row at
    // 243 with offset -240 shows at 3, just under the 4 px margin. The new offset is 96.4 -
    // row_top held between -max and 0: 60 would give 36.4 and becomes 0, while 900 would give
    // -803.6 and stops at -600.
    float row_top, offset, max;
    std::optional<float> next;
  } cases[] = {
      {"already whole on screen", 150, -40, 500, std::nullopt},
      {"whole, just under the margin", 44, -40, 500, std::nullopt},
      {"its top under the margin", 243, -240, 500, 96.4f - 243},
      {"below the view", 420, 0, 500, 96.4f - 420},
      {"above the view", 60, -200, 500, 0},
      {"far below, up to the end only", 900, 0, 600, -600},
      {"held at the end, less than a pixel short of it", 900, -499.5f, 500, std::nullopt},
      {"a list that does not scroll, left scrolled", 600, -20, 0.4f, 0},
      {"a list that does not scroll, at its top", 600, 0, 0.4f, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto next = reveal_scroll_offset(c.row_top, c.row_top + 32, 0, 300, c.offset, c.max);
    // ASSERT ends the test on a mismatch, so neither optional is read below while empty.
    ASSERT_EQ(next.has_value(), c.next.has_value());
    if (next) {
      EXPECT_NEAR(*next, *c.next, 0.01f);
    }
  }
  // A view of zero height has no place for a row, so the offset is left alone.
  EXPECT_EQ(reveal_scroll_offset(10, 42, 0, 0, 0, 100), std::nullopt) << "a list without height";
}

}  // namespace
}  // namespace tarv::app::sidebar
