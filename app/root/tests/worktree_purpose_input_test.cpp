// The purpose input of a new worktree, opened from the project's command
// in a window against a scripted service: it shows under its project's
// rows, and empty, it says what the purpose is for with an example.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

TEST(WorktreePurposeInput, AnEmptyInputShowsItsExample) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s({app::testing::session("a", "/p")}, {1100, 700});
  ASSERT_TRUE(s.link && s.serve_until([&] { return s.d().synced(); }));
  s.run(commands::StartWorktree{"/p"});
  ASSERT_TRUE(s.serve_until([&] { return s.w->find("worktree-purpose-input").has_value(); }))
      << s.d().status();
  // Drawn as the input's text or carried as its name, it is what a reader
  // of the empty input meets.
  const auto input = s.w->get("worktree-purpose-input");
  EXPECT_NE((input.text + input.label).find("这个副本用来做什么？例如：修登录按钮"),
            std::string::npos)
      << input.text << " / " << input.label;
}

TEST(WorktreePurposeInput, ItsProjectUnfoldsAndIsBrowsed) {
  ui::testing::ensure_qt();
  struct Case {
    const char* name;
    bool folded;
    const char* browsed;
  };
  const Case cases[] = {
      {"folded, another project browsed", true, "/q"},
      {"open, itself browsed", false, "/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::testing::ScriptedDesktop s(
        {app::testing::session("a", "/p"), app::testing::session("b", "/q")}, {1100, 700});
    ASSERT_TRUE(s.link && s.serve_until([&] { return s.d().synced(); }));
    const auto& state = s.d().column().state;
    if (state.collapsed.contains("/p") != c.folded) s.run(commands::ToggleGroup{"/p"});
    s.run(commands::BrowseProject{c.browsed});
    ASSERT_EQ(state.collapsed.contains("/p"), c.folded);
    ASSERT_EQ(state.browsing_project, c.browsed);
    s.run(commands::StartWorktree{"/p"});
    ASSERT_TRUE(s.serve_until([&] { return s.w->find("worktree-purpose-input").has_value(); }))
        << s.d().status();
    EXPECT_FALSE(state.collapsed.contains("/p"));
    EXPECT_EQ(state.browsing_project, "/p");
  }
}

}  // namespace
}  // namespace tarv::app
