#include "catalogue/catalogue.hpp"

#include <gtest/gtest.h>

namespace tarv::app::catalogue {
namespace {

protocol::LauncherStatus status(std::string id, bool installed, std::string executable) {
  protocol::LauncherStatus s;
  s.launcher.id = std::move(id);
  s.launcher.command = "cmd";
  s.installed = installed;
  s.executable = std::move(executable);
  return s;
}

protocol::Workspace project(std::string id, std::int64_t position) {
  protocol::Workspace w;
  w.id = id;
  w.path = "/" + id;
  w.position = position;
  return w;
}

// Before a snapshot a load replaces both lists; the projects follow their
// positions, equal ones keeping the reply's order.
TEST(Catalogue, BeforeASnapshotALoadReplacesTheLists) {
  sync::SessionData data;
  api::Launcher old;
  old.id = "old";
  data.launchers.push_back(old);
  Loaded loaded;
  loaded.launchers.launchers = {status("a", true, "/bin/a")};
  loaded.workspaces = {project("c", 2), project("a", 1), project("b", 1)};
  take(data, loaded);
  ASSERT_EQ(data.launchers.size(), 1u);
  EXPECT_EQ(data.launchers[0].id, "a");
  EXPECT_TRUE(data.launchers[0].installed);
  ASSERT_EQ(data.workspaces.size(), 3u);
  EXPECT_EQ(data.workspaces[0].id, "a");
  EXPECT_EQ(data.workspaces[1].id, "b");
  EXPECT_EQ(data.workspaces[2].id, "c");
}

// After a snapshot both lists stay; known launchers take the machine's
// state, launchers the snapshot does not know are not added.
TEST(Catalogue, AfterASnapshotOnlyTheMachinesStateIsTaken) {
  sync::SessionData data;
  data.launchers_loaded = true;
  api::Launcher known;
  known.id = "a";
  known.title = "Snapshot A";
  known.unchecked = true;
  data.launchers.push_back(known);
  data.workspaces = {project("p", 0)};
  Loaded loaded;
  loaded.launchers.launchers = {status("a", true, "/bin/a"), status("z", true, "/bin/z")};
  loaded.launchers.launchers[0].launcher.title = "Listed A";
  loaded.workspaces = {project("q", 0)};
  take(data, loaded);
  ASSERT_EQ(data.launchers.size(), 1u);
  EXPECT_EQ(data.launchers[0].title, "Snapshot A");
  EXPECT_TRUE(data.launchers[0].installed);
  EXPECT_FALSE(data.launchers[0].unchecked);
  EXPECT_EQ(data.launchers[0].executable, "/bin/a");
  ASSERT_EQ(data.workspaces.size(), 1u);
  EXPECT_EQ(data.workspaces[0].id, "p");
}

// A load that puts back the service's order after a refused reorder
// replaces the projects the snapshot brought, by position; the launchers
// stay the snapshot's.
TEST(Catalogue, ALoadRestoringTheProjectOrderReplacesTheSnapshotsProjects) {
  sync::SessionData data;
  data.launchers_loaded = true;
  api::Launcher known;
  known.id = "a";
  known.title = "Snapshot A";
  data.launchers.push_back(known);
  data.workspaces = {project("e", 0), project("p", 1)};
  Loaded loaded;
  loaded.launchers.launchers = {status("a", true, "/bin/a"), status("z", true, "/bin/z")};
  loaded.workspaces = {project("e", 1), project("p", 0)};
  loaded.restores_project_order = true;
  take(data, loaded);
  ASSERT_EQ(data.workspaces.size(), 2u);
  EXPECT_EQ(data.workspaces[0].id, "p");
  EXPECT_EQ(data.workspaces[1].id, "e");
  ASSERT_EQ(data.launchers.size(), 1u);
  EXPECT_EQ(data.launchers[0].title, "Snapshot A");
}

TEST(Catalogue, AFailureSaysWhatAndWhy) {
  auto error = client::Error("timeout").context("launcher.list failed");
  EXPECT_EQ(failure_text(error), "项目与设置同步失败：launcher.list failed: timeout");
}

}  // namespace
}  // namespace tarv::app::catalogue
