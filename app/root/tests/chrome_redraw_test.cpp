// The tool rail and the header strip are drawn again only when what they
// show moved: a delta of a session the header does not show, or a
// notification of the window for anything else, places them as they were;
// a change they show is drawn and painted in the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

TEST(ChromeRedraw, OnlyWhatTheRailAndHeaderShowDrawsThemAgain) {
  ui::testing::ensure_qt();
  testing::ScriptedDesktop s({testing::session("a", "/p"), testing::session("b", "/p")},
                             {1100, 700});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().synced() && !s.d().busy() && s.w->find(sidebar::row_id("l-b")).has_value();
  })) << s.d().status();
  s.run(commands::SelectSession{"l-a"});
  ASSERT_TRUE(s.serve_until([&] { return s.w->find("rename-title").has_value(); }));
  std::uint64_t revision = 1;
  const auto rename = [&](const char* id, const std::string& title) {
    auto a = testing::session(id, "/p");
    a.title = title;
    protocol::SessionDelta delta;
    delta.revision = ++revision;
    delta.base_revision = revision - 1;
    delta.upsert = {a};
    s.notify_update(json::to_value(protocol::SessionUpdate(delta)));
    ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == revision; }));
  };
  const auto label = [&](const char* id) {
    const auto e = s.w->find(id);
    return e ? e->label : std::string("(not drawn)");
  };
  const auto toolbar = ui::part_key("toolbar");
  const auto header = ui::part_key("scene-header");

  struct Step {
    const char* name;
    std::function<void()> act;
    bool toolbar_again, header_again;
    const char* title;  // a part of the header title's label
    bool activity_selected;
  } steps[] = {
      {"a notification for something else",
       [&] { s.act([](Desktop&, ui::Context<Desktop>& cx) { cx.notify(); }); }, false, false,
       "title a", false},
      {"a delta renaming a session the header does not show", [&] { rename("b", "renamed b"); },
       false, false, "title a", false},
      {"a delta renaming the shown session", [&] { rename("a", "renamed a"); }, false, true,
       "renamed a", false},
      {"the activity board opened", [&] { s.run(commands::ToggleActivity{}); }, true, false,
       "renamed a", true},
      {"nothing new after it",
       [&] { s.act([](Desktop&, ui::Context<Desktop>& cx) { cx.notify(); }); }, false, false,
       "renamed a", true},
      {"the board closed", [&] { s.run(commands::ToggleActivity{}); }, true, false, "renamed a",
       false},
  };
  (void)s.w->take_rendered_views();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    s.w->window().draw_if_needed();
    const auto rendered = s.w->take_rendered_views();
    const auto drawn = [&](std::uint64_t key) {
      return std::ranges::find(rendered, key) != rendered.end();
    };
    EXPECT_EQ(drawn(toolbar), step.toolbar_again);
    EXPECT_EQ(drawn(header), step.header_again);
    EXPECT_NE(label("rename-title").find(step.title), std::string::npos) << label("rename-title");
    EXPECT_EQ(s.w->get("tool-activity").selected, step.activity_selected);
    // What was painted frame by frame is the window as it stands.
    EXPECT_EQ(s.w->kept_painting_mismatch(), 0);
  }
}

}  // namespace
}  // namespace tarv::app
