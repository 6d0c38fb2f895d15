// The header as a title bar: the window moves only after the pointer went
// more than 3 px from the press, a release or a move without the button
// ends it, and a double click asks for the title bar's own action.
#include "window/header_drag.hpp"

#include <gtest/gtest.h>

namespace tarv::app::window {
namespace {

TEST(HeaderDrag, TheWindowMovesOnlyPastThreePixels) {
  struct Case {
    ui::Point to;
    bool moves;
  };
  for (const auto& c : {Case{{102, 50}, false}, Case{{103, 53}, false}, Case{{97, 47}, false},
                        Case{{104, 50}, true}, Case{{100, 46}, true}, Case{{96, 50}, true}}) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
    HeaderDrag drag;
    EXPECT_EQ(drag.press({100, 50}, 1), HeaderDrag::Press::Arm);
    EXPECT_EQ(drag.move(c.to, true), c.moves);
    EXPECT_EQ(drag.armed(), !c.moves);
  }
}

TEST(HeaderDrag, SmallStepsAddUpFromThePress) {
  HeaderDrag drag;
  drag.press({10, 10}, 1);
  EXPECT_FALSE(drag.move({11, 10}, true));
  EXPECT_FALSE(drag.move({13, 10}, true));
  EXPECT_TRUE(drag.move({14, 10}, true));
  // One move per press: the platform carries the window from there.
  EXPECT_FALSE(drag.move({40, 10}, true));
}

TEST(HeaderDrag, AMoveWithoutTheButtonEndsIt) {
  HeaderDrag drag;
  drag.press({10, 10}, 1);
  EXPECT_FALSE(drag.move({30, 10}, false));
  EXPECT_FALSE(drag.armed());
  EXPECT_FALSE(drag.move({40, 10}, true));
}

TEST(HeaderDrag, AReleaseBeforeThresholdWasAClick) {
  HeaderDrag drag;
  drag.press({10, 10}, 1);
  EXPECT_FALSE(drag.move({12, 10}, true));
  drag.release();
  EXPECT_FALSE(drag.armed());
  EXPECT_FALSE(drag.move({40, 10}, true));
}

TEST(HeaderDrag, ADoubleClickIsTheTitleBarsAction) {
  HeaderDrag drag;
  drag.press({10, 10}, 1);
  EXPECT_EQ(drag.press({10, 10}, 2), HeaderDrag::Press::TitleBarAction);
  EXPECT_FALSE(drag.armed());
  EXPECT_FALSE(drag.move({30, 10}, true));
}

}  // namespace
}  // namespace tarv::app::window
