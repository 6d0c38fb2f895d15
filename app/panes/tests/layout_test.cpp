/*
 * Tests the pane tree at two levels. Node cases cover the bare tree: reading order, geometry,
 * splitting, renaming and filtering. Layout cases add the focus and the zoom flag, which have to
 * stay in step with the tree as panes are split, closed, moved or renamed. Tables compare the
 * whole layout after a call, so a refused operation that still altered something fails too.
 */
#include "panes/layout.hpp"

#include <gtest/gtest.h>

#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;
using Ids = std::vector<std::string>;

TEST(Node, ReadingOrderSpansAndRects) {
  const Node t = row(leaf("a"), col(leaf("b"), leaf("c")), 0.25f);
  EXPECT_EQ(t.collect(), (Ids{"a", "b", "c"}));
  EXPECT_TRUE(t.contains("c"));
  EXPECT_FALSE(t.contains("d"));
  // Along its own axis a split adds up its children's spans, and across it takes the larger: 1 +
  // max(1, 1) = 2 by row, max(1, 2) = 2 by column.
  EXPECT_EQ(t.span(Axis::Row), 2u);
  EXPECT_EQ(t.span(Axis::Column), 2u);
  EXPECT_EQ(row(leaf("a"), row(leaf("b"), leaf("c"))).span(Axis::Row), 3u);
  const auto r = t.rects({0, 0, 1, 1});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].second, (Rect{0, 0, 0.25f, 1}));
  EXPECT_EQ(r[1].second, (Rect{0.25f, 0, 0.75f, 0.5f}));
  EXPECT_EQ(r[2].second, (Rect{0.25f, 0.5f, 0.75f, 0.5f}));
  // Depth counts nested splits, not panes: the row and the column inside it make 2.
  EXPECT_EQ(t.depth(), 2u);
  EXPECT_EQ(t.leaf_count(), 3u);
}

TEST(Node, SplitRenameAndRetain) {
  Node t = row(leaf("a"), leaf("b"));
  // The last argument puts the new pane before its target, so c lands above b.
  EXPECT_TRUE(t.split("b", "c", Axis::Column, true));
  EXPECT_EQ(t, row(leaf("a"), col(leaf("c"), leaf("b"))));
  EXPECT_FALSE(t.split("x", "d", Axis::Row, false));
  EXPECT_TRUE(t.rename("c", "z"));
  EXPECT_FALSE(t.rename("c", "y"));
  EXPECT_EQ(t.collect(), (Ids{"a", "z", "b"}));

  // A split that lost a child becomes the survivor, keeping its own ratio.
  const Node deep = row(leaf("a"), col(leaf("b"), leaf("c"), 0.3f), 0.7f);
  EXPECT_EQ(deep.retain([](const std::string& id) { return id != "a"; }),
            std::optional<Node>(col(leaf("b"), leaf("c"), 0.3f)));
  // A node is a leaf or a split and can't be empty, so keeping no pane yields nullopt.
  EXPECT_EQ(deep.retain([](const std::string&) { return false; }), std::nullopt);
}

TEST(Node, CopiesAreDeep) {
  Node a = row(leaf("a"), leaf("b"));
  Node b = a;
  // If the copy shared its children with the original, this rename would show up in a as well.
  b.rename("a", "x");
  EXPECT_EQ(a.collect(), (Ids{"a", "b"}));
  EXPECT_EQ(b.collect(), (Ids{"x", "b"}));
}

TEST(Layout, SplitMovesFocusAndUnzooms) {
  Layout l = Layout::single("a");
  EXPECT_TRUE(l.split("a", "b", Axis::Row));
  EXPECT_EQ(l, layout(row(leaf("a"), leaf("b")), "b"));
  l.zoomed = true;
  // An id already shown only takes the focus; zoom stays.
  EXPECT_FALSE(l.split("b", "a", Axis::Column));
  EXPECT_EQ(l, layout(row(leaf("a"), leaf("b")), "a", true));
  EXPECT_FALSE(l.split("missing", "c", Axis::Row));
  // The layout was zoomed up to here; a split that adds a pane has to clear that, or the new pane
  // would stay hidden.
  EXPECT_TRUE(l.split("a", "c", Axis::Column));
  EXPECT_EQ(l, layout(row(col(leaf("a"), leaf("c")), leaf("b")), "c"));
}

