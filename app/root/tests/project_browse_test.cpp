// Browsing the sidebar to another project, in a window against a scripted
// service: the picks of the project left behind go, and a project without
// sessions becomes the current one with its empty state in view (a widened
// files panel gives the pane area back); the list of the project browsed
// to starts at its top.
#include <gtest/gtest.h>

#include <string>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app {
namespace {

protocol::Workspace project(std::string path, std::int64_t position, std::int64_t sessions) {
  protocol::Workspace w;
  w.id = w.path = w.title = std::move(path);
  w.position = position;
  w.session_count = sessions;
  return w;
}

// Project "/p" with its sessions "a" and "b", and "/e" without any.
struct TwoProjects : app::testing::ScriptedDesktop {
  TwoProjects() : ScriptedDesktop({}, {1100, 700}) {
    answers["session.watch"] = [](const json::Value&) {
      protocol::Snapshot snap;
      snap.revision = 1;
      snap.sessions = {app::testing::session("a", "/p"), app::testing::session("b", "/p")};
      snap.workspaces = {project("/p", 0, 2), project("/e", 1, 0)};
      return json::to_value(snap);
    };
  }
  bool ready() {
    return link && serve_until([&] { return d().synced() && d().data().workspaces.size() == 2; });
  }
};

TEST(ProjectBrowse, AnEmptyProjectBecomesCurrentWithoutTheOldPicksOrTheWidenedFiles) {
  ui::testing::ensure_qt();
  TwoProjects s;
  ASSERT_TRUE(s.ready()) << s.d().status();
  s.run(commands::SelectSession{"l-a"});
  ASSERT_TRUE(s.serve_until(
      [&] { return s.w->find(sidebar::row_id("l-a")) && s.w->find(sidebar::row_id("l-b")); }));
  ui::Modifiers toggle;
  toggle.control = true;
  s.w->click(sidebar::row_id("l-b"), ui::MouseButton::Left, toggle);
  ASSERT_EQ(s.d().batches().picks().launches.size(), 2u);

  s.run(commands::ToggleFiles{});
  ASSERT_TRUE(s.serve_until([&] { return s.w->find("files-expand-panel-tree").has_value(); }));
  s.w->click("files-expand-panel-tree");
  ASSERT_TRUE(s.serve_until([&] { return s.d().right_panel().read().files_widened(); }));

  s.run(commands::BrowseProject{"/e"});
  EXPECT_TRUE(s.d().batches().picks().launches.empty());
  EXPECT_TRUE(s.serve_until([&] { return s.d().right_panel().read().slot() == "workspace:/e"; }))
      << s.d().right_panel().read().slot().value_or("");
  EXPECT_FALSE(s.d().selected_launch());
  // The files opened in the empty project come as a side panel: the
  // widening was given up, not only hidden with the other project's panel.
  s.run(commands::ToggleFiles{});
  ASSERT_TRUE(s.serve_until([&] { return s.w->find("files-expand-panel-tree").has_value(); }));
  EXPECT_FALSE(s.d().right_panel().read().files_widened())
      << "the empty project's state would stay under the widened files panel";
}

// Projects "/p" and "/q", each with more sessions than the sidebar shows
// at once: the list browsed to would keep a scroll position it has room for.
struct LongProject : app::testing::ScriptedDesktop {
  LongProject() : ScriptedDesktop({}, {1100, 700}) {
    answers["session.watch"] = [](const json::Value&) {
      protocol::Snapshot snap;
      snap.revision = 1;
      for (int i = 0; i < 60; ++i) {
        snap.sessions.push_back(app::testing::session("p" + std::to_string(i), "/p", 1000 + i));
        snap.sessions.push_back(app::testing::session("q" + std::to_string(i), "/q", 1000 + i));
      }
      snap.workspaces = {project("/p", 0, 60), project("/q", 1, 60)};
      return json::to_value(snap);
    };
  }
  float list_top() { return d().column().session_scroll.offset().y; }
};

TEST(ProjectBrowse, BrowsingAnotherProjectShowsItsListFromTheTop) {
  ui::testing::ensure_qt();
  LongProject s;
  ASSERT_TRUE(s.link && s.serve_until([&] {
    return s.d().synced() && s.d().data().workspaces.size() == 2;
  })) << s.d().status();
  s.run(commands::BrowseProject{"/p"});
  s.run(commands::ToggleMoreRows{"/p"});
  ASSERT_TRUE(s.serve_until([&] { return s.w->find(sidebar::row_id("l-p59")).has_value(); }));
  const auto row = s.w->get(sidebar::row_id("l-p59")).bounds;
  s.w->scroll({row.x + row.width / 2, row.y + row.height / 2}, {0, -2000});
  s.t.run_until_idle();
  ASSERT_LT(s.list_top(), 0) << "the list should have scrolled down";

  s.run(commands::BrowseProject{"/q"});
  s.run(commands::ToggleMoreRows{"/q"});
  EXPECT_TRUE(s.serve_until([&] {
    s.w->window().refresh();
    return s.list_top() == 0;
  })) << s.list_top();
  EXPECT_TRUE(s.w->find(sidebar::row_id("l-q59")).has_value()) << "the newest row is in view";
}

}  // namespace
}  // namespace tarv::app
