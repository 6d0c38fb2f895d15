// The window's header and context menus against a real service, offscreen:
// the session menu opens from the header's button and the pane bar's by
// mouse, from the focused terminal by Shift+F10 (arrows, Enter, Escape),
// and from the terminal by a right click; the header's wide-terminal
// button hides both side panels and brings them back; and the whole
// window with its panes, the palette and a context menu looks as recorded,
// light and dark.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "root/desktop.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Menus : public e2e::DesktopTest {
 protected:
  Menus() : DesktopTest("desktop-menus") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The same prompt for everyone, so the pictures do not depend on who runs them.
    use_plain_shell();
  }
};

struct Shown : e2e::ShownDesktop {
  using ShownDesktop::ShownDesktop;

  std::string menu() {
    t.run_until_idle();
    auto m = w->find("context-menu");
    return m ? m->text : std::string();
  }
};

TEST_F(Menus, TheSessionMenuOpensFromTheHeaderThePaneBarAndTheTerminal) {
  const auto first = open_shell();
  const auto second = open_shell();
  ASSERT_FALSE(first.empty() || second.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto selected = *s.d().selected_launch();
  ASSERT_TRUE(s.until([&] { return s.prompt(selected); }));

  // The header's button, by mouse; Escape closes the menu.
  s.w->click("session-more");
  EXPECT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // From the focused terminal by its key: the menu hangs from its top
  // right corner, 12 px in from the window's right edge and 40 px down,
  // with its first entry lit; the arrow steps to the second entry and
  // Enter runs it (renaming), closing the menu.
  const auto body = s.w->get("pane-body-" + selected).bounds;
  s.w->click(ui::Point{body.x + 60, body.y + 60});
  ASSERT_TRUE(
      s.until([&] { return s.d().terminals().view(selected)->read().owns_focus(s.w->window()); }));
  s.w->press("shift-f10");
  ASSERT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
  const auto menu = s.w->get("context-menu").bounds;
  EXPECT_FLOAT_EQ(menu.x + menu.width, 1200 - 12);
  EXPECT_FLOAT_EQ(menu.y, 40);
  // The first entry is lit: drawn on the highlight, unlike the others.
  const auto first_row = s.w->find(ui::ElementId("menu-item", 0));
  ASSERT_TRUE(first_row);
  for (int i = 1; i < 40; ++i)
    if (auto other = s.w->find(ui::ElementId("menu-item", i))) {
      EXPECT_NE(other->background, first_row->background) << i;
    }
  s.w->press("down");
  s.w->press("enter");
  EXPECT_EQ(s.menu(), "");
  ASSERT_TRUE(s.until([&] { return s.d().rename_target().has_value(); })) << s.d().status();
  s.w->press("escape");
  ASSERT_TRUE(s.until([&] { return !s.d().rename_target(); }));

  // A right click in the terminal opens the terminal's own menu.
  s.w->click(ui::Point{body.x + 60, body.y + 60}, ui::MouseButton::Right);
  EXPECT_NE(s.menu().find("粘贴"), std::string::npos) << s.menu();
  s.w->press("escape");
  EXPECT_EQ(s.menu(), "");

  // Split with the other session: each pane bar's button opens that
  // pane's session menu, hanging from the click by the menu's top right
  // corner, so the right pane's menu stays beside its button and in view.
  const auto other = selected == first ? second : first;
  s.command(commands::SplitWith{other, false});
  for (const auto& pane : {selected, other}) {
    const auto id = "pane-more-" + pane;
    ASSERT_TRUE(s.until([&] { return s.w->find(id).has_value(); }));
    s.w->hover("pane-bar-" + pane);
    s.t.run_until_idle();
    const auto button = s.w->get(id).bounds;
    s.w->click(id);
    EXPECT_NE(s.menu().find("重命名…"), std::string::npos) << s.menu();
    const auto shown = s.w->get("context-menu").bounds;
    EXPECT_NEAR(shown.x + shown.width, button.x + button.width / 2, 0.5f) << pane;
    EXPECT_NEAR(shown.y, button.y + button.height / 2, 0.5f) << pane;
    EXPECT_LE(shown.x + shown.width, 1200 - 8);
    s.w->press("escape");
    EXPECT_EQ(s.menu(), "");
  }
}

// On the wall a pane's bar opens its run in the run's own project: the
// wall closes and that run is the selected one; the header names the wall
// while it shows.
TEST_F(Menus, APaneOnTheWallOpensItsRunInItsProject) {
  const auto here = open_shell();
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  const auto there = open_shell(other);
  ASSERT_FALSE(here.empty() || there.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().data().sessions.size() == 2; }))
      << s.d().status();
  s.command(commands::SelectSession{here});
  s.command(commands::ToggleWall{});
  ASSERT_TRUE(s.d().pane_state().boards.wall_open);
  s.t.run_until_idle();
  EXPECT_TRUE(s.w->find("wall-empty-close"));
  s.command(commands::WallAdd{here});
  s.command(commands::WallAdd{there});
  ASSERT_TRUE(s.until([&] {
    const auto& wall = s.d().pane_state().boards.wall;
    return s.d().pane_state().boards.wall_open && wall && wall->len() == 2;
  })) << s.d().status();
  s.t.run_until_idle();
  EXPECT_NE(s.w->get("title-drag").text.find("多项目分屏"), std::string::npos)
      << s.w->get("title-drag").text;
  ASSERT_TRUE(s.w->find("pane-open-" + there));
  s.w->click("pane-open-" + there);
  ASSERT_TRUE(s.until([&] { return !s.d().pane_state().boards.wall_open; }));
  EXPECT_EQ(s.d().selected_launch(), there);
}

TEST_F(Menus, TheHeadersWideButtonHidesBothSidePanelsAndBringsThemBack) {
  ASSERT_FALSE(open_shell().empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  ASSERT_TRUE(s.until([&] { return s.w->find("sidebar-list").has_value(); }));
  EXPECT_NE(s.w->get("terminal-wide-toggle").label.find("宽屏看终端"), std::string::npos);

  s.w->click("terminal-wide-toggle");
  ASSERT_TRUE(s.until([&] { return s.d().terminal_wide(); }));
  s.t.run_until_idle();
  EXPECT_FALSE(s.w->find("sidebar-list"));
  EXPECT_EQ(s.w->get("terminal-wide-toggle").text, "退出宽屏");

  s.w->click("terminal-wide-toggle");
  ASSERT_TRUE(s.until([&] { return !s.d().terminal_wide(); }));
  ASSERT_TRUE(s.until([&] { return s.w->find("sidebar-list").has_value(); }));
}

TEST_F(Menus, TheWindowThePaletteAndAMenuLookAsRecorded) {
  const auto first = open_shell();
  const auto second = open_shell();
  ASSERT_FALSE(first.empty() || second.empty());
  ui::testing::ensure_qt();
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();
  const auto selected = *s.d().selected_launch();
  const auto other = selected == first ? second : first;
  s.command(commands::SplitWith{other, false});
  ASSERT_TRUE(s.until([&] { return s.prompt(first) && s.prompt(second); }));

  // Sessions and panes with the header, toolbar and status bar.
  s.looks("menus_window");

  s.w->click("session-more");
  ASSERT_NE(s.menu(), "");
  s.looks("menus_context_menu");
  s.w->press("escape");

  s.w->press("cmd-k");
  ASSERT_TRUE(s.until([&] { return s.d().palette_state().open; }));
  s.looks("menus_palette");
}

}  // namespace
}  // namespace tarv::app
