/*
 * Checks the texts chosen for a session's title and restore button, then the rendered bar in a
 * test window. The Bar fixture renders the bar inside a card and gives it callbacks that write to
 * a log, so a test can compare what was pressed with what was called. The callbacks and the
 * window's render function hold references to the fixture, so it has to outlive the window.
 */
#include "panes/pane_bar.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::panes {
namespace {

namespace ut = tarv::ui::testing;

// The launcher's title is used while the session has no user_title, its title_source is not "user"
// and its launcher_id is in the list. A set user_title merely switches that title off: the text
// expected then is the session's own title, not the user_title value.
TEST(PaneBar, TitleAndRestoreLabels) {
  const std::vector<LauncherTitle> launchers{{"claude", "Claude"}, {"empty", ""}};
  BarSession s{"l1", "会话标题", false, "claude", "launcher", std::nullopt, std::nullopt, false};
  EXPECT_EQ(bar_title(s, launchers), "Claude");
  s.user_title = "改过的名字";
  EXPECT_EQ(bar_title(s, launchers), "会话标题");
  s.user_title.reset();
  EXPECT_EQ(bar_title(s, {}), "会话标题");
  s.launcher_id = "gone";
  EXPECT_EQ(bar_title(s, launchers), "会话标题");
  s.launcher_id = "empty";
  EXPECT_EQ(bar_title(s, launchers), "会话标题");
  // user_title was reset above and the launcher is the known one again, so title_source alone has
  // to keep the launcher's title away.
  s.title_source = "user";
  s.launcher_id = "claude";
  EXPECT_EQ(bar_title(s, launchers), "会话标题");

  EXPECT_EQ(restore_label(s), "重新运行");
  s.provider_id = "p";
  EXPECT_EQ(restore_label(s), "恢复方式…");
  // provider_id is still set here, so can_resume has to be tested before it.
  s.can_resume = true;
  EXPECT_EQ(restore_label(s), "恢复会话");
}

struct Bar {
  PaneBarInput in;
  std::vector<std::string> calls;
  // The icon each button was given, by button id.
  std::map<std::string, std::string, std::less<>> icon_of;
  ui::Element render() {
    PaneBarParts parts;
    parts.icon_button = [this](const std::string& id, icons::Icon icon, const std::string& label,
                               std::function<void(const ui::ClickEvent&, ui::Window&)> click) {
      // The icon is noted while rendering, not on a click, so a bare render() is enough to refresh
      // the map.
      icon_of[id] = std::string(icons::name(icon));
      return ui::div()
          .id(id)
          .size(ui::px(22))
          .aria_label(label)
          .on_click([click](const ui::ClickEvent& e, ui::Window& w) { click(e, w); });
    };
    parts.toggle_zoom = [this] { calls.push_back("zoom"); };
    parts.zoom_button = [this] { calls.push_back("zoom-button"); };
    parts.close = [this] { calls.push_back("close"); };
    parts.open_in_project = [this] { calls.push_back("open"); };
    parts.restore = [this] { calls.push_back("restore"); };
    // The card's handler sits on the parent of the bar, so a press that the bar lets through shows
    // up as "card" in the log.
    return ui::div()
        .size_full()
        .flex_col()
        .on_mouse_down(ui::MouseButton::Left,
                       [this](const ui::MouseDownEvent&, ui::Window&) { calls.push_back("card"); })
        .child(pane_bar(in, parts));
  }
};

TEST(PaneBar, ControlsOnTheWallAndOnABoard) {
  ut::TestApp t;
  Bar b;
  b.in.session = {"l1", "会话", true, "", "", std::nullopt, std::nullopt, false};
  b.in.title = "会话";
  b.in.on_wall = true;
  b.in.multi = true;
  b.in.project = "项目甲";
  b.in.zoom_label = "放大这个分屏";
  auto w = t.open({600, 200}, [&](ui::Window&) { return b.render(); });
  EXPECT_NEAR(w.get("pane-bar-l1").bounds.height, 30, 0.01);
  EXPECT_EQ(w.get("pane-restore-l1").text, "重新运行");
  EXPECT_EQ(w.get("pane-close-l1").label, "移出多项目分屏（会话继续运行）");
  EXPECT_TRUE(w.find("pane-open-l1"));
  EXPECT_TRUE(w.find("pane-zoom-l1"));
  EXPECT_EQ(b.icon_of,
            (std::map<std::string, std::string, std::less<>>{{"pane-open-l1", "open"},
                                                             {"pane-zoom-l1", "maximize"},
                                                             {"pane-more-l1", "more"},
                                                             {"pane-close-l1", "close"}}));
  // The actions show only while the pointer is over the bar.
  EXPECT_FALSE(w.get("pane-actions-l1").visible_now);
  w.hover("pane-bar-l1");
  EXPECT_TRUE(w.get("pane-actions-l1").visible_now);
  // Button presses do not reach the card below.
  w.click("pane-close-l1");
  EXPECT_EQ(b.calls, std::vector<std::string>{"close"});
  // A zoomed layout offers to collapse back to all panes.
  b.in.zoomed = true;
  (void)b.render();
  // The render just above rewrote the map directly, so this does not depend on the window having
  // drawn again.
  EXPECT_EQ(b.icon_of["pane-zoom-l1"], "minimize");

  Bar board;
  board.in.session = {"l2", "会话", false, "", "", std::nullopt, std::nullopt, false};
  board.in.title = "会话";
  auto v = t.open({600, 200}, [&](ui::Window&) { return board.render(); });
  EXPECT_EQ(v.get("pane-close-l2").label, "关闭分屏（会话继续运行）");
  EXPECT_FALSE(v.find("pane-open-l2"));
  EXPECT_FALSE(v.find("pane-zoom-l2"));
  EXPECT_FALSE(v.find("pane-restore-l2"));
  // A double click on the bar toggles the zoom.
  const ui::Point p = v.get("pane-bar-l2").bounds.center();
  v.click(p);
  t.advance(ui::Millis(100));
  v.click(p);
  // The two clicks are 100 ms apart at one point and together make one toggle; a handler acting on
  // each click would log two. Counting the zoom entries ignores whatever else the clicks log.
  EXPECT_EQ(std::count(board.calls.begin(), board.calls.end(), "zoom"), 1);
}

}  // namespace
}  // namespace tarv::app::panes
