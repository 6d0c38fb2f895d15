// Enter and leave listeners, wheel phases and pixel deltas, and hit
// testing inside text.

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

// Feeds pointer moves, wheel input and text positions to small test windows and checks what the
// listeners and text queries report. The render lambdas and listeners capture test locals by
// reference, so those locals are declared before the window and outlive it.
TEST(Pointer, EnterAndLeaveListenersFollowThePointer) {
  testing::TestApp t;
  std::vector<std::string> log;
  auto w = t.open({300, 100}, [&](Window&) {
    return div().size_full().flex_row().child(
        div()
            .id("outer")
            .w(px(200))
            .h(px(100))
            .on_mouse_enter([&](Window&) { log.push_back("enter outer"); })
            .on_mouse_leave([&](Window&) { log.push_back("leave outer"); })
            .child(div()
                       .id("inner")
                       .size(px(50))
                       .on_mouse_enter([&](Window&) { log.push_back("enter inner"); })
                       .on_mouse_leave([&](Window&) { log.push_back("leave inner"); })));
  });
  // The outer box spans x 0 to 200 and the inner one 0 to 50 in its corner, so the four points are
  // outer only, both, outer only, neither.
  w.mouse_move({150, 80});
  w.mouse_move({20, 20});
  w.mouse_move({160, 20});
  w.mouse_move({250, 20});
  // Moving onto the inner box logs no leave for the outer one: a pointer over a child is still
  // inside the parent.
  EXPECT_EQ(log,
            (std::vector<std::string>{"enter outer", "enter inner", "leave inner", "leave outer"}));
}

TEST(Pointer, WheelEventsCarryPhaseAndPixels) {
  testing::TestApp t;
  std::vector<ScrollWheelEvent> seen;
  auto w = t.open({300, 100}, [&](Window&) {
    return div().id("area").size_full().on_scroll_wheel(
        [&](const ScrollWheelEvent& e, Window&) { seen.push_back(e); });
  });
  w.scroll_phase({10, 10}, {0, 0}, ScrollPhase::Began);
  w.scroll_phase({10, 10}, {0, -12}, ScrollPhase::Changed);
  w.scroll_phase({10, 10}, {0, 0}, ScrollPhase::Ended);
  w.scroll_phase({10, 10}, {0, -4}, ScrollPhase::Momentum);
  w.scroll({10, 10}, {0, -1}, false);  // one notch of a mouse wheel
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].phase, ScrollPhase::Began);
  EXPECT_EQ(seen[1].phase, ScrollPhase::Changed);
  EXPECT_EQ(seen[1].pixel_delta.y, -12);
  EXPECT_TRUE(seen[1].precise);
  EXPECT_EQ(seen[2].phase, ScrollPhase::Ended);
  EXPECT_EQ(seen[3].phase, ScrollPhase::Momentum);
  EXPECT_EQ(seen[4].phase, ScrollPhase::None);
  EXPECT_FALSE(seen[4].precise);
  EXPECT_LT(seen[4].pixel_delta.y, 0);  // lines, in pixels
}

TEST(Pointer, TextHitTestingFindsOffsetsAndRangeBoxes) {
  testing::TestApp t;
  // The first character takes 3 bytes in UTF-8 and the space 1, so the word starts at 4; its 6
  // letters end before 10.
  std::string body = "见 README 和 docs";  // "README" is bytes 4..10
  auto w = t.open({400, 100}, [&](Window&) {
    return div().size_full().p(px(10)).child(
        div().id("para").w(px(300)).child(styled_text(body, {})));
  });
  auto boxes = w.window().text_range_bounds("para", 4, 10);
  ASSERT_EQ(boxes.size(), 1u);
  Bounds link = boxes[0];
  EXPECT_GT(link.x, 10);
  EXPECT_GT(link.width, 20);
  auto hit = w.window().text_index_at("para", link.center());
  ASSERT_TRUE(hit);
  EXPECT_GE(*hit, 4u);
  EXPECT_LT(*hit, 10u);
  // One pixel inside the left edge of the box gives the word's first byte.
  EXPECT_EQ(w.window().text_index_at("para", {link.x + 1, link.center().y}), 4u);
  EXPECT_FALSE(w.window().text_index_at("para", {390, link.center().y}));  // past the line

  // A wrapped range: one box per line.
  std::string lines = "第一行文字\n第二行文字";
  auto w2 = t.open({400, 100}, [&](Window&) {
    return div().size_full().child(div().id("two").child(text(lines)));
  });
  // Each line is 5 characters of 3 bytes, so the string has 31 bytes with the newline. The range 3
  // to 28 leaves out the first and the last character and crosses the line break.
  auto two = w2.window().text_range_bounds("two", 3, lines.size() - 3);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_LT(two[0].y, two[1].y);
}

}  // namespace
}  // namespace tarv::ui
