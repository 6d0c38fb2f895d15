// Pure measures of the preview: paddings, gaps, code widths, the sideways
// scrollbar and the axis lock of wheel gestures.

#include <gtest/gtest.h>

#include <cmath>

#include "markdown/preview.hpp"

namespace tarv::markdown {
namespace {

// 819.9 and 479 pin the near side of each step, where a swapped comparison would show. For the
// gap, 16 × 0.72 is 11.52, whereas the same product for 12 is only 8.64, below the expected 10.
TEST(Geometry, SidePaddingAndBlockGap) {
  struct Case {
    float width, padding;
  } cases[] = {{820, 36}, {819.9f, 26}, {480, 26}, {479, 18}};
  for (auto c : cases) EXPECT_EQ(side_padding_for(c.width), c.padding) << c.width;
  EXPECT_EQ(block_gap_for(12), 10.f);
  EXPECT_NEAR(block_gap_for(16), 11.52f, 1e-4);
}

TEST(Geometry, HeadingMetrics) {
  auto h1 = heading_metrics(1, 14, false, 3, false);
  EXPECT_EQ(h1.size, 23);
  EXPECT_NEAR(h1.top, 1.45f * 23 - 0.72f * 14, 1e-4);  // 23.27
  EXPECT_NEAR(h1.bottom, 8.28f, 1e-4);
  EXPECT_EQ(heading_metrics(1, 14, true, 0, false).top, 0);
  EXPECT_EQ(heading_metrics(1, 14, false, 3, true).top, 0);
  EXPECT_NEAR(heading_metrics(1, 14, false, 1, false).top, 5.75f, 1e-4);
  // 33.35 - 15.4 is 17.95, so the lower limit of 4 doesn't take effect here.
  EXPECT_NEAR(heading_metrics(1, 14, false, 2, false).top, std::max(1.45f * 23 - 1.1f * 14, 4.f),
              1e-4);
  EXPECT_EQ(heading_metrics(6, 14, false, 3, false).size, 13);  // 12.6 rounded
  EXPECT_EQ(heading_metrics(9, 14, false, 3, false).size, 13);  // any other level: the last row
}

// The widest line decides, not the sum: 40 letters at 8.4 make 336, and the tab adds 33.6, as much
// as four letters. In the mixed string the Chinese character takes the wide 16 and the letter 8.
TEST(Geometry, CodeWidthEstimate) {
  std::string line(40, 'x');
  line += "\t";
  float w = estimate_code_width("short\n" + line, 8.4f, 16.8f);
  EXPECT_NEAR(w, 369.6f, 1e-3);
  EXPECT_EQ(std::ceil(w + 24), 394.f);
  EXPECT_NEAR(estimate_code_width("中a", 8, 16), 24, 1e-4);
  EXPECT_EQ(estimate_code_width("", 8, 16), 0);
}

TEST(Geometry, ScrollThumb) {
  auto t = scroll_thumb(400, 400, 400, -200);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->track, 384);
  EXPECT_EQ(t->length, 192);
  // Halfway along, the thumb has covered half of the free 384 - 192, which is 96, after an inset
  // of 8.
  EXPECT_EQ(t->x, 8 + 96);
  EXPECT_FALSE(scroll_thumb(1, 400, 400, 0));
  auto narrow = scroll_thumb(1000, 30, 30, 0);
  ASSERT_TRUE(narrow);
  EXPECT_LE(narrow->length, narrow->track);  // never longer than its track
}

TEST(Geometry, WheelAxisLock) {
  using P = WheelInput::Phase;
  using L = AxisLock;
  // Each row gives an input and the old lock, then the expected movement, new lock and whether the
  // event is used up. Under a horizontal lock a vertical move scrolls nothing yet is still
  // consumed, so it can't leak to the page. Ending a gesture clears the lock, and inputs without a
  // phase never leave one behind.
  struct Case {
    WheelInput in;
    L old;
    float d;
    L lock;
    bool consume;
  } cases[] = {
      {{3, 1, false, false, P::Started}, L::Undecided, 3, L::Horizontal, true},
      {{1, 3, false, false, P::Started}, L::Undecided, 0, L::Vertical, false},
      {{0, 5, false, false, P::Moved}, L::Horizontal, 0, L::Horizontal, true},
      {{4, 0, false, false, P::Moved}, L::Vertical, 0, L::Vertical, false},
      {{0, 0, false, false, P::Ended}, L::Horizontal, 0, L::Undecided, true},
      {{0, 3, true, true, P::None}, L::Undecided, 3, L::Undecided, true},
      {{0, 3, true, false, P::None}, L::Horizontal, 0, L::Undecided, false},
      {{2, 1, true, false, P::None}, L::Undecided, 2, L::Undecided, true},
  };
  for (const auto& c : cases) {
    auto d = decide_wheel(c.in, c.old);
    EXPECT_EQ(d.d, c.d) << c.in.dx << "," << c.in.dy;
    EXPECT_EQ(d.lock, c.lock) << c.in.dx << "," << c.in.dy;
    EXPECT_EQ(d.consume, c.consume) << c.in.dx << "," << c.in.dy;
  }
}

}  // namespace
}  // namespace tarv::markdown
