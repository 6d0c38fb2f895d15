/*
 * Checks the height of the project area in the stacked layout and the texts of the search well and
 * layout button.
 */
#include <gtest/gtest.h>

#include "sidebar/sidebar_view.hpp"

namespace tarv::app::sidebar {
namespace {

TEST(SidebarFrameSizes, StackedProjectsHeight) {
  // The cases fit max(116, min(wanted, window - 238)). At 700 the most is 462; at 353 only 115
  // would be left, so the minimum of 116 wins.
  struct Case {
    float wanted, window, height;
  } cases[] = {
      {240, 700, 240},  // room enough
      {50, 700, 116},   // never below 116
      {600, 700, 462},  // the session area keeps 238 px
      {240, 353, 116},  // a short window: 116 whatever was stored
  };
  for (const auto& c : cases)
    EXPECT_EQ(stacked_projects_height(c.wanted, c.window), c.height) << c.wanted << " " << c.window;
}

TEST(SidebarFrameTexts, SearchWellAndLayoutButton) {
  EXPECT_EQ(search_well_text(true), "搜索会话和项目");
  EXPECT_EQ(search_well_text(false), "搜索会话、项目和命令");
  // Mode 1 with side false is a wish for two columns that the window is too narrow to grant.
  struct Case {
    std::uint8_t mode;
    bool side;
    const char* tip;
  } cases[] = {
      {0, true, "T · 当前：自动（右键选模式）"},
      {1, true, "T · 当前：左右双栏（右键选模式）"},
      {1, false, "T · 窗口偏窄暂按上下双区（右键选模式）"},
      {2, false, "T · 当前：上下双区（右键选模式）"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_tooltip("T", c.mode, c.side), c.tip);
}

}  // namespace
}  // namespace tarv::app::sidebar
