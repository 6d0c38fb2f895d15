// The sidebar is drawn again only when what it draws from moved: a
// notification of the window for anything else places it as it was, and
// every change it shows is drawn and painted in the same frame (the test
// window paints only what a frame asks for).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/project_row.hpp"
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

std::string screenshot_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inside a sidebar drawn again, each row is drawn again only when what it
// shows changed; the others are placed as they were, and the window looks
// as a full repaint paints it.
TEST(SidebarRedraw, OnlyTheRowsWhoseInputsMovedDrawAgain) {
  ui::testing::ensure_qt();
  testing::ScriptedDesktop s(
      {testing::session("a", "/p"), testing::session("b", "/p"), testing::session("c", "/p")},
      {1100, 700});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().synced() && !s.d().busy() && s.w->find(sidebar::row_id("l-c")).has_value();
  })) << s.d().status();
  ASSERT_TRUE(s.d().column().view);
  const auto sidebar = s.d().column().view->id();
  std::uint64_t revision = 1;
  const auto rename = [&](const std::string& launch, const std::string& title) {
    auto a = testing::session(launch.substr(2), "/p");
    a.title = title;
    protocol::SessionDelta delta;
    delta.revision = ++revision;
    delta.base_revision = revision - 1;
    delta.upsert = {a};
    s.notify_update(json::to_value(protocol::SessionUpdate(delta)));
    ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == revision; }));
  };
  const auto row_key = [](const char* launch) { return ui::part_key(sidebar::row_id(launch)); };
  const auto project_key = ui::part_key(sidebar::project_row_id("/p"));
  (void)s.w->find(sidebar::row_id("l-a"));

  struct Step {
    const char* name;
    std::function<void()> act;
    bool sidebar_again;
    std::vector<const char*> rows_again, rows_kept;
    // The project row's count, dot and marks did not move (unknown: not
    // checked; a first selection marks the project that holds it).
    std::optional<bool> project_again;
  } steps[] = {
      {"a delta renaming row a",
       [&] { rename("l-a", "renamed once"); },
       true,
       {"l-a"},
       {"l-b", "l-c"},
       false},
      {"a notification for something else",
       [&] { s.act([](Desktop&, ui::Context<Desktop>& cx) { cx.notify(); }); },
       false,
       {},
       {"l-a", "l-b", "l-c"},
       false},
      {"row c renamed, then a renamed back",
       [&] {
         rename("l-c", "renamed c");
         rename("l-a", "title a");
       },
       true,
       {"l-a", "l-c"},
       {"l-b"},
       false},
      {"row b selected",
       [&] { s.run(commands::SelectSession{"l-b"}); },
       true,
       {"l-b"},
       {"l-c"},
       std::nullopt},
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
    EXPECT_EQ(drawn(sidebar), step.sidebar_again);
    for (const char* launch : step.rows_again) EXPECT_TRUE(drawn(row_key(launch))) << launch;
    for (const char* launch : step.rows_kept) EXPECT_FALSE(drawn(row_key(launch))) << launch;
    if (step.project_again) {
      EXPECT_EQ(drawn(project_key), *step.project_again);
    }
    EXPECT_EQ(s.w->kept_painting_mismatch(), 0);
  }
  EXPECT_NE(s.w->find(sidebar::row_id("l-c"))->label.find("renamed c"), std::string::npos);

  // The kept rows show what drawing every row afresh shows.
  const auto dir =
      std::filesystem::temp_directory_path() / ("sidebar-rows-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(s.w->screenshot((dir / "kept.png").string()));
  s.w->window().refresh();
  s.w->window().draw_if_needed();
  ASSERT_TRUE(s.w->take_rendered_views().size() > 0);
  ASSERT_TRUE(s.w->screenshot((dir / "fresh.png").string()));
  EXPECT_EQ(screenshot_bytes(dir / "kept.png"), screenshot_bytes(dir / "fresh.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarv::app
