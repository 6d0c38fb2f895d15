// The overlays above the terminal in a real offscreen window: which of
// them show for which facts, where the link hint goes, and what a press
// on the remote-size notice, the jump button and the status notice does.

#include "terminal/overlays.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"

namespace tarv::app::terminal {
namespace {

// Fills the window and is positioned, so that the overlays are laid out against its edges and the
// distances measured below are distances to the window's edges.
ui::Element root() { return ui::div().id("terminal-x").size_full().relative(); }

TEST(TerminalOverlays, EachShowsForItsFactsAndOnlyThen) {
  struct Case {
    const char* name;
    OverlayFacts facts;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  OverlayFacts hint;
  hint.capture_hint = true;
  // Both facts are set on purpose: the remote notice has to lose to the capture hint and not
  // merely be absent.
  hint.remote_sized = true;
  OverlayFacts remote;
  remote.remote_sized = true;
  OverlayFacts remote_with_status = remote;
  remote_with_status.status = "终端连接已关闭；刷新后可重新连接原运行";
  OverlayFacts jump;
  jump.jump_to_latest = true;
  OverlayFacts link;
  link.link = LinkHint{"src/main.cpp:12", "Ctrl+点击打开", false};
  // Only the listed ids are checked, so a row with an empty hidden list says nothing about the
  // other overlays. The drop layer is present even with no facts set.
  const std::vector<Case> cases = {
      {"nothing",
       {},
       {"terminal-drop-x"},
       {"terminal-mouse-hint-x", "terminal-remote-sized-x", "terminal-scroll-bottom-x",
        "terminal-status-x", "terminal-link-hint-x"}},
      {"the capture hint hides the remote notice",
       hint,
       {"terminal-mouse-hint-x"},
       {"terminal-remote-sized-x"}},
      {"remote sized", remote, {"terminal-remote-sized-x"}, {"terminal-mouse-hint-x"}},
      {"a status hides the remote notice",
       remote_with_status,
       {"terminal-status-x"},
       {"terminal-remote-sized-x"}},
      {"scrolled back", jump, {"terminal-scroll-bottom-x"}, {}},
      {"a hovered link", link, {"terminal-link-hint-x"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayFacts facts = c.facts;
    // The launch id is the suffix of every overlay id, which is why the expected names end in -x.
    facts.launch_id = "x";
    // A new app for each case, so no element or hover state carries over from the one before.
    ui::testing::TestApp app;
    auto win = app.open({600, 300}, [&](ui::Window&) {
      // The actions are left empty: drawing the overlays does not need them, only pressing does.
      return add_overlays(root(), facts, {}, theme::palette(theme::Scheme::Dark));
    });
    for (const auto& id : c.shown) EXPECT_TRUE(win.find(ui::ElementId(id))) << id;
    for (const auto& id : c.hidden) EXPECT_FALSE(win.find(ui::ElementId(id))) << id;
  }
  ui::testing::TestApp app;
  OverlayFacts texts = hint;
  texts.launch_id = "x";
  texts.jump_to_latest = true;
  auto win = app.open({600, 300}, [&](ui::Window&) {
    return add_overlays(root(), texts, {}, theme::palette(theme::Scheme::Light));
  });
  EXPECT_EQ(win.get("terminal-mouse-hint-x").text, "程序已接管鼠标 · 按住 Shift 拖动可保持选区");
  EXPECT_EQ(win.get("terminal-scroll-bottom-x").text, "回到最新");
  // The accessible label says more than the visible text, so the two are checked separately.
  EXPECT_EQ(win.get("terminal-scroll-bottom-x").label, "回到最新输出");
  EXPECT_EQ(win.get("terminal-scroll-bottom-x").role, ui::Role::Button);
}

TEST(TerminalOverlays, TheLinkHintMovesToTheTopWhenTheBottomIsBusy) {
  struct Case {
    const char* name;
    bool near_bottom;
    std::string status;
    bool capture_hint, remote;
    bool at_top;
  };
  // Being near the bottom moves the hint up only while neither the capture hint nor the remote
  // notice is there; in the last two rows it stays low. A status moves it up even when the pointer
  // is elsewhere.
  const std::vector<Case> cases = {
      {"plain", false, "", false, false, false},
      {"near the bottom", true, "", false, false, true},
      {"a status", false, "进程已退出", false, false, true},
      {"near the bottom with the capture hint", true, "", true, false, false},
      {"near the bottom while remote sized", true, "", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayFacts f;
    f.launch_id = "x";
    f.hover_near_bottom = c.near_bottom;
    f.status = c.status;
    f.capture_hint = c.capture_hint;
    f.remote_sized = c.remote;
    f.link = LinkHint{"/tmp/gone.txt", "文件不存在", true};
    ui::testing::TestApp app;
    auto win = app.open({600, 300}, [&](ui::Window&) {
      return add_overlays(root(), f, {}, theme::palette(theme::Scheme::Dark));
    });
    const auto box = win.get("terminal-link-hint-x").bounds;
    // The window is 300 high, so 150 splits it into top and bottom halves.
    EXPECT_EQ(box.y < 150, c.at_top) << box.y;
    // The element's text is its pieces joined without a gap, hence no space before the dot.
    EXPECT_EQ(win.get("terminal-link-hint-x").text, "/tmp/gone.txt· 文件不存在");
  }
}

TEST(TerminalOverlays, PressesReclaimTheSizeJumpToTheLatestAndDismissTheStatus) {
  ui::testing::TestApp app;
  // One list for all three actions, so the final comparison checks their order and number as well
  // as which ones ran.
  std::vector<std::string> done;
  OverlayFacts f;
  f.launch_id = "x";
  f.remote_sized = true;
  f.jump_to_latest = true;
  OverlayActions a;
  a.reclaim_size = [&](ui::Window&) { done.push_back("reclaim"); };
  a.jump_to_latest = [&](ui::Window&) { done.push_back("jump"); };
  a.dismiss_status = [&](ui::Window&) { done.push_back("dismiss"); };
  bool dismissable = true;
  std::string status;
  // The builder captures by reference and rebuilds the facts on each draw, so changing `status` or
  // `dismissable` takes effect at the next refresh.
  auto win = app.open({600, 300}, [&](ui::Window&) {
    OverlayFacts now = f;
    now.status = status;
    now.status_dismissable = dismissable;
    return add_overlays(root(), now, a, theme::palette(theme::Scheme::Dark));
  });
  win.click(ui::ElementId("terminal-remote-sized-x"));
  win.click(ui::ElementId("terminal-scroll-bottom-x"));
  status = "进程已退出";
  // The status notice is not in the drawn tree until this redraw, and the click below has to find
  // it there.
  win.window().refresh();
  win.click(ui::ElementId("terminal-status-x"));
  dismissable = false;
  win.window().refresh();
  // The notice is still shown but can no longer be dismissed, so this click must add nothing: the
  // list holds a single "dismiss".
  win.click(ui::ElementId("terminal-status-x"));
  EXPECT_EQ(done, (std::vector<std::string>{"reclaim", "jump", "dismiss"}));
}

TEST(TerminalOverlays, TheStatusSitsCentredAtTheBottomAndLiftsTheJumpButton) {
  ui::testing::TestApp app;
  OverlayFacts f;
  f.launch_id = "x";
  f.jump_to_latest = true;
  auto win = app.open({600, 300}, [&](ui::Window&) {
    return add_overlays(root(), f, {}, theme::palette(theme::Scheme::Dark));
  });
  auto jump = win.get(ui::ElementId("terminal-scroll-bottom-x")).bounds;
  // The right and bottom gaps are worked out from the 600 x 300 window, as bounds are measured
  // from its top left corner.
  EXPECT_FLOAT_EQ(300 - jump.bottom(), 14);
  EXPECT_FLOAT_EQ(600 - jump.right(), 18);
  // The builder reads `f` by reference, so the new status appears after the refresh.
  f.status = "终端连接已关闭；刷新后可重新连接原运行";
  win.window().refresh();
  const auto status = win.get(ui::ElementId("terminal-status-x")).bounds;
  EXPECT_FLOAT_EQ(300 - status.bottom(), 10);
  EXPECT_NEAR(status.center().x, 300, 1);
  // A short notice is only as wide as it needs to be; the cap is tested with the long one below.
  EXPECT_LT(status.width, 560);
  // Read again because the earlier bounds belong to the frame without a notice. The gap grows from
  // 14 to 48, which lifts the button clear of the status.
  jump = win.get(ui::ElementId("terminal-scroll-bottom-x")).bounds;
  EXPECT_FLOAT_EQ(300 - jump.bottom(), 48);
  // A long notice is held to 560 px.
  f.status = std::string(200, 'x');
  win.window().refresh();
  EXPECT_NEAR(win.get(ui::ElementId("terminal-status-x")).bounds.width, 560, 1);
}

TEST(TerminalOverlays, TheJumpButtonNeedsTwoRowsBelowTheViewport) {
  struct Case {
    std::uint64_t total, offset, visible;
    bool shown;
  };
  // The rows below the viewport are total - offset - visible: 100 - 69 - 30 = 1 keeps the button
  // hidden, and offset 68 leaves 2 and shows it. When everything fits, as with 30 of 30, there are
  // none.
  const Case cases[] = {
      {30, 0, 30, false},  {100, 70, 30, false}, {100, 69, 30, false},
      {100, 68, 30, true}, {100, 0, 30, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(jump_to_latest_shown(c.total, c.offset, c.visible), c.shown)
        << c.total << " " << c.offset << " " << c.visible;
}

}  // namespace
}  // namespace tarv::app::terminal
