// The count pills as drawn: 2 px outside their button's top-right corner,
// 15 px high, in the attention or the muted colour behind the window
// background's colour, "9+" from ten on.
#include "sidebar/badges.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::sidebar {
namespace {

namespace ut = ui::testing;

// Draws one pill per window inside a 36 px button and measures it against that button's bounds,
// for each scheme and case.
TEST(SidebarBadges, PlacedOutsideTheCornerInTheirColours) {
  for (const auto scheme : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(scheme);
    const auto& c = theme::palette(scheme);
    // 9 and 10 stand on either side of the change to "9+", and 250 shows that a larger count grows
    // no longer.
    struct Case {
      const char* id;
      bool loud;
      unsigned n;
      const char* text;
      std::uint32_t fill;
    } cases[] = {
        {"loud-9", true, 9, "9", c.warning},
        {"loud-10", true, 10, "9+", c.warning},
        {"quiet-250", false, 250, "9+", c.text_secondary},
        {"quiet-3", false, 3, "3", c.text_secondary},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.id);
      ut::TestApp t;
      auto w = t.open({120, 120}, [&](ui::Window&) {
        auto badge = k.loud ? count_badge(k.id, k.n, c) : quiet_badge(k.id, k.n, c);
        // The padding leaves room for the overhang: the button spans 40 to 76, so the pill should
        // end at 78 and start at 38 from the top.
        return ui::div()
            .size_full()
            .p(ui::px(40))
            .child(ui::div().id("button").relative().size(ui::px(36)).child(std::move(badge)));
      });
      const auto button = w.get("button").bounds;
      const auto badge = w.get(k.id);
      EXPECT_EQ(badge.text, k.text);
      EXPECT_EQ(badge.bounds.y, button.y - 2);
      // The right edge is compared because the width may vary with the text.
      EXPECT_EQ(badge.bounds.x + badge.bounds.width, button.x + button.width + 2);
      EXPECT_EQ(badge.bounds.height, 15);
      EXPECT_GE(badge.bounds.width, 15);
      EXPECT_EQ(badge.background, ui::rgb(k.fill));
      w.window().remove();
    }
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
