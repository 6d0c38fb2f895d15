/*
 * Drags an element through a test window and checks that the ghost appears with the session's
 * title, non-ASCII text included.
 */
#include "panes/drag_ghost.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::panes {
namespace {

namespace ut = tarv::ui::testing;

TEST(DragGhost, FollowsThePointerWithTheTitle) {
  ut::TestApp t;
  const GhostColors colors{ui::rgb(0x202329), ui::rgba(0xffffff1c), ui::rgb(0xe8eaed)};
  auto w = t.open({400, 200}, [&](ui::Window&) {
    return ui::div().size_full().child(
        ui::div()
            .id("bar")
            .w(ui::px(200))
            .h(ui::px(30))
            .on_drag<DraggedSession>(
                DraggedSession{"l1", std::make_shared<const std::string>("Claude 会话")},
                [colors](const DraggedSession& d, ui::Window&) { return drag_ghost(d, colors); }));
  });
  // Moving with the button held is what starts the drag. The ghost has to be looked up before the
  // release, which ends it.
  w.mouse_down({20, 15});
  w.mouse_move({120, 100}, ui::MouseButton::Left);
  const auto ghost = w.find("drag-ghost");
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->text, "Claude 会话");
  w.mouse_up({120, 100});
}

}  // namespace
}  // namespace tarv::app::panes
