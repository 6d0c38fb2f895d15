// A notification's click arriving in a window against a scripted service:
// its run is shown in its project, so the multi-project wall is left; the
// settings page the user reads stays open while the selection moves under
// it.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/navigation.hpp"

namespace tarv::app {
namespace {

struct TwoRuns : app::testing::ScriptedDesktop {
  TwoRuns()
      : ScriptedDesktop({app::testing::session("a", "/p"), app::testing::session("b", "/q")},
                        {1100, 700}) {}
  bool ready() {
    if (!link || !serve_until([&] { return d().synced(); })) return false;
    run(commands::SelectSession{"l-a"});
    return d().selected_launch() == "l-a";
  }
  // The service hands over a notification's click on run "l-b".
  void notification_for_b() {
    link->notify("desktop.navigate",
                 json::to_value(protocol::Navigation{"n-1", {"host-a", "b", "l-b", 0}}));
  }
  bool wall_open() { return d().pane_state().boards.wall_open; }
};

TEST(NotificationSelection, ARunLocatedFromTheWallLeavesTheWall) {
  ui::testing::ensure_qt();
  TwoRuns s;
  ASSERT_TRUE(s.ready()) << s.d().status();
  s.run(commands::WallAdd{"l-a"});
  s.run(commands::WallAdd{"l-b"});
  if (!s.wall_open()) s.run(commands::ToggleWall{});
  s.t.run_until_idle();
  ASSERT_TRUE(s.wall_open());
  s.notification_for_b();
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-b"; })) << s.d().status();
  EXPECT_FALSE(s.wall_open()) << "the run is shown in its project, not among the wall's";
}

TEST(NotificationSelection, TheSettingsPageStaysOpenWhileTheSelectionMoves) {
  ui::testing::ensure_qt();
  TwoRuns s;
  ASSERT_TRUE(s.ready()) << s.d().status();
  s.run(commands::OpenSettings{});
  s.t.run_until_idle();
  ASSERT_TRUE(s.d().settings_scene().shown());
  s.notification_for_b();
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-b"; })) << s.d().status();
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().settings_scene().shown());
}

}  // namespace
}  // namespace tarv::app
