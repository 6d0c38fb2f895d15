// The desktop window following the service's updates, offscreen: the
// service sends a whole snapshot among its updates for a change of the
// projects, and the window does with it all it does with the first one of
// a sync (the selection restored among them), where a change of one
// session leaves the selection alone.

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;

class SnapshotsAmongUpdates : public e2e::DesktopTest {
 protected:
  SnapshotsAmongUpdates() : DesktopTest("desktop-snapshots") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = root_ / "other";
    fs::create_directories(other_);
    use_plain_shell();
  }

  bool add_project(const fs::path& folder) {
    json::Object params;
    params.set("caller_id", json::Value("e2e"));
    params.set("request_id", json::Value("add-" + folder.filename().string()));
    params.set("cwd", json::Value(folder.string()));
    return rpc("workspace.upsert", std::move(params)).has_value();
  }

  fs::path other_;
};

TEST_F(SnapshotsAmongUpdates, AProjectChangeRestoresTheSelectionAsTheFirstSnapshotDoes) {
  e2e::ShownDesktop win(data_dir_, project_, core_);
  ASSERT_TRUE(win.until([&] { return win.d().synced() && !win.d().busy(); })) << win.d().status();
  EXPECT_FALSE(win.d().selected_launch());
  const auto launch = open_shell(project_);
  ASSERT_FALSE(launch.empty());
  ASSERT_TRUE(win.until([&] { return selection::find_launch(win.d().data().sessions, launch); }));
  // A new session arrives as a change of one session: nothing is selected.
  EXPECT_FALSE(win.d().selected_launch());

  ASSERT_TRUE(add_project(other_));
  ASSERT_TRUE(win.until([&] {
    for (const auto& w : win.d().data().workspaces)
      if (w.path == other_.string()) return true;
    return false;
  }));
  ASSERT_TRUE(win.until([&] { return win.d().selected_launch() == launch; }))
      << win.d().selected_launch().value_or("(none)");
}

}  // namespace
}  // namespace tarv::app
