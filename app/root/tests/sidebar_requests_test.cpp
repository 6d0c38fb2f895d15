// The sidebar's organize requests (pin, unread, hide, remind) go beside
// the window's other operations: neither waits for one in flight nor
// blocks the next, and keeps no receipt of its own; a failure is said as
// every operation's is.
#include <gtest/gtest.h>

#include "operations/operation_texts.hpp"
#include "operations/pipeline.hpp"
#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

TEST(SidebarRequests, OrganizeGoesBesideOtherOperationsAndSaysItsFailure) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s(
      {app::testing::session("a", "/p", 2), app::testing::session("b", "/p", 1)});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();

  // Pinning "a": the service holds its answer, and the window stays free.
  s.run(commands::Organize{"l-a", 0, 1});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.organize") == 1; }));
  EXPECT_FALSE(s.d().busy());
  // Marking "b" unread meanwhile is sent at once.
  s.run(commands::Organize{"l-b", 1, 1});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.organize") == 2; }));
  EXPECT_NE(s.d().status(), busy_text);

  // How each ended is said as any operation's end is; none of them is the
  // last operation, so no receipt check is offered.
  struct Case {
    const char* name;
    std::optional<json::Value> data;
  };
  json::Object rejected;
  rejected.set("operation_state", "rejected");
  const Case cases[] = {{"unknown", std::nullopt}, {"rejected", json::Value(std::move(rejected))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(s.pending["session.organize"].empty());
    const auto [id, params] = s.pending["session.organize"].front();
    s.pending["session.organize"].erase(s.pending["session.organize"].begin());
    s.link->reply_error(id, "lost on the way", c.data);
    const auto said = commands::operation_error_message(
        client::Error(protocol::RpcError{-32000, "lost on the way", c.data}));
    ASSERT_TRUE(s.serve_until([&] { return s.d().status() == said; })) << s.d().status();
    EXPECT_FALSE(s.d().pipeline().receipt_offered());
  }
}

// While a guarded operation waits for its answer, organizing and adopting a
// worktree are still sent.
TEST(SidebarRequests, OrganizeAndAdoptionAreSentWhileAnOperationIsOut) {
  ui::testing::ensure_qt();
  app::testing::ScriptedDesktop s(
      {app::testing::session("a", "/p", 2), app::testing::session("c", "/p")});
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::StopSession{"l-c"});
  ASSERT_TRUE(s.prompt_says("停止所选的 CLI 运行？"));
  s.answer_prompt(1);
  ASSERT_TRUE(s.serve_until([&] { return s.d().busy(); })) << s.d().status();

  s.run(commands::Organize{"l-a", 0, 1});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.organize") == 1; })) << s.d().status();
  s.run(commands::AdoptWorktree{"ws-p", "/p-wt"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("worktree.adopt") == 1; })) << s.d().status();
  EXPECT_NE(s.d().status(), busy_text);
  EXPECT_TRUE(s.d().busy());
}

}  // namespace
}  // namespace tarv::app
