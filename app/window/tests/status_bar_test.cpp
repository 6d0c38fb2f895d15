/*
 * Checks the status bar's decisions one function at a time and then the drawn result.
 * status_bar_shown decides between the full bar and a thin strip, link_label words and colours the
 * connection, and process_text describes a session that is no longer running. Those are table
 * tests over StatusBarInputs; the fixture's tests draw status_bar from the same struct in a
 * window, read texts and sizes by element id, click the buttons and compare reference pictures.
 */
#include "window/status_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;
using client::ConnectionState;
using domain::LaunchPhase;

std::string golden(const std::string& name) {
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

// The healthy state: connected and synced, with nothing else set. The visibility rows each change
// one field of it, so a failing row points at the condition responsible.
StatusBarInputs ready() {
  StatusBarInputs in;
  in.connection = ConnectionState::Ready;
  in.synced = true;
  return in;
}

TEST(StatusBar, ShownOnlyWhileSomethingNeedsReporting) {
  struct Case {
    const char* name;
    StatusBarInputs in;
    bool shown;
  };
  auto not_synced = ready();
  not_synced.synced = false;
  auto no_client = ready();
  // An empty connection means there is no client at all, which is distinct from a client reporting
  // Disconnected.
  no_client.connection.reset();
  auto connecting = ready();
  connecting.connection = ConnectionState::Connecting;
  auto narrow = ready();
  narrow.hidden = HiddenPanel::Changes;
  auto needing = ready();
  // Sessions waiting for the user are counted in the bar but don't bring it up, so 3 of them on a
  // healthy window still expect false.
  needing.needing = 3;
  const std::vector<Case> cases = {
      {"healthy", ready(), false},
      {"not synced", not_synced, true},
      {"no client", no_client, true},
      {"connecting", connecting, true},
      {"narrow window hides a panel", narrow, true},
      {"attention alone does not show the bar", needing, false},
  };
  for (const auto& c : cases) EXPECT_EQ(status_bar_shown(c.in), c.shown) << c.name;
}

TEST(StatusBar, LinkLabelFirstMatchWins) {
  struct Case {
    std::optional<ConnectionState> state;
    bool synced;
    bool in_flight;
    LinkLabel label;
  };
  // A Ready connection is judged by synced. Without one, in_flight turns both Disconnected and no
  // client into the connecting label; a leftover synced flag doesn't make a lost connection look
  // connected.
  const std::vector<Case> cases = {
      {ConnectionState::Connecting, false, false, {"连接中", LinkColour::Accent}},
      {ConnectionState::Ready, false, false, {"同步中", LinkColour::Accent}},
      {ConnectionState::Ready, true, false, {"本机", LinkColour::Connected}},
      {ConnectionState::Disconnected, true, true, {"连接中", LinkColour::Accent}},
      {std::nullopt, false, true, {"连接中", LinkColour::Accent}},
      {ConnectionState::Disconnected, true, false, {"未连接", LinkColour::NotConnected}},
      {std::nullopt, false, false, {"未连接", LinkColour::NotConnected}},
  };
  for (const auto& c : cases) {
    StatusBarInputs in;
    in.connection = c.state;
    in.synced = c.synced;
    in.in_flight = c.in_flight;
    EXPECT_EQ(link_label(in), c.label) << c.label.text;
  }
}

TEST(StatusBar, ProcessSegment) {
  struct Case {
    std::optional<LaunchPhase> phase;
    std::optional<std::int32_t> code;
    std::optional<std::string> text;
  };
  // No phase or Running gives no text. Exited with a code prints it, sign included, as with -9;
  // zero is a real code and differs from a missing one. Without a code, the physical text is used.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {LaunchPhase::Running, std::nullopt, std::nullopt},
      {LaunchPhase::Exited, 0, "进程已退出 · 代码 0"},
      {LaunchPhase::Exited, -9, "进程已退出 · 代码 -9"},
      {LaunchPhase::Exited, std::nullopt, "已结束"},
      {LaunchPhase::Starting, std::nullopt, "已结束"},
  };
  for (const auto& c : cases) {
    StatusBarInputs in;
    in.phase = c.phase;
    in.exit_code = c.code;
    // Set for every row, so the rows expecting no text also prove that physical isn't shown for a
    // running or absent process.
    in.physical = "已结束";
    EXPECT_EQ(process_text(in), c.text);
  }
}

class StatusBarView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

TEST_F(StatusBarView, HealthyWindowGetsTheEightPixelStrip) {
  // The growing sibling above takes up the spare height of the 60 px window, leaving the strip at
  // its own 8 px.
  auto w = app.open({600, 60}, [](ui::Window&) {
    return ui::div()
        .size_full()
        .flex_col()
        .child(ui::div().flex_1())
        .child(status_bar(ready(), 0, {}));
  });
  EXPECT_FALSE(w.find("status-bar"));
  EXPECT_FLOAT_EQ(w.get("status-strip").bounds.height, 8);
}

TEST_F(StatusBarView, DisconnectedBarCountsEveryNeedAndRunsItsButtons) {
  int activity = 0, refresh = 0, reconnect = 0;
  StatusBarInputs in;
  // connection is left unset, so the bar must say it is not connected and add that the last synced
  // content is shown.
  in.listed = true;
  in.needing = 11;
  in.phase = LaunchPhase::Exited;
  in.exit_code = 0;
  in.hidden = HiddenPanel::Files;
  // The callbacks are given by position and share one shape, so their order must follow the
  // struct's fields: activity, refresh, reconnect.
  StatusBarActions actions{[&] { ++activity; }, [&] { ++refresh; }, [&] { ++reconnect; }};
  auto w = app.open({900, 40}, [&](ui::Window&) { return status_bar(in, 1, actions); });
  EXPECT_EQ(w.get("status-connection").text, "未连接· 显示上次同步内容");
  EXPECT_EQ(w.get("status-process").text, "进程已退出 · 代码 0");
  // Two digits are shown in full; the count isn't capped at 9.
  EXPECT_EQ(w.get("status-attention").text, "11 个需要处理");
  EXPECT_EQ(w.get("status-attention").label, "11 个会话需要处理，打开会话动态");
  EXPECT_EQ(w.get("status-narrow").text, "窗口较窄，文件面板已暂时隐藏");
  EXPECT_FLOAT_EQ(w.get("status-bar").bounds.height, 26);
  EXPECT_FLOAT_EQ(w.get("connect").bounds.width, 24);
  w.click("status-attention");
  w.click("sync");
  w.click("connect");
  EXPECT_EQ(activity, 1);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(reconnect, 1);
}

TEST_F(StatusBarView, MatchesItsReferencePictures) {
  StatusBarInputs in;
  // synced stays unset, so the pictures show the syncing label, along with two waiting sessions,
  // exit code 1 and the hidden changes panel.
  in.connection = ConnectionState::Ready;
  in.listed = true;
  in.needing = 2;
  in.phase = LaunchPhase::Exited;
  in.exit_code = 1;
  in.hidden = HiddenPanel::Changes;
  for (auto [scheme, file] : {std::pair{std::uint8_t{0}, "status-bar-light.png"},
                              std::pair{std::uint8_t{1}, "status-bar-dark.png"}}) {
    auto w = app.open({760, 40}, [&, scheme = scheme](ui::Window&) {
      return ui::div()
          .size_full()
          .bg(ui::rgba(theme::palette(scheme).window_fill))
          .flex_col()
          .child(status_bar(in, scheme, {}));
    });
    auto result = uit::compare_golden(w.window(), golden(file));
    EXPECT_TRUE(result.ok) << file << ": " << result.message;
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::window
