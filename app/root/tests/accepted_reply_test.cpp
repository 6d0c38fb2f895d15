// A mutation the service took but has not finished ("accepted" or
// "pending"), against a scripted service: the window keeps what it shows,
// says the operation is waiting, offers the receipt check and no undo.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app {
namespace {

TEST(AcceptedReply, TheWindowWaitsOffersTheReceiptAndNoUndo) {
  ui::testing::ensure_qt();
  for (const auto state : {protocol::OperationState::Accepted, protocol::OperationState::Pending}) {
    SCOPED_TRACE(static_cast<int>(state));
    auto a = app::testing::session("a", "/p");
    a.phase = domain::LaunchPhase::Exited;
    const std::vector<protocol::Session> all{a, app::testing::session("b", "/p")};
    app::testing::ScriptedDesktop s(all, {900, 600});
    ASSERT_TRUE(s.link);
    s.answers["session.recovery.plan"] = [a](const json::Value&) {
      protocol::RecoveryPlan plan;
      plan.session = a;
      plan.can_archive = true;
      plan.can_remove = true;
      plan.open_params.emplace();
      return json::to_value(plan);
    };
    s.answers["session.archive"] = [a, state](const json::Value&) {
      protocol::SessionUpdated u;
      u.session = a;  // not archived yet
      u.operation_state = state;
      return json::to_value(u);
    };
    ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
    s.run(commands::SelectSession{"l-a"});
    s.run(commands::ArchiveSession{"l-a"});
    ASSERT_TRUE(s.serve_until([&] { return s.count("session.archive") == 1 && !s.d().busy(); }))
        << s.d().status();
    EXPECT_EQ(s.d().status(),
              "后台已受理归档会话，正在等待结果。可核对上次操作回执，请勿重复提交。");
    EXPECT_EQ(s.d().selected_launch(), "l-a") << "the run stays where it is shown";
    EXPECT_FALSE(s.d().batches().undo_offer());
    ASSERT_TRUE(s.serve_until([&] { return s.w->find("receipt").has_value(); }));
    EXPECT_EQ(s.w->get("receipt").text, "核对上次操作");
    EXPECT_FALSE(s.w->find("notice-undo"));
  }
}

}  // namespace
}  // namespace tarv::app
