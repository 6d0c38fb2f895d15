// Flex layout of trees against boxes computed by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "tarv/ui/layout.hpp"

namespace tarv::ui {
namespace {

// Keeps styles alive for the tree, which holds pointers to them.
struct TreeBuilder {
  std::deque<Style> styles;
  LayoutTree tree;
  std::int32_t add(std::int32_t parent, Style s) {
    styles.push_back(std::move(s));
    return tree.add(&styles.back(), parent);
  }
  Bounds at(std::int32_t i) const { return tree.node(i).bounds; }
};

Style row() { return {}; }
Style col() {
  Style s;
  s.direction = FlexDirection::Column;
  return s;
}
Style sized(Style s, float w, float h) {
  s.width = px(w);
  s.height = px(h);
  return s;
}

TEST(Layout, NestedRowAndColumnMatchHandComputedBoxes) {
  TreeBuilder b;
  Style root = col();
  root.padding = {px(10), px(10), px(10), px(10)};
  root.row_gap = px(8);
  auto r = b.add(-1, root);
  // Header: fixed 40 high, full width.
  Style header = row();
  header.height = px(40);
  header.column_gap = rems(0.5f);  // 8 px at 16 px per rem
  header.align_items = Align::Center;
  auto h = b.add(r, header);
  auto icon = b.add(h, sized(row(), 20, 20));
  Style title = row();
  title.grow = 1;
  title.height = px(24);
  auto t = b.add(h, title);
  auto btn = b.add(h, sized(row(), 60, 30));
  // Body: takes the rest; a sidebar of 25% and content growing.
  Style body = row();
  body.grow = 1;
  body.min_height = px(0);
  auto bd = b.add(r, body);
  Style side = row();
  side.width = percent(25);
  auto sd = b.add(bd, side);
  Style content = col();
  content.grow = 1;
  content.padding = {px(4), px(4), px(4), px(4)};
  content.margin.left = px(6);
  auto ct = b.add(bd, content);
  Style line = row();
  line.height = px(18);
  auto l1 = b.add(ct, line);

  b.tree.compute({400, 300}, 16);
  EXPECT_EQ(b.at(r), (Bounds{0, 0, 400, 300}));
  EXPECT_EQ(b.at(h), (Bounds{10, 10, 380, 40}));
  EXPECT_EQ(b.at(icon), (Bounds{10, 20, 20, 20}));
  // 380 - 20 - 60 - 2 gaps of 8 = 284 for the title.
  EXPECT_EQ(b.at(t), (Bounds{38, 18, 284, 24}));
  EXPECT_EQ(b.at(btn), (Bounds{330, 15, 60, 30}));
  // Body: 300 - 20 padding - 40 header - 8 gap = 232.
  EXPECT_EQ(b.at(bd), (Bounds{10, 58, 380, 232}));
  EXPECT_EQ(b.at(sd), (Bounds{10, 58, 95, 232}));
  EXPECT_EQ(b.at(ct), (Bounds{111, 58, 279, 232}));
  EXPECT_EQ(b.at(l1), (Bounds{115, 62, 271, 18}));
}

struct JustifyCase {
  Justify justify;
  float x0, x1;
};

TEST(Layout, JustifyPlacesItemsAlongTheMainAxis) {
  const JustifyCase cases[] = {
      {Justify::Start, 0, 30},
      {Justify::Center, 35, 65},
      {Justify::End, 70, 100},
      {Justify::SpaceBetween, 0, 100},
  };
  for (const auto& c : cases) {
    TreeBuilder b;
    Style root = row();
    root.justify = c.justify;
    auto r = b.add(-1, root);
    auto a = b.add(r, sized(row(), 30, 10));
    auto z = b.add(r, sized(row(), 30, 10));
    b.tree.compute({130, 10}, 16);
    EXPECT_EQ(b.at(a).x, c.x0) << int(c.justify);
    EXPECT_EQ(b.at(z).x, c.x1) << int(c.justify);
  }
}

TEST(Layout, GrowShrinkRespectMinAndMax) {
  TreeBuilder b;
  auto r = b.add(-1, row());
  Style a = row();
  a.grow = 1;
  a.max_width = px(50);
  Style z = row();
  z.grow = 1;
  auto ia = b.add(r, a);
  auto iz = b.add(r, z);
  b.tree.compute({200, 10}, 16);
  EXPECT_EQ(b.at(ia).width, 50);
  EXPECT_EQ(b.at(iz).width, 150);

  // Shrinking: items with basis 100 in a 120 box, one with a 80 minimum.
  TreeBuilder s;
  auto sr = s.add(-1, row());
  Style p = row();
  p.basis = px(100);
  p.min_width = px(80);
  Style q = row();
  q.basis = px(100);
  q.min_width = px(0);
  auto ip = s.add(sr, p);
  auto iq = s.add(sr, q);
  s.tree.compute({120, 10}, 16);
  EXPECT_EQ(s.at(ip).width, 80);
  EXPECT_EQ(s.at(iq).width, 40);
}

TEST(Layout, AutoMarginsAndAlignSelf) {
  TreeBuilder b;
  Style root = row();
  root.align_items = Align::Start;
  auto r = b.add(-1, root);
  auto a = b.add(r, sized(row(), 20, 20));
  Style right = sized(row(), 20, 20);
  right.auto_margin[3] = true;
  right.align_self = Align::End;
  auto z = b.add(r, right);
  b.tree.compute({100, 50}, 16);
  EXPECT_EQ(b.at(a), (Bounds{0, 0, 20, 20}));
  EXPECT_EQ(b.at(z), (Bounds{80, 30, 20, 20}));
}

TEST(Layout, BaselineAlignmentMeetsTheLowestFirstBaseline) {
  TreeBuilder b;
  Style root = row();
  root.align_items = Align::Baseline;
  auto r = b.add(-1, root);
  // A leaf with its baseline 15 below its top, after a 5 px top margin.
  Style a_style;
  a_style.margin.top = px(5);
  auto a = b.add(r, a_style);
  b.tree.node(a).measure = [](float) { return Size{50, 20}; };
  b.tree.node(a).first_baseline = [] { return 15.f; };
  // A taller leaf with its baseline at 30.
  auto tall = b.add(r, row());
  b.tree.node(tall).measure = [](float) { return Size{30, 40}; };
  b.tree.node(tall).first_baseline = [] { return 30.f; };
  // A box whose first text sits under 8 px of padding.
  Style padded = row();
  padded.padding.top = px(8);
  auto box = b.add(r, padded);
  auto inner = b.add(box, row());
  b.tree.node(inner).measure = [](float) { return Size{10, 12}; };
  b.tree.node(inner).first_baseline = [] { return 10.f; };
  // No text at all: its bottom edge is its baseline.
  auto plain = b.add(r, sized(row(), 10, 10));
  // Aligned to the start on its own.
  Style start = sized(row(), 10, 10);
  start.align_self = Align::Start;
  auto own = b.add(r, start);
  b.tree.compute({300, 100}, 16);
  EXPECT_EQ(b.at(a), (Bounds{0, 15, 50, 20}));
  EXPECT_EQ(b.at(tall), (Bounds{50, 0, 30, 40}));
  EXPECT_EQ(b.at(box), (Bounds{80, 12, 10, 20}));
  EXPECT_EQ(b.at(inner), (Bounds{80, 20, 10, 12}));
  EXPECT_EQ(b.at(plain), (Bounds{90, 20, 10, 10}));
  EXPECT_EQ(b.at(own), (Bounds{100, 0, 10, 10}));
}

TEST(Layout, WrapBreaksLinesWithRowAndColumnGaps) {
  TreeBuilder b;
  Style root = row();
  root.wrap = FlexWrap::Wrap;
  root.column_gap = px(5);
  root.row_gap = px(7);
  root.align_items = Align::Start;
  auto r = b.add(-1, root);
  std::vector<std::int32_t> items;
  for (int i = 0; i < 5; ++i) items.push_back(b.add(r, sized(row(), 30, 10)));
  b.tree.compute({100, 100}, 16);  // three fit per line: 30+5+30+5+30 = 100
  EXPECT_EQ(b.at(items[2]), (Bounds{70, 0, 30, 10}));
  EXPECT_EQ(b.at(items[3]), (Bounds{0, 17, 30, 10}));
  EXPECT_EQ(b.at(items[4]), (Bounds{35, 17, 30, 10}));
}

TEST(Layout, AbsoluteInsetsMayBeNegativeAndUseThePaddingBox) {
  TreeBuilder b;
  Style root = row();
  root.padding = {px(10), px(10), px(10), px(10)};
  root.border_widths = {2, 2, 2, 2};
  auto r = b.add(-1, root);
  Style badge = sized(row(), 16, 16);
  badge.position = Position::Absolute;
  badge.inset.top = px(-4);
  badge.inset.right = px(-4);
  badge.inset_set[0] = badge.inset_set[1] = true;
  auto bd = b.add(r, badge);
  Style fill = row();
  fill.position = Position::Absolute;
  fill.inset = {px(0), px(0), px(0), px(0)};
  for (bool& s : fill.inset_set) s = true;
  auto f = b.add(r, fill);
  b.tree.compute({200, 100}, 16);
  EXPECT_EQ(b.at(bd), (Bounds{186, -2, 16, 16}));
  EXPECT_EQ(b.at(f), (Bounds{2, 2, 196, 96}));
}

TEST(Layout, ScrollOffsetIsClampedToTheContent) {
  struct Case {
    float wanted, clamped;
  };
  const Case cases[] = {{0, 0}, {-50, -50}, {-1000, -200}, {30, 0}};
  for (const auto& c : cases) {
    TreeBuilder b;
    Style root = col();
    root.overflow_y = Overflow::Scroll;
    root.overflow_x = Overflow::Clip;
    auto r = b.add(-1, root);
    std::vector<std::int32_t> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(b.add(r, sized(row(), 50, 30)));
    b.tree.node(r).scroll_offset = {0, c.wanted};
    b.tree.compute({100, 100}, 16);
    EXPECT_EQ(b.tree.node(r).max_scroll.height, 200);
    EXPECT_EQ(b.tree.node(r).scroll_offset.y, c.clamped) << c.wanted;
    EXPECT_EQ(b.at(rows[0]).y, c.clamped);
    EXPECT_EQ(b.at(rows[9]).y, 270 + c.clamped);
    // Rows in a scrolling column keep their height instead of shrinking.
    EXPECT_EQ(b.at(rows[5]).height, 30);
  }
}

TEST(Layout, MeasuredLeavesWrapToTheirContainer) {
  TreeBuilder b;
  Style root = col();
  root.align_items = Align::Start;
  auto outer = b.add(-1, root);
  Style box = col();
  box.width = px(100);
  box.align_items = Align::Start;
  auto r = b.add(outer, box);
  auto leaf = b.add(r, row());
  // 300 px of text in lines of 20 px: wraps to three lines at 100.
  b.tree.node(leaf).measure = [](float max_w) {
    float w = std::min(300.f, max_w);
    float lines = std::ceil(300.f / w);
    return Size{w, lines * 20};
  };
  b.tree.compute({400, 400}, 16);
  EXPECT_EQ(b.at(leaf), (Bounds{0, 0, 100, 60}));
}

// A column sizing a row of wrapping text beside a fixed control: the row is
// as tall as the text wrapped at the width the text gets, not the whole row.
TEST(Layout, RowInColumnIsAsTallAsItsTextWrappedAtItsFlexedWidth) {
  struct Case {
    float control;
    float height;
  } cases[] = {{0, 20}, {100, 40}, {200, 60}};
  for (const Case& c : cases) {
    TreeBuilder b;
    auto outer = b.add(-1, col());
    Style line = row();
    line.align_items = Align::Center;
    auto r = b.add(outer, line);
    Style text = col();
    text.grow = 1;
    text.basis = px(0);
    text.min_width = px(0);
    auto t = b.add(r, text);
    auto leaf = b.add(t, row());
    b.tree.node(leaf).measure = [](float max_w) {
      float w = std::min(300.f, max_w);
      float lines = std::ceil(300.f / w);
      return Size{w, lines * 20};
    };
    Style control = sized(row(), c.control, 10);
    control.shrink = 0;
    b.add(r, control);
    b.tree.compute({300, 400}, 16);
    EXPECT_EQ(b.at(r).height, c.height) << c.control;
    EXPECT_EQ(b.at(leaf).height, c.height) << c.control;
  }
}

TEST(Layout, AutomaticMinimumKeepsContentUnlessMinIsZero) {
  for (bool zero : {false, true}) {
    TreeBuilder b;
    auto r = b.add(-1, row());
    Style item = row();
    item.grow = 1;
    item.basis = px(0);
    if (zero) item.min_width = px(0);
    auto it = b.add(r, item);
    b.add(it, sized(row(), 150, 10));
    Style other = row();
    other.grow = 1;
    other.basis = px(0);
    b.add(r, other);
    b.tree.compute({200, 10}, 16);
    EXPECT_EQ(b.at(it).width, zero ? 100 : 150) << zero;
  }
}

TEST(Layout, PercentRemAndWindowUnits) {
  TreeBuilder b;
  Style root = col();
  root.align_items = Align::Start;
  auto r = b.add(-1, root);
  Style a = row();
  a.width = percent(50);
  a.height = rems(2);
  Style z = row();
  z.width = vw(10);
  z.height = vh(10);
  auto ia = b.add(r, a);
  auto iz = b.add(r, z);
  b.tree.compute({300, 200}, 20);
  EXPECT_EQ(b.at(ia), (Bounds{0, 0, 150, 40}));
  EXPECT_EQ(b.at(iz), (Bounds{0, 40, 30, 20}));
}

}  // namespace
}  // namespace tarv::ui
