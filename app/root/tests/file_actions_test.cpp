// Opening a project file against a scripted service: an empty wall has no
// files panel of its own, so the window leaves it for the project's.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app {
namespace {

TEST(FileActions, AProjectFileOpenedOverAnEmptyWallLeavesIt) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s({});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    protocol::Workspace w;
    w.id = w.path = w.title = "/p";
    snap.workspaces = {w};
    return json::to_value(snap);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::ToggleWall{});
  ASSERT_TRUE(s.d().pane_state().boards.wall_open);
  ASSERT_FALSE(s.d().pane_state().boards.wall);
  s.run(commands::OpenProjectFile{"notes.md", 3});
  EXPECT_FALSE(s.d().pane_state().boards.wall_open);
  EXPECT_EQ(s.d().right_panel().read().current(), panes::RightPanel::Files);
}

}  // namespace
}  // namespace tarv::app
