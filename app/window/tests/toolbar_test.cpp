/*
 * Checks the rail at three levels: the flag and title functions against a table of inputs, the
 * built elements opened in a test window and read or clicked by id, and whole pictures against
 * stored ones. The expected titles spell out the shortcuts, so the table holds for empty key
 * overrides.
 */
#include "window/toolbar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;

std::string golden(const std::string& name) {
  // The build has to define TARV_TEST_DATA_DIR. Wrapping it in std::string is what lets + join it,
  // since two string literals cannot be added.
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

TEST(Toolbar, TitlesAndActiveFlags) {
  struct Case {
    const char* name;
    ToolbarInputs in;
    bool sessions;
    bool activity;
    const char* sessions_title;
    const char* wall_title;
  };
  // Variants are copied from `shown` or from one built on it, so a case differs from its base by
  // one flag; `narrow_closed` keeps the defaults, with the sidebar hidden.
  ToolbarInputs shown;
  shown.sidebar_shown = true;
  ToolbarInputs board = shown;
  board.activity_shown = true;
  ToolbarInputs settings = shown;
  settings.settings_shown = true;
  ToolbarInputs narrow_closed;  // a narrow window with its overlay closed
  ToolbarInputs wall = shown;
  wall.wall_open = true;
  // The archived page covers the wall, so the title offers to open it again although wall_open
  // stays true. The sessions flag stays true, as it does not depend on archived_shown.
  ToolbarInputs wall_archived = wall;
  wall_archived.archived_shown = true;
  const std::vector<Case> cases = {
      {"sidebar shown", shown, true, false, "收起会话列表（Ctrl+Shift+B）",
       "并排看多个项目（Ctrl+Alt+Shift+G）"},
      {"activity board", board, false, true, "按项目查看会话（Ctrl+Shift+B）",
       "并排看多个项目（Ctrl+Alt+Shift+G）"},
      {"settings page", settings, false, false, "收起会话列表（Ctrl+Shift+B）",
       "并排看多个项目（Ctrl+Alt+Shift+G）"},
      {"narrow, overlay closed", narrow_closed, false, false, "显示会话列表（Ctrl+Shift+B）",
       "并排看多个项目（Ctrl+Alt+Shift+G）"},
      {"wall open", wall, true, false, "收起会话列表（Ctrl+Shift+B）",
       "退出多项目分屏（Ctrl+Alt+Shift+G）"},
      {"wall under the archived page", wall_archived, true, false, "收起会话列表（Ctrl+Shift+B）",
       "并排看多个项目（Ctrl+Alt+Shift+G）"},
  };
  const keymap::Overrides keys;
  // EXPECT lets the loop go on after a failure, and the streamed name tells which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(sessions_active(c.in), c.sessions) << c.name;
    EXPECT_EQ(activity_active(c.in), c.activity) << c.name;
    EXPECT_EQ(sessions_title(c.in, keys), c.sessions_title) << c.name;
    EXPECT_EQ(wall_title(c.in, keys), c.wall_title) << c.name;
  }
}

class ToolbarView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

TEST_F(ToolbarView, ButtonsBadgesAndClicks) {
  ToolbarInputs in;
  in.sidebar_shown = true;
  // 11 is past what the badge spells out, so it must read "9+", while 3 panes show as they are.
  // changes_count stays 0, which must give no badge at all.
  in.needing = 11;
  in.wall_panes = 3;
  in.right_panel = HiddenPanel::Files;
  in.archived_shown = true;
  std::vector<std::string> ran;
  ToolbarActions a;
  // `what` is captured by value because the returned callback outlives this call; `ran` is
  // captured by reference and is declared before the window that uses it.
  auto note = [&](const char* what) { return [&ran, what] { ran.emplace_back(what); }; };
  a.sessions = note("sessions");
  a.activity = note("activity");
  a.wall = note("wall");
  a.search = note("search");
  a.files = note("files");
  a.changes = note("changes");
  a.archived = note("archived");
  a.settings = note("settings");
  auto w = app.open({52, 640}, [&](ui::Window&) { return toolbar(in, {}, 1, a); });
  EXPECT_EQ(w.get("tool-activity-badge").text, "9+");
  EXPECT_EQ(w.get("tool-wall-badge").text, "3");
  EXPECT_FALSE(w.find("tool-changes-badge"));
  EXPECT_TRUE(w.get("tool-archived").selected);
  EXPECT_EQ(w.get("tool-archived").label, "返回会话");
  // The archived page covers the panes: the chosen files panel is not active.
  EXPECT_FALSE(w.get("tool-files").selected);
  EXPECT_EQ(w.get("tool-settings").label, "设置（Ctrl+,）");
  // Clicking from top to bottom and comparing the whole list shows that each id runs its own
  // action, once.
  for (const char* id : {"tool-sessions", "tool-activity", "tool-wall", "tool-search", "tool-files",
                         "tool-changes", "tool-archived", "tool-settings"})
    w.click(id);
  EXPECT_EQ(ran, (std::vector<std::string>{"sessions", "activity", "wall", "search", "files",
                                           "changes", "archived", "settings"}));
  // The archived and settings buttons sit at the bottom of the rail.
  EXPECT_GT(w.get("tool-archived").bounds.y, w.get("tool-changes").bounds.y + 200);
}

TEST_F(ToolbarView, ShortcutTitlesFollowTheUsersKeys) {
  keymap::Overrides keys;
  // The override is written "cmd-p" but the title must read Ctrl+Shift+P, so this covers the
  // translation of the key's spelling too.
  keys["quick-access"] = {"cmd-p"};
  auto w = app.open({52, 600}, [&](ui::Window&) { return toolbar({}, keys, 0, {}); });
  EXPECT_EQ(w.get("tool-search").label, "搜索会话、项目和命令（Ctrl+Shift+P）");
}

TEST_F(ToolbarView, MatchesItsReferencePictures) {
  ToolbarInputs in;
  in.sidebar_shown = true;
  in.needing = 2;
  in.wall_panes = 4;
  in.changes_count = 5;
  in.right_panel = HiddenPanel::Changes;
  for (auto [scheme, file] : {std::pair{std::uint8_t{0}, "toolbar-light.png"},
                              std::pair{std::uint8_t{1}, "toolbar-dark.png"}}) {
    auto w = app.open({52, 520}, [&, scheme = scheme](ui::Window&) {
      // The rail paints no background of its own, so the picture needs the window's fill behind
      // it.
      return ui::div()
          .size_full()
          .bg(ui::rgba(theme::palette(scheme).window_fill))
          .child(toolbar(in, {}, scheme, {}));
    });
    auto result = uit::compare_golden(w.window(), golden(file));
    EXPECT_TRUE(result.ok) << file << ": " << result.message;
    // Closes this window before the next scheme opens its own.
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::window
