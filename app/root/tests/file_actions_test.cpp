// Opening a project file against a scripted service: an empty wall has no
// files panel of its own, so the window leaves it for the project's. The
// files view of the moment belongs to the current folder, also while the
// selected session lives in another.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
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

TEST(FileActions, TheFileContextIsTheCurrentFolders) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s({});
  ASSERT_TRUE(s.link);
  s.answers["session.watch"] = [](const json::Value&) {
    protocol::Snapshot snap;
    snap.revision = 1;
    snap.sessions = {app::testing::session("a", "/p")};
    for (const char* path : {"/p", "/q"}) {
      protocol::Workspace w;
      w.id = w.path = w.title = path;
      snap.workspaces.push_back(w);
    }
    return json::to_value(snap);
  };
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::SelectSession{"l-a"});
  ASSERT_EQ(s.d().selected_launch(), "l-a");
  EXPECT_EQ(files::FileActions::context(Desktop::file_host(), s.d()).folder, "/p");
  EXPECT_EQ(files::FileActions::context(Desktop::file_host(), s.d()).key, std::string("/p\0a", 4));

  // A session started from the palette in "/q": until it arrives, "a"
  // stays selected while the window stands in "/q", whose bare project
  // view serves the moment.
  s.act([](Desktop& d, auto& cx) { d.palette(cx).open(palette::PaletteMode::Agents, "/q"); });
  s.run(commands::StartSession{});
  ASSERT_EQ(s.d().options().cwd.string(), "/q");
  ASSERT_EQ(s.d().selected_launch(), "l-a");
  const auto context = files::FileActions::context(Desktop::file_host(), s.d());
  EXPECT_EQ(context.folder, "/q");
  EXPECT_EQ(context.key, std::string("/q\0workspace", 12));
  EXPECT_EQ(context.workspace_id, "");
}

}  // namespace
}  // namespace tarv::app
