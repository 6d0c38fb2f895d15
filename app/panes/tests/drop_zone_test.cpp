#include "panes/drop_zone.hpp"

#include <gtest/gtest.h>

#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;

TEST(DropZone, PointerPicksTheZone) {
  const Rect r{100, 200, 1000, 1000};
  struct Case {
    float fx, fy;
    std::optional<Zone> want;
  };
  const Case cases[] = {
      {0.25f, 0.5f, Zone::Center}, {0.249f, 0.5f, Zone::Left}, {0.75f, 0.75f, Zone::Center},
      {0.1f, 0.1f, Zone::Left},    {0.1f, 0.05f, Zone::Top},   {0.5f, 0.95f, Zone::Bottom},
      {0.9f, 0.5f, Zone::Right},   {0.5f, 0.1f, Zone::Top},    {-3.0f, 9.0f, Zone::Left},
      {0.9f, 0.9f, Zone::Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fx) + "," + std::to_string(c.fy));
    EXPECT_EQ(
        resolve_drop_zone(std::nullopt, "t", r, r.left + c.fx * r.width, r.top + c.fy * r.height),
        c.want);
  }
  EXPECT_EQ(resolve_drop_zone(std::nullopt, "t", {0, 0, 0, 10}, 0, 0), std::nullopt);
  // A hint for this target wins; one for another pane is ignored.
  EXPECT_EQ(resolve_drop_zone(DropHint{"t", Zone::Bottom}, "t", r, 600, 700), Zone::Bottom);
  EXPECT_EQ(resolve_drop_zone(DropHint{"u", Zone::Bottom}, "t", r, 600, 700), Zone::Center);
}

TEST(DropZone, ApplyBoardDrop) {
  Boards b;
  // A centre drop on a project shown alone changes no layout.
  EXPECT_TRUE(apply_board_drop(b, BoardKey::of("/p"), "n", "a", Zone::Center));
  EXPECT_TRUE(b.layouts.empty());
  // An edge drop there makes a two-pane board.
  EXPECT_TRUE(apply_board_drop(b, BoardKey::of("/p"), "n", "a", Zone::Right));
  EXPECT_EQ(*b.board("/p"), layout(row(leaf("a"), leaf("n")), "n"));
  // A centre drop of a pane on another of the same board swaps them.
  EXPECT_TRUE(apply_board_drop(b, BoardKey::of("/p"), "n", "a", Zone::Center));
  EXPECT_EQ(*b.board("/p"), layout(row(leaf("n"), leaf("a")), "n"));
  // The wall is made from the target and kept even at one pane.
  EXPECT_TRUE(apply_board_drop(b, BoardKey::wall(), "x", "y", Zone::Center));
  EXPECT_EQ(b.wall, std::optional(Layout::single("x")));
}

}  // namespace
}  // namespace tarv::app::panes