TEST(Layout, Close) {
  struct Case {
    const char* name;
    Layout before;
    std::string closed;
    bool result;
    Layout after;
  };
  // A layout never becomes empty, so closing its only pane is refused. When the focused pane
  // closes, focus passes to the next one in reading order, or to the one before if it was last.
  // The split around a closed pane disappears with its ratio: in the last case 0.6 is lost and the
  // 0.3 of the surviving split remains.
  const Case cases[] = {
      {"last pane stays", Layout::single("a"), "a", false, Layout::single("a")},
      {"absent pane", layout(row(leaf("a"), leaf("b")), "a"), "x", false,
       layout(row(leaf("a"), leaf("b")), "a")},
      {"two panes leave one, unzoomed", layout(row(leaf("a"), leaf("b")), "a", true), "b", true,
       layout(leaf("a"), "a")},
      {"focused middle: the next", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "b"), "b",
       true, layout(row(leaf("a"), leaf("c")), "c")},
      {"focused last: the one before", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "c"), "c",
       true, layout(row(leaf("a"), leaf("b")), "b")},
      {"unfocused: focus stays", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "a"), "c", true,
       layout(row(leaf("a"), leaf("b")), "a")},
      {"sibling split keeps its ratio",
       layout(row(leaf("a"), col(leaf("b"), leaf("c"), 0.3f), 0.6f), "a"), "a", true,
       layout(col(leaf("b"), leaf("c"), 0.3f), "b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l = c.before;
    EXPECT_EQ(l.close(c.closed), c.result);
    EXPECT_EQ(l, c.after);
  }
}

TEST(Layout, Place) {
  struct Case {
    const char* name;
    Layout before;
    std::string dragged, target;
    Zone zone;
    bool result;
    Layout after;
  };
  // Starts zoomed, so the table also shows that a refused placement keeps the zoom and a
  // successful one clears it.
  const Layout ab = layout(row(leaf("a"), leaf("b"), 0.3f), "a", true);
  // The centre exchanges or replaces ids in place, so the ratio of 0.3 stays with the position,
  // not the pane. An edge wraps the target in a new even split, with the dragged pane first for
  // left and top. A pane that is already shown leaves its old place: moving c onto a turns row(b,
  // c) into plain b.
  const Case cases[] = {
      {"onto itself", ab, "a", "a", Zone::Left, false, ab},
      {"target absent", ab, "a", "x", Zone::Center, false, ab},
      {"centre swaps shown panes", ab, "a", "b", Zone::Center, true,
       layout(row(leaf("b"), leaf("a"), 0.3f), "a")},
      {"centre replaces with a new run", ab, "n", "b", Zone::Center, true,
       layout(row(leaf("a"), leaf("n"), 0.3f), "n")},
      {"left", ab, "n", "b", Zone::Left, true,
       layout(row(leaf("a"), row(leaf("n"), leaf("b")), 0.3f), "n")},
      {"right", ab, "n", "b", Zone::Right, true,
       layout(row(leaf("a"), row(leaf("b"), leaf("n")), 0.3f), "n")},
      {"top", ab, "n", "a", Zone::Top, true,
       layout(row(col(leaf("n"), leaf("a")), leaf("b"), 0.3f), "n")},
      {"bottom", ab, "n", "a", Zone::Bottom, true,
       layout(row(col(leaf("a"), leaf("n")), leaf("b"), 0.3f), "n")},
      {"edge moves a shown pane", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "a"), "c", "a",
       Zone::Top, true, layout(row(col(leaf("c"), leaf("a")), leaf("b")), "c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l = c.before;
    EXPECT_EQ(l.place(c.dragged, c.target, c.zone), c.result);
    EXPECT_EQ(l, c.after);
  }
}

TEST(Layout, RenameRetainAndVisible) {
  Layout l = layout(row(leaf("a"), leaf("b")), "a", true);
  EXPECT_EQ(l.visible(), (Ids{"a"}));
  // Taking an id that is already shown would leave two panes with the same name, so it is refused.
  EXPECT_FALSE(l.rename("a", "b"));
  EXPECT_FALSE(l.rename("x", "y"));
  // The old id passed in is the layout's own focus, the very string that the rename has to
  // rewrite.
  EXPECT_TRUE(l.rename(l.focus, "a2"));
  EXPECT_EQ(l, layout(row(leaf("a2"), leaf("b")), "a2", true));
  // The focused a2 is filtered out, so focus moves to the survivor and the zoom ends.
  EXPECT_TRUE(l.retain([](const std::string& id) { return id == "b"; }));
  EXPECT_EQ(l, layout(leaf("b"), "b"));
  EXPECT_EQ(l.visible(), (Ids{"b"}));
  EXPECT_FALSE(l.retain([](const std::string&) { return false; }));
  EXPECT_FALSE(l.set_focus("b"));
  EXPECT_FALSE(l.set_focus("zz"));
}

TEST(Layout, Neighbor) {
  struct Case {
    const char* name;
    Layout l;
    Direction d;
    std::optional<std::string> want;
  };
  const Node even = row(leaf("a"), col(leaf("b"), leaf("c")));
  // Candidates are compared by the edge they share with the focused pane. In the second case a
  // covers heights 0 to 0.8, b 0 to 0.3 and c 0.3 to 1, so the overlaps are 0.3 and 0.5 and c
  // wins. On a tie the earlier pane in reading order is taken.
  const Case cases[] = {
      {"equal overlaps: reading order", layout(even, "a"), Direction::Right, "b"},
      {"larger overlap wins",
       layout(row(col(leaf("a"), leaf("x"), 0.8f), col(leaf("b"), leaf("c"), 0.3f)), "a"),
       Direction::Right, "c"},
      {"nothing to the left", layout(even, "a"), Direction::Left, std::nullopt},
      {"left from c", layout(even, "c"), Direction::Left, "a"},
      {"down from b", layout(even, "b"), Direction::Down, "c"},
      {"up from c", layout(even, "c"), Direction::Up, "b"},
      {"no focused leaf", layout(even, "zz"), Direction::Right, std::nullopt},
      {"nearest first", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "a"), Direction::Right,
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.l.neighbor(c.d), c.want);
  }
}

