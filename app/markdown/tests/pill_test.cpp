/*
 * Checks the rectangles drawn behind styled text and the merging of overlapping style ranges. The
 * pill tests use a fake caret function in place of a real text layout, so the expected pixels can
 * be worked out by hand.
 */
#include "markdown/pill.hpp"

#include <gtest/gtest.h>

#include "markdown/merge.hpp"

namespace tarv::markdown {
namespace {

// A monospace layout: 10 px per byte, wrapping after 10 bytes, lines 20 px.
std::optional<ui::Point> caret(std::size_t i) {
  // Index 25 is still valid, as the caret after the last byte.
  if (i > 25) return std::nullopt;
  return ui::Point{float(i % 10) * 10, float(i / 10) * 20};
}

TEST(Pills, GeometryOnOneAndTwoLines) {
  std::string text(25, 'a');
  // Bytes 2 to 4 span 20 to 40 px; padding of 1.5 gives x 18.5 and width 23. The height is 16 ×
  // 1.32, centred in the line of 27.84.
  Pill one{{2, 4}, ui::rgb(0), 1.5f, 3, std::nullopt};
  auto q = pill_quads(one, text, caret, 0, 100, 16, 27.84f);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].bounds.x, 18.5f);
  EXPECT_FLOAT_EQ(q[0].bounds.width, 23.f);
  EXPECT_NEAR(q[0].bounds.height, 21.12f, 1e-4);
  EXPECT_NEAR(q[0].bounds.y, 3.36f, 1e-4);

  Pill wrap{{8, 13}, ui::rgb(0), 5, 3, std::nullopt};
  auto w = pill_quads(wrap, text, caret, 0, 100, 16, 27.84f);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_FLOAT_EQ(w[0].bounds.x, 75.f);
  EXPECT_FLOAT_EQ(w[0].bounds.right(), 102.f);  // never past the edge + 2
  // Padding of 5 would reach -5, but the left side is held to 2 px outside as well.
  EXPECT_FLOAT_EQ(w[1].bounds.x, -2.f);
  EXPECT_NEAR(w[1].bounds.y, 20 + 3.36f, 1e-4);

  Pill thin{{0, 1}, ui::rgb(0), 0, 3, std::nullopt};
  auto narrow = [](std::size_t i) -> std::optional<ui::Point> {
    return ui::Point{float(i) * 1.f, 0};
  };
  auto n = pill_quads(thin, "a", narrow, 0, 100, 16, 20);
  ASSERT_EQ(n.size(), 1u);
  // One pixel of text without padding is widened to 2.
  EXPECT_FLOAT_EQ(n[0].bounds.width, 2.f);
  EXPECT_TRUE(pill_quads(Pill{{3, 3}, ui::rgb(0), 0, 0, std::nullopt}, text, caret, 0, 100, 16, 20)
                  .empty());
}

TEST(Merge, OverlapsCombineInInputOrder) {
  ui::TextStyle a, b;
  a.color = ui::rgb(0xff0000);
  a.weight = 600;
  b.color = ui::rgb(0x0000ff);
  auto m = merge({{{0, 10}, a}, {{5, 15}, b}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, (ByteRange{0, 5}));
  EXPECT_EQ(m[0].second, a);
  EXPECT_EQ(m[1].first, (ByteRange{5, 10}));
  EXPECT_EQ(m[1].second.color, b.color);
  // The later style wins on colour, while the weight it leaves unset comes from the earlier one.
  EXPECT_EQ(m[1].second.weight, 600);
  EXPECT_EQ(m[2].first, (ByteRange{10, 15}));
  EXPECT_EQ(m[2].second, b);
  EXPECT_TRUE(merge({{{3, 3}, a}}).empty());
  EXPECT_TRUE(merge({}).empty());
  auto gap = merge({{{0, 2}, a}, {{4, 6}, b}});
  ASSERT_EQ(gap.size(), 2u);
  auto runs = to_runs(gap, 8);
  // The hole from 2 to 4 becomes a run of its own; none follows the last range.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].len, 2u);
}

}  // namespace
}  // namespace tarv::markdown
