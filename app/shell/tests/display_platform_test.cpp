/*
 * Checks which Qt platform list follows from the user's own setting, the Wayland display and the
 * X11 display, given in that order; an empty result leaves Qt's choice alone.
 */
#include "shell/display_platform.hpp"

#include <gtest/gtest.h>

namespace tarv::platform {
namespace {

TEST(DisplayPlatform, WaylandWhereOfferedX11OtherwiseAndTheUsersChoiceStands) {
  using O = std::optional<std::string>;
  struct Case {
    DisplayEnvironment env;
    O want;
  };
  // An empty Wayland name counts as none: "" beside ":1" gives "xcb".
  const Case cases[] = {
      {{O{}, O{"wayland-0"}, O{":0"}}, O{"wayland;xcb"}},  // XWayland beside: the fallback
      {{O{}, O{"wayland-0"}, O{}}, O{"wayland"}},
      {{O{}, O{}, O{":0"}}, O{"xcb"}},
      {{O{}, O{""}, O{":1"}}, O{"xcb"}},
      {{O{"xcb"}, O{"wayland-0"}, O{":0"}}, O{}},  // forced by the user
      {{O{"offscreen"}, O{}, O{}}, O{}},
      {{O{}, O{}, O{}}, O{}},  // no display: Qt says so
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.wayland_display.value_or("-") + " " + c.env.display.value_or("-"));
    EXPECT_EQ(platform_choice(c.env), c.want);
  }
}

}  // namespace
}  // namespace tarv::platform