TEST(Layout, Slot) {
  using Slot = std::optional<std::pair<std::string, Axis>>;
  // Splitting a pane in a row takes 2 * 160 + 8 = 328 px of width, in a column 2 * 96 + 8 = 200 px
  // of height. An area of 300 x 190 meets neither, so there is no slot until the minima are zero.
  // At 400 x 900 both fit and the longer side decides.
  EXPECT_EQ(Layout::single("a").slot(1000, 600, 160, 96, 8), (Slot{{"a", Axis::Row}}));
  EXPECT_EQ(Layout::single("a").slot(300, 190, 160, 96, 8), Slot{});
  EXPECT_EQ(Layout::single("a").slot(300, 190, 0, 0, 0), (Slot{{"a", Axis::Row}}));
  EXPECT_EQ(Layout::single("a").slot(400, 900, 160, 96, 8), (Slot{{"a", Axis::Column}}));
  // The largest pane wins; near-equal areas keep the earlier one.
  const Layout l = layout(row(leaf("a"), leaf("b"), 0.4f), "a");
  // b measures 600 x 600 against 400 x 600 for a; with equal sides the row is preferred.
  EXPECT_EQ(l.slot(1000, 600, 160, 96, 8), (Slot{{"b", Axis::Row}}));
  const Layout even = layout(row(leaf("a"), leaf("b")), "a");
  // Both panes are 500 x 600, taller than wide, so the first one is split into a column.
  EXPECT_EQ(even.slot(1000, 600, 160, 96, 8), (Slot{{"a", Axis::Column}}));
}

TEST(Layout, RectOf) {
  const Layout l = layout(col(leaf("a"), leaf("b"), 0.25f), "a");
  // Rectangles are fractions of the whole area: b starts a quarter of the way down and takes the
  // other three quarters.
  EXPECT_EQ(l.rect_of("b"), (Rect{0, 0.25f, 1, 0.75f}));
  EXPECT_EQ(l.rect_of("x"), std::nullopt);
}

TEST(Zone, DebugNames) {
  EXPECT_EQ(zone_name(Zone::Center), "Center");
  EXPECT_EQ(zone_name(Zone::Bottom), "Bottom");
}

}  // namespace
}  // namespace tarv::app::panes
