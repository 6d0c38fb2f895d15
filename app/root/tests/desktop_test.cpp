// The root entity offscreen, without a service: what it says when the
// service cannot be reached, the guard in front of every state-changing
// command, and the palette's keys.
#include "root/desktop.hpp"

#include <gtest/gtest.h>

#include "root/tests/offline_desktop.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  Fixture() {
    t->register_action("tarv::QuickAccess");
    t->register_action("tarv::NewSession");
    (void)t->bind_keys({{"cmd-k", "tarv::QuickAccess", ""}, {"cmd-t", "tarv::NewSession", ""}});
    open_window();
  }
  const Desktop& d() { return desktop.read(); }
};

TEST(Desktop, AFailedConnectSaysWhyAndOffersReconnect) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  EXPECT_TRUE(f.d().status().starts_with("无法连接后台：")) << f.d().status();
  EXPECT_TRUE(f.d().status().ends_with("。可点击“重新连接”重试。")) << f.d().status();
  EXPECT_FALSE(f.d().synced());
  // The button the text names is there, beside it in the notice bar, and
  // reconnects; the status bar below says the window is not connected.
  EXPECT_EQ(f.w->get("status-line").text, f.d().status());
  EXPECT_EQ(f.w->get("window-notice-bar").text, f.d().status() + "重新连接");
  EXPECT_TRUE(f.w->get("status-connection").text.starts_with("未连接"));
  ASSERT_TRUE(f.w->find("reconnect"));
  EXPECT_GT(f.w->get("reconnect").bounds.width, 0);
  f.w->click("reconnect");
  // A connect to a missing program can fail before the click returns; while
  // one runs, the button is not offered.
  if (f.d().busy()) {
    EXPECT_FALSE(f.w->find("reconnect"));
  }
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  EXPECT_TRUE(f.w->find("reconnect"));
}

TEST(Desktop, StateChangingCommandsWaitForAConnection) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.mutations().open(Desktop::mutation_host(), d,
                       {d.options().command, d.options().args, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt},
                       cx);
  });
  EXPECT_EQ(f.d().status(), not_connected_text);
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.session_actions().stop(d, Desktop::session_actions_host(), cx);
  });
  EXPECT_EQ(f.d().status(), not_connected_text);
  // The button the refusal names is the one the window shows.
  EXPECT_NE(f.d().status().find("“重新连接”"), std::string::npos) << f.d().status();
  f.t.run_until_idle();
  ASSERT_TRUE(f.w->find("reconnect"));
  EXPECT_EQ(f.w->get("reconnect").text, "重新连接");
  // The failed connect left no operation in flight: a reconnect starts.
  f.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::Reconnect{}, cx); });
  EXPECT_TRUE(f.d().busy());
  EXPECT_EQ(f.d().status(), sync::connecting_text);
  // Pressing reconnect again meanwhile does nothing.
  f.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::Reconnect{}, cx); });
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
}

TEST(Desktop, PaletteOpensFiltersMovesAndCloses) {
  ui::testing::ensure_qt();
  Fixture f;
  f.t.run_until_idle();
  f.w->press("cmd-k");
  ASSERT_TRUE(f.d().palette_state().open);
  ASSERT_TRUE(f.w->find("palette"));
  f.w->type("同步");
  EXPECT_EQ(f.d().palette_state().query, "同步");
  auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), f.d());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].title, "同步会话");
  f.w->press("backspace");
  EXPECT_EQ(f.d().palette_state().query, "同");
  f.w->press("down");
  f.w->press("up");
  EXPECT_EQ(f.d().palette_state().selected, 0u);
  f.w->press("escape");
  EXPECT_FALSE(f.d().palette_state().open);
  EXPECT_FALSE(f.w->find("palette"));
}

TEST(Desktop, TextThePaletteRefusesIsSaidInTheStatus) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  f.w->press("cmd-k");
  f.w->type("ab");
  // One committed text over the input's budget (letters would be typed
  // as keys, one at a time).
  std::string big;
  while (big.size() <= input::kSingleLineBudget) big += "字";
  f.w->type(big);
  EXPECT_EQ(f.d().status(), input::kBudgetRefusal);
  EXPECT_EQ(f.d().palette_state().query, "ab");  // the query is kept
}

TEST(Desktop, ADigitInAnEmptyAgentsListStartsThatRow) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  // Not a project and not started for a session: a folder would be asked
  // first, but without a service no project can be added, so none is.
  f.w->press("cmd-t");
  EXPECT_FALSE(f.d().palette_state().open);
  EXPECT_TRUE(f.t->scripted_dialogs()->path_prompts().empty());
  EXPECT_EQ(f.d().status(), not_connected_text);
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    d.palette(cx).open(palette::PaletteMode::Agents, std::nullopt);
  });
  f.w->type("0");
  EXPECT_EQ(f.d().palette_state().query, "0");  // not a launch digit: a search
  f.w->press("backspace");
  ASSERT_EQ(palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), f.d()).at(0).title,
            "当前命令");
  f.w->type("1");
  // The first row ran (and was refused: no service), the query untouched.
  EXPECT_FALSE(f.d().palette_state().open);
  EXPECT_EQ(f.d().palette_state().query, "");
  EXPECT_EQ(f.d().status(), not_connected_text);
}

TEST(Desktop, ADigitWithNoAgentBehindItBecomesTheQuery) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  const auto rows = [&] {
    return palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), f.d());
  };
  // Typed as keys, ASCII and full width: each is a search for itself.
  for (const std::string digit : {"9", "\uFF19"}) {
    SCOPED_TRACE(digit);
    f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
      d.palette(cx).open(palette::PaletteMode::Agents, std::nullopt);
    });
    ASSERT_FALSE(palette::quick_launch_index(rows(), 8));
    f.w->type(digit);
    EXPECT_TRUE(f.d().palette_state().open);
    EXPECT_EQ(f.d().palette_state().query, digit);
    f.w->press("escape");
  }
}

TEST(Desktop, AReceiptCheckWithoutAnOperationSaysSoAndSendsNothing) {
  ui::testing::ensure_qt();
  Fixture f;
  ASSERT_TRUE(f.t->run_until([&] { return !f.d().busy(); }, ui::Millis(10000)));
  EXPECT_FALSE(f.d().pipeline().receipt_offered());
  EXPECT_FALSE(f.w->find("receipt"));
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) {
    operations::ReceiptCheck::check(Desktop::receipt_host(), d, cx);
  });
  EXPECT_EQ(f.d().status(), "暂无可核对的操作回执；请先连接后台并同步当前记录。");
  EXPECT_FALSE(f.d().busy());
}

}  // namespace
}  // namespace tarv::app
