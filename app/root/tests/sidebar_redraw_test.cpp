// The sidebar is drawn again only when what it draws from moved: a
// notification of the window for anything else places it as it was, and
// every change it shows is drawn and painted in the same frame (the test
// window paints only what a frame asks for).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

TEST(SidebarRedraw, OnlyWhatItDrawsFromDrawsItAgain) {
  ui::testing::ensure_qt();
  testing::ScriptedDesktop s({testing::session("a", "/p"), testing::session("b", "/p")},
                             {1100, 700});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().synced() && !s.d().busy() && s.w->find(sidebar::row_id("l-b")).has_value();
  })) << s.d().status();
  ASSERT_TRUE(s.d().column().view);
  const auto sidebar = s.d().column().view->id();
  std::uint64_t revision = 1;
  const auto rename = [&](const std::string& title) {
    auto a = testing::session("a", "/p");
    a.title = title;
    protocol::SessionDelta delta;
    delta.revision = ++revision;
    delta.base_revision = revision - 1;
    delta.upsert = {a};
    s.notify_update(json::to_value(protocol::SessionUpdate(delta)));
    ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == revision; }));
    // A renamed session stays where it was: the sessions by folder follow it.
    (void)s.w->find(sidebar::row_id("l-a"));
    EXPECT_TRUE(s.d().column().folders.followed());
  };
  const auto label = [&](const char* launch) {
    const auto row = s.w->find(sidebar::row_id(launch));
    return row ? row->label : std::string("(not drawn)");
  };

  struct Step {
    const char* name;
    std::function<void()> act;
    bool drawn_again;
    const char* row_a;  // a part of row a's label
  } steps[] = {
      {"a notification for something else",
       [&] { s.act([](Desktop&, ui::Context<Desktop>& cx) { cx.notify(); }); }, false, "title a"},
      {"a delta renaming a row", [&] { rename("renamed once"); }, true, "renamed once"},
      {"nothing new after it",
       [&] { s.act([](Desktop&, ui::Context<Desktop>& cx) { cx.notify(); }); }, false,
       "renamed once"},
      {"another run selected", [&] { s.run(commands::SelectSession{"l-b"}); }, true,
       "renamed once"},
      {"another layout", [&] { s.run(commands::ToggleSidebarLayout{}); }, true, "renamed once"},
      {"the layout back and renamed again",
       [&] {
         s.run(commands::ToggleSidebarLayout{});
         rename("renamed twice");
       },
       true, "renamed twice"},
  };
  (void)s.w->take_rendered_views();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    s.w->window().draw_if_needed();
    const auto rendered = s.w->take_rendered_views();
    EXPECT_EQ(std::ranges::find(rendered, sidebar) != rendered.end(), step.drawn_again);
    EXPECT_NE(label("l-a").find(step.row_a), std::string::npos) << label("l-a");
    // What was painted frame by frame is the window as it stands.
    EXPECT_EQ(s.w->kept_painting_mismatch(), 0);
  }
}

}  // namespace
}  // namespace tarv::app
