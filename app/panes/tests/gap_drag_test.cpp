/*
 * Follows a split drag from its start to the ratio it writes. begin_split_drag turns a layout, a
 * path and a pixel area into a SplitDrag, drag_ratio maps a pointer position to a ratio, and
 * drag_split applies that to the boards. A path lists steps from the root, true for the second
 * child and false for the first; an empty path is the root itself.
 */
#include "panes/gap_drag.hpp"

#include <gtest/gtest.h>

#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;

TEST(GapDrag, BeginMeasuresTheSplitAndItsMinima) {
  // row(A, column(B, row(C, D))) in a 1000 x 600 area at (100, 50).
  const Layout l = layout(row(leaf("a"), col(leaf("b"), row(leaf("c"), leaf("d"))), 0.4f), "a");
  auto root = begin_split_drag(l, BoardKey::of("/p"), {}, 100, 50, 1000, 600);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->axis, Axis::Row);
  EXPECT_FLOAT_EQ(root->start, 100);
  EXPECT_FLOAT_EQ(root->length, 1000);
  EXPECT_FLOAT_EQ(root->min_first, 160);
  // The second side is as wide as its widest row, C beside D: two panes of 160 and a gap of 8, so
  // 328.
  EXPECT_FLOAT_EQ(root->min_second, 2 * 160 + 8);

  auto inner = begin_split_drag(l, BoardKey::wall(), {true}, 100, 50, 1000, 600);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->axis, Axis::Column);
  EXPECT_FLOAT_EQ(inner->start, 50);
  EXPECT_FLOAT_EQ(inner->length, 600);
  EXPECT_FLOAT_EQ(inner->min_first, 96);
  // C and D stand side by side, so together they need the height of one pane only.
  EXPECT_FLOAT_EQ(inner->min_second, 96);

  auto deepest = begin_split_drag(l, BoardKey::wall(), {true, true}, 100, 50, 1000, 600);
  ASSERT_TRUE(deepest);
  // A takes 0.4 of the 1000 px width, so the column and the split inside it start 400 px further
  // right and have 600 px left.
  EXPECT_FLOAT_EQ(deepest->start, 100 + 400);
  EXPECT_FLOAT_EQ(deepest->length, 600);

  // The path ends at the leaf A, which has no gap to drag; the next one tries to step below that
  // leaf.
  EXPECT_FALSE(begin_split_drag(l, BoardKey::wall(), {false}, 0, 0, 1000, 600));
  EXPECT_FALSE(begin_split_drag(l, BoardKey::wall(), {false, true}, 0, 0, 1000, 600));
}

TEST(GapDrag, RatioIsClamped) {
  // Over 1000 usable px the bounds are 160 / 1000 = 0.16 and 1 - 328 / 1000 = 0.672.
  SplitDrag d;
  d.start = 0;
  d.length = 1008;  // usable 1000
  d.min_first = 160;
  d.min_second = 328;
  struct Case {
    float pointer;
    float ratio;
  };
  const Case cases[] = {
      {504, 0.5f},     // the middle
      {0, 0.16f},      // held at the first side's minimum
      {5000, 0.672f},  // held at the second side's minimum
      {-5000, 0.16f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    EXPECT_FLOAT_EQ(drag_ratio(d, c.pointer), c.ratio);
  }
  // Minima that do not both fit: the pointer alone, within 0.05-0.95.
  d.length = 300;
  EXPECT_FLOAT_EQ(drag_ratio(d, 100000), 0.95f);
  EXPECT_FLOAT_EQ(drag_ratio(d, -100000), 0.05f);
  d.min_first = d.min_second = 0;
  d.length = 1008;
  EXPECT_FLOAT_EQ(drag_ratio(d, 1e9f), 0.95f);
}

TEST(GapDrag, DragAndEqualizeFindTheSplitAgain) {
  Boards b;
  b.layouts.set("/p", layout(row(leaf("a"), row(leaf("b"), leaf("c")), 0.7f), "a"));
  // Equalizing weighs sides by the panes along the axis: one on the left and two on the right give
  // 1/3, not 1/2.
  EXPECT_TRUE(equalize_split(b, BoardKey::of("/p"), {}));
  EXPECT_FLOAT_EQ(b.board("/p")->root.as_split()->ratio, 1.0f / 3);
  EXPECT_FALSE(equalize_split(b, BoardKey::of("/p"), {false}));
  EXPECT_FALSE(equalize_split(b, BoardKey::wall(), {}));

  auto d = begin_split_drag(*b.board("/p"), BoardKey::of("/p"), {true}, 0, 0, 1200, 800);
  ASSERT_TRUE(d);
  EXPECT_TRUE(drag_split(b, *d, 1e6f));
  const Split* inner = b.board("/p")->root.as_split()->second->as_split();
  EXPECT_LE(inner->ratio, 0.95f);
  // The split went away meanwhile: nothing changes.
  b.board("/p")->close("c");
  // With c closed the tree is row(a, b), so the drag's path {true} now ends at leaf b.
  EXPECT_FALSE(drag_split(b, *d, 0));
}

}  // namespace
}  // namespace tarv::app::panes
