// The sidebar's state-changing requests take the one operation road: while
// one is out, the next is refused with the pipeline's words and never sent;
// a failure whose outcome is unknown is said as every operation's is and
// offers the receipt check of its own request.
#include <gtest/gtest.h>

#include "operations/operation_texts.hpp"
#include "operations/pipeline.hpp"
#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

TEST(SidebarRequests, OrganizeWaitsForTheOperationInFlightAndSettlesAsEveryOperation) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s(
      {app::testing::session("a", "/p", 2), app::testing::session("b", "/p", 1)});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();

  // Pinning "a": the service holds its answer.
  s.run(commands::Organize{"l-a", 0, 1});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.organize") == 1; }));
  EXPECT_TRUE(s.d().busy());
  // Marking "b" unread meanwhile is refused and not sent.
  s.run(commands::Organize{"l-b", 1, 1});
  EXPECT_EQ(s.d().status(), busy_text);
  s.serve_until([] { return false; }, 20);
  EXPECT_EQ(s.count("session.organize"), 1u);

  // How it ended is said as any operation's end is; an unknown outcome
  // offers the receipt check, a refusal changed nothing.
  struct Case {
    const char* name;
    std::optional<json::Value> data;
    bool receipt;
  };
  json::Object rejected;
  rejected.set("operation_state", "rejected");
  const Case cases[] = {{"unknown", std::nullopt, true},
                        {"rejected", json::Value(std::move(rejected)), false}};
  std::size_t sent = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (sent > 1) {
      s.run(commands::Organize{"l-b", 1, 1});
      ASSERT_TRUE(s.serve_until([&] { return s.count("session.organize") == sent; }));
    }
    ++sent;
    for (const auto& [id, params] : s.pending["session.organize"])
      s.link->reply_error(id, "lost on the way", c.data);
    s.pending["session.organize"].clear();
    ASSERT_TRUE(s.serve_until([&] { return !s.d().busy(); }));
    EXPECT_EQ(s.d().status(), commands::operation_error_message(client::Error(
                                  protocol::RpcError{-32000, "lost on the way", c.data})));
    EXPECT_EQ(s.d().pipeline().receipt_offered(), c.receipt);
  }
}

}  // namespace
}  // namespace tarv::app
