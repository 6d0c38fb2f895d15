// The purpose input of a new worktree, opened from the project's command
// in a window against a scripted service: empty, it says what the purpose
// is for with an example.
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

}  // namespace
}  // namespace tarv::app
