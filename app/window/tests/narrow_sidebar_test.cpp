#include "window/narrow_sidebar.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;

class NarrowSidebarView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

// The overlay starts beside the tool rail; a press on the scrim closes it,
// except during a drag, when the scrim lets the pointer through.
TEST_F(NarrowSidebarView, TheScrimClosesTheOverlayOutsideADrag) {
  for (const bool dragging : {false, true}) {
    SCOPED_TRACE(dragging);
    int closed = 0;
    bool below = false;
    auto w = app.open({800, 400}, [&](ui::Window&) {
      return ui::div()
          .size_full()
          .relative()
          .child(ui::div().id("beneath").size_full().on_mouse_down(
              ui::MouseButton::Left, [&](const ui::MouseDownEvent&, ui::Window&) { below = true; }))
          .child(
              sidebar_overlay(ui::div().w(ui::px(240)).h_full(), 1, dragging, [&] { ++closed; }));
    });
    const auto panel = w.get("narrow-sidebar");
    EXPECT_FLOAT_EQ(panel.bounds.x, 52);
    EXPECT_FLOAT_EQ(panel.bounds.width, 240 + 1);  // the sidebar and the panel's right border
    const auto scrim = w.get("narrow-scrim");
    EXPECT_FLOAT_EQ(scrim.bounds.x, panel.bounds.right());
    EXPECT_FLOAT_EQ(scrim.bounds.right(), 800);
    w.click("narrow-scrim");
    EXPECT_EQ(closed, dragging ? 0 : 1);
    EXPECT_EQ(below, dragging);
  }
}

}  // namespace
}  // namespace tarv::app::window
