/*
 * Checks the rules that decide which board and panes are current, how the wall is entered and
 * built, and how stale panes are pruned. The tests work on plain `Boards` and `SessionList` values
 * with no window. Several change one `Boards` step by step, so the order of their lines matters.
 */
#include "panes/boards.hpp"

#include <gtest/gtest.h>

#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;
using Ids = std::vector<std::string>;

// Two live runs in "/p", one in "/q", and "old", which is archived. "gone", "x" and "y" are left
// out on purpose, to stand for runs the list does not know.
SessionList sessions() {
  return {{"a", "/p", false, ""},
          {"b", "/p", false, ""},
          {"c", "/q", false, ""},
          {"old", "/p", true, ""}};
}

TEST(Boards, CurrentBoardAndLayout) {
  Boards b;
  b.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  b.layouts.set("/r", layout(row(leaf("x"), leaf("y")), "x"));
  const SessionList list = sessions();
  const SessionFacts* a = find_session(list, "a");

  EXPECT_EQ(current_board(b, std::nullopt, nullptr), std::nullopt);
  EXPECT_EQ(current_board(b, "a", a), BoardKey::of("/p"));
  // A selection no list knows: the first board holding it.
  EXPECT_EQ(current_board(b, "y", nullptr), BoardKey::of("/r"));
  EXPECT_EQ(current_board(b, "zz", nullptr), std::nullopt);
  // Compares pointers: the result is the stored layout itself, not a copy.
  EXPECT_EQ(current_layout(b, "a", a), b.board("/p"));
  EXPECT_EQ(kept_panes(b, "a", a), (Ids{"a", "b"}));

  b.wall_open = true;
  // An open wall outranks the board of the selection's project.
  EXPECT_EQ(current_board(b, "a", a), BoardKey::wall());
  EXPECT_EQ(current_layout(b, "a", a), nullptr);
  // An open wall without a layout keeps and shows nothing.
  EXPECT_EQ(kept_panes(b, "a", a), Ids{});
  EXPECT_EQ(visible_panes(b, "a", a, false), Ids{});
  b.wall = layout(col(leaf("a"), leaf("c")), "a", true);
  // Zoom separates the two lists: both panes are kept, but just the focused one is visible.
  EXPECT_EQ(kept_panes(b, "a", a), (Ids{"a", "c"}));
  EXPECT_EQ(visible_panes(b, "a", a, false), (Ids{"a"}));
  EXPECT_EQ(visible_panes(b, "a", a, true), Ids{});
  b.wall_open = false;
  const SessionFacts* c = find_session(list, "c");
  // "/q" has no board, so the selected run stands alone.
  EXPECT_EQ(kept_panes(b, "c", c), (Ids{"c"}));
  EXPECT_EQ(b.saved_wall_return(), std::nullopt);
}

TEST(Boards, PlanWallEnter) {
  const SessionList list = sessions();
  const std::optional<Layout> wall = layout(row(leaf("old"), row(leaf("c"), leaf("a"))), "old");
  EXPECT_EQ(plan_wall_enter(std::nullopt, "a", list), std::nullopt);
  // The selection is a live pane of the wall, so it wins over the wall's focus.
  EXPECT_EQ(plan_wall_enter(wall, "a", list), "a");
  // The focus is archived: the first live pane.
  EXPECT_EQ(plan_wall_enter(wall, "b", list), "c");
  // No live pane is left on the wall, so there is nothing to select.
  EXPECT_EQ(plan_wall_enter(layout(leaf("old"), "old"), "a", list), std::nullopt);
}

TEST(Boards, BuildActiveWall) {
  // The same runs keep their arrangement, unzoomed, focused on the first.
  const Layout mine = layout(col(leaf("b"), leaf("a"), 0.3f), "b", true);
  EXPECT_EQ(build_active_wall(mine, {"a", "b"}, 1200, 800),
            layout(col(leaf("b"), leaf("a"), 0.3f), "a"));
  const Layout built = build_active_wall(std::nullopt, {"a", "b", "c", "d"}, 1200, 800);
  // `collect` reads a first child before the second, so the left column, "a" over "c", comes
  // before "b" over "d".
  EXPECT_EQ(built.collect(), (Ids{"a", "c", "b", "d"}));
  EXPECT_EQ(built.focus, "a");
  EXPECT_EQ(built, layout(row(col(leaf("a"), leaf("c")), col(leaf("b"), leaf("d"))), "a"));
  // Too small for the minima: split anyway.
  EXPECT_EQ(build_active_wall(std::nullopt, {"a", "b"}, 100, 50).len(), 2u);
}

TEST(Boards, SyncLayoutPrunes) {
  SessionList list = sessions();
  Boards b;
  b.layouts.set("/p", layout(row(leaf("a"), row(leaf("b"), leaf("gone"))), "gone"));
  // Pruning "old" leaves one pane, too few for a project's board, so "/q" goes altogether. "/p"
  // still has two and stays, its focus moving from "gone" to "a".
  b.layouts.set("/q", layout(row(leaf("c"), leaf("old")), "c"));
  b.wall = layout(row(leaf("old"), leaf("gone")), "old");
  b.wall_open = true;
  b.wall_return = "a";
  const PruneResult r = sync_layout(b, "a", list);
  EXPECT_TRUE(r.changed);
  EXPECT_TRUE(r.wall_discarded);
  ASSERT_EQ(b.layouts.size(), 1u);
  EXPECT_EQ(*b.board("/p"), layout(row(leaf("a"), leaf("b")), "a"));
  EXPECT_FALSE(b.wall);
  EXPECT_FALSE(b.wall_open);
  EXPECT_FALSE(b.wall_return);
  // The selection stays even when no list knows it yet.
  b.layouts.set("/n", layout(row(leaf("new"), leaf("a")), "new"));
  EXPECT_FALSE(sync_layout(b, "new", list).changed);
  EXPECT_TRUE(b.board("/n"));
}

}  // namespace
}  // namespace tarv::app::panes
