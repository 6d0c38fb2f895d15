/*
 * Checks the notice bar in two stages: first the plain functions that turn a NoticeInputs into
 * offers and a tone, then the drawn bar in a test window. The first stage runs as tables and
 * direct calls without opening a window. The second goes through a fixture that prepares Qt,
 * places the bar in a full-size relative parent and finds its parts by element id. Layout is
 * checked from the bounds of those parts, and behaviour by clicking them and reading what the
 * callbacks recorded.
 */
#include "window/notice_bar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::window {
namespace {

namespace uit = tarv::ui::testing;
using status::NoticeTone;

TEST(NoticeBar, OffersFitTheText) {
  struct Case {
    const char* name;
    NoticeInputs in;
    NoticeOffers offers;
  };
  const std::string folder(folder_permission_text());
  auto with = [](std::string text, auto&& change) {
    NoticeInputs in;
    in.text = std::move(text);
    change(in);
    return in;
  };
  auto none = [](NoticeInputs&) {};
  // Offers a row doesn't name keep their defaults, and the whole struct is compared, so an
  // unexpected extra offer fails too. The folder message alone gives folder_permission and
  // permissions; agent_restartable adds restart_agent, and core_needs_restart adds restart_core.
  const std::vector<Case> cases = {
      {"plain text", with("已停止", none), {}},
      {"restart hint inside a sentence",
       with("服务版本过旧，请重启后台服务后再试", none),
       {.permissions = true, .restart_core = true}},
      {"folder message, healthy service, no agent",
       with(folder, none),
       {.folder_permission = true, .permissions = true}},
      {"folder message with a live agent selected",
       with(folder, [](NoticeInputs& i) { i.agent_restartable = true; }),
       {.folder_permission = true, .permissions = true, .restart_agent = true}},
      {"folder message with an outdated service",
       with(folder, [](NoticeInputs& i) { i.core_needs_restart = true; }),
       {.folder_permission = true, .permissions = true, .restart_core = true}},
      {"folder message with a trailing space is another text",
       with(folder + " ", [](NoticeInputs& i) { i.agent_restartable = true; }),
       {}},
      {"undo wins over the receipt",
       with("已归档 3 个会话",
            [](NoticeInputs& i) {
              // Both flags are set, yet the expected value names undo alone: an undo offer
              // suppresses the receipt.
              i.undo_offered = true;
              i.receipt_offered = true;
            }),
       {.undo = true}},
      {"no undo on offer leaves the receipt",
       with("操作未确认", [](NoticeInputs& i) { i.receipt_offered = true; }),
       {.receipt = true}},
      {"reconnect while not connected",
       with("无法连接后台：x。可点击“重新连接”重试。",
            [](NoticeInputs& i) { i.reconnect_offered = true; }),
       {.reconnect = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(notice_offers(c.in), c.offers) << c.name;
}

TEST(NoticeBar, ExplicitToneHoldsOnlyForItsOwnText) {
  NoticeInputs in;
  in.text = "已复制项目路径";
  in.explicit_tone = std::pair{std::string("已复制项目路径"), NoticeTone::Success};
  EXPECT_EQ(notice_tone(in), NoticeTone::Success);
  // The stored text changes while in.text stays, so the pair no longer matches and the tone falls
  // back to the wording of the shown text.
  in.explicit_tone->first = "别的文字";
  EXPECT_EQ(notice_tone(in), status::notice(in.text));
}

class NoticeBarView : public ::testing::Test {
 protected:
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

// An empty text yields an empty optional, so the tests that dereference notice_bar directly must
// set a text first.
TEST_F(NoticeBarView, EmptyTextDrawsNothing) { EXPECT_FALSE(notice_bar({}, 0, {}).has_value()); }

TEST_F(NoticeBarView, ButtonsInOrderAndDismiss) {
  NoticeInputs in;
  in.text = "请重启后台服务";
  in.status_bar_shown = true;
  std::vector<std::string> ran;
  NoticeActions actions;
  actions.show_permissions = [&] { ran.push_back("permissions"); };
  actions.restart_core = [&] { ran.push_back("core"); };
  actions.dismiss = [&] { ran.push_back("dismiss"); };
  // The builder holds in and actions by reference, so both are declared before the window and
  // outlive it.
  auto w = app.open({900, 200}, [&](ui::Window&) {
    return ui::div().size_full().relative().child(*notice_bar(in, 1, actions));
  });
  auto perms = w.get("notice-system-permissions");
  auto core = w.get("notice-restart-core");
  EXPECT_LT(perms.bounds.x, core.bounds.x);
  EXPECT_FALSE(w.find("notice-folder-privacy"));
  EXPECT_FALSE(w.find("receipt"));
  const auto bar = w.get("window-notice-bar");
  // Gap between the bar's bottom edge and the window's: 34 with status_bar_shown set, against 14
  // in the long-text test, which leaves it alone.
  EXPECT_FLOAT_EQ(200 - (bar.bounds.y + bar.bounds.height), 34);
  w.click("notice-system-permissions");
  w.click("notice-restart-core");
  w.click("notice-dismiss");
  EXPECT_EQ(ran, (std::vector<std::string>{"permissions", "core", "dismiss"}));
}

TEST_F(NoticeBarView, LongTextNeverPushesTheButtonsOut) {
  NoticeInputs in;
  // Forty repeats of seven characters make 280, far more than fits on one line within the 760 px
  // limit.
  for (int i = 0; i < 40; ++i) in.text += "很长的提示文字";
  in.receipt_offered = true;
  auto w = app.open({1200, 300}, [&](ui::Window&) {
    return ui::div().size_full().relative().child(*notice_bar(in, 0, {}));
  });
  const auto bar = w.get("window-notice-bar");
  EXPECT_LE(bar.bounds.width, 760);
  const auto dismiss = w.get("notice-dismiss");
  // The right edge of the dismiss button must stay inside the bar, so it is the text that has to
  // give way.
  EXPECT_LE(dismiss.bounds.x + dismiss.bounds.width, bar.bounds.x + bar.bounds.width);
  EXPECT_GT(w.get("receipt").bounds.width, 0);
  EXPECT_FLOAT_EQ(300 - (bar.bounds.y + bar.bounds.height), 14);
}

}  // namespace
}  // namespace tarv::app::window
