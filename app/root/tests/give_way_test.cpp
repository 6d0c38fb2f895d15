// What gives the selected run's terminal its keys back, in a window against
// a scripted service: a second Escape in the activity search (the first
// one empties it), and "reveal selected" from each page that covers the
// panes or the sidebar's rows, which closes that page.
#include <gtest/gtest.h>

#include <functional>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

struct OneRun : app::testing::ScriptedDesktop {
  OneRun() : ScriptedDesktop({app::testing::session("a", "/p")}, {1100, 700}) {}
  bool ready() {
    if (!link || !serve_until([&] { return d().synced(); })) return false;
    run(commands::SelectSession{"l-a"});
    return serve_until([&] { return d().terminals().view("l-a").has_value(); });
  }
  bool terminal_focused() {
    const auto view = d().terminals().view("l-a");
    return view && view->read().focus_handle().is_focused(w->window());
  }
  const std::string& query() { return d().activity().board().query; }
};

TEST(GiveWay, EscapeInTheActivitySearchFirstEmptiesItThenGivesTheKeysBack) {
  ui::testing::ensure_qt();
  OneRun s;
  ASSERT_TRUE(s.ready()) << s.d().status();
  s.run(commands::ToggleActivity{});
  s.t.run_until_idle();
  ASSERT_TRUE(s.w->find("activity-search"));
  s.w->click("activity-search");
  s.w->type("abc");
  s.t.run_until_idle();
  ASSERT_EQ(s.query(), "abc");

  s.w->press("escape");
  s.t.run_until_idle();
  EXPECT_EQ(s.query(), "");
  EXPECT_TRUE(s.d().activity().board().open) << "the first Escape only empties the search";
  EXPECT_FALSE(s.terminal_focused());

  s.w->press("escape");
  ASSERT_TRUE(s.serve_until([&] { return s.terminal_focused(); }));
  s.w->type("x");
  s.t.run_until_idle();
  EXPECT_EQ(s.query(), "") << "keys typed after the second Escape reach the terminal";
}

TEST(GiveWay, RevealingTheSelectedRunClosesWhatCoversItAndFocusesItsTerminal) {
  ui::testing::ensure_qt();
  struct Case {
    const char* name;
    commands::Command open;
    std::function<bool(const Desktop&)> covered;
  };
  const Case cases[] = {
      {"archived page", commands::ToggleArchived{},
       [](const Desktop& d) { return d.archived_sessions().shown(); }},
      {"activity board", commands::ToggleActivity{},
       [](const Desktop& d) { return d.activity().board().open; }},
      {"wide terminal", commands::ToggleTerminalWide{},
       [](const Desktop& d) { return d.terminal_wide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneRun s;
    ASSERT_TRUE(s.ready()) << s.d().status();
    s.run(c.open);
    s.t.run_until_idle();
    ASSERT_TRUE(c.covered(s.d()));
    // The keys elsewhere first: the reveal must bring them back.
    s.w->window().blur();
    s.run(commands::RevealSelected{});
    EXPECT_TRUE(s.serve_until([&] { return !c.covered(s.d()) && s.terminal_focused(); }))
        << "still covered: " << c.covered(s.d());
    EXPECT_EQ(s.d().selected_launch(), "l-a");
  }
}

}  // namespace
}  // namespace tarv::app
