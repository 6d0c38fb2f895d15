/*
 * Fixes the width at which placement switches the flag it follows: from 820 up `visible` alone
 * decides, below it `overlay_open` alone does.
 */
#include "sidebar/placement.hpp"

#include <gtest/gtest.h>

namespace tarv::app::sidebar {
namespace {

TEST(SidebarPlacement, ByWidth) {
  struct Case {
    float width;
    bool visible, overlay_open;
    Placement placement;
  };
  // The pairs at 820 and 819 differ by one unit, so a shifted or exclusive limit fails here.
  const Case cases[] = {
      {820, true, false, {true, false}},   {820, false, false, {false, false}},
      {820, true, true, {true, false}},    {819, true, false, {false, false}},
      {819, true, true, {false, true}},    {819, false, true, {false, true}},
      {400, false, false, {false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_sidebar(c.width, c.visible, c.overlay_open), c.placement)
        << c.width << " " << c.visible << " " << c.overlay_open;
}

}  // namespace
}  // namespace tarv::app::sidebar
