// A project that goes while the window stands in it, by this window's
// removal or in a list from the service: nothing of it stays selected, the
// window moves to what is left, and the right panels it remembered are
// forgotten (a project added again at the same folder starts afresh).
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app {
namespace {

protocol::Workspace project(std::string path, std::int64_t position) {
  protocol::Workspace w;
  w.id = w.path = w.title = std::move(path);
  w.position = position;
  w.session_count = 1;
  return w;
}

// A window in project "/p" with its session "a" selected and the files
// panel shown there; "/q" is the other project.
struct InProject : app::testing::ScriptedDesktop {
  InProject() : ScriptedDesktop({}, {1100, 700}) {
    answers["session.watch"] = [](const json::Value&) {
      protocol::Snapshot snap;
      snap.revision = 1;
      snap.sessions = {app::testing::session("a", "/p"), app::testing::session("b", "/q")};
      snap.workspaces = {project("/p", 0), project("/q", 1)};
      return json::to_value(snap);
    };
  }
  bool ready() {
    if (!link || !serve_until([&] { return d().synced() && d().data().workspaces.size() == 2; }))
      return false;
    run(commands::SelectSession{"l-a"});
    if (!serve_until([&] { return d().right_panel().read().slot() == "workspace:/p"; }))
      return false;
    run(commands::ToggleFiles{});
    return serve_until(
        [&] { return d().right_panel().read().remembered().find("workspace:/p") != nullptr; });
  }
};

TEST(ProjectRemoval, RemovingTheCurrentProjectClearsTheSelectionAndForgetsItsPanels) {
  ui::testing::ensure_qt();
  InProject s;
  // The service removed no run the window selected: the selection goes
  // because its project went.
  s.answers["workspace.remove"] = [](const json::Value&) {
    return json::to_value(protocol::Applied{true, 2, {}, {}, {}});
  };
  ASSERT_TRUE(s.ready()) << s.d().status();
  ASSERT_EQ(s.d().selected_launch(), "l-a");
  s.act([](Desktop& d, auto& cx) {
    operations::ProjectChanges::remove("/p", Desktop::project_changes_host(), d, cx);
  });
  ASSERT_TRUE(s.prompt_says("从 TARV 移除项目「p」？")) << s.d().status();
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.count("workspace.remove") == 1 && !s.d().busy(); }));
  EXPECT_EQ(s.d().selected_launch(), std::nullopt);
  EXPECT_EQ(s.d().options().cwd.string(), "/q");
  EXPECT_FALSE(s.d().right_panel().read().remembered().find("workspace:/p"));
}

TEST(ProjectRemoval, AListWithoutTheCurrentProjectClearsTheSelectionAndForgetsItsPanels) {
  ui::testing::ensure_qt();
  InProject s;
  ASSERT_TRUE(s.ready()) << s.d().status();
  // Another project going changes nothing here.
  protocol::SessionDelta other;
  other.revision = 2;
  other.base_revision = 1;
  other.workspaces = std::vector{project("/p", 0)};
  s.notify_update(json::to_value(protocol::SessionUpdate(other)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == 2u; }));
  EXPECT_EQ(s.d().selected_launch(), "l-a");
  EXPECT_TRUE(s.d().right_panel().read().remembered().find("workspace:/p"));

  // Removed elsewhere: the current project leaves the list.
  protocol::SessionDelta gone;
  gone.revision = 3;
  gone.base_revision = 2;
  gone.workspaces = std::vector{project("/q", 1)};
  s.notify_update(json::to_value(protocol::SessionUpdate(gone)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == 3u; }));
  EXPECT_EQ(s.d().selected_launch(), std::nullopt);
  EXPECT_EQ(s.d().options().cwd.string(), "/q");
  EXPECT_FALSE(s.d().right_panel().read().remembered().find("workspace:/p"));
}

}  // namespace
}  // namespace tarv::app
