// A page of a folder's older sessions, merged into the list of a window
// against a scripted service: the page is the service's word from before
// the user read a turn here, and that turn stays read on the row it adds.
#include <gtest/gtest.h>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app {
namespace {

// A run of "/p" whose agent finished turn 3, which the service still
// holds unread.
protocol::Session unread_turn(std::string id) {
  auto s = app::testing::finished(std::move(id), "/p", true);
  domain::Attention a;
  a.turn_token.launch_id = s.launch_id;
  a.turn_token.sequence = 3;
  a.reason = domain::AttentionReason::turn_finished(domain::Outcome::completed());
  a.event_id = "E";
  a.occurred_at = 1000;
  s.details.attention = a;
  return s;
}

// The first list holds "a" and the older "c"; a later snapshot holds only
// "a", and the folder's next page brings "c" back as the service knew it.
struct OlderRun : app::testing::ScriptedDesktop {
  bool resynced = false;
  OlderRun() : ScriptedDesktop({}, {1100, 700}) {
    answers["session.watch"] = [this](const json::Value&) {
      protocol::Snapshot snap;
      snap.revision = resynced ? 9 : 1;
      snap.sessions = {app::testing::session("a", "/p")};
      if (!resynced) snap.sessions.push_back(unread_turn("c"));
      return json::to_value(snap);
    };
    answers["session.read"] = [](const json::Value&) {
      protocol::SessionUpdated u;
      u.session = unread_turn("c");
      u.operation_state = protocol::OperationState::Succeeded;
      return json::to_value(u);
    };
    answers["session.folder.list"] = [](const json::Value&) {
      protocol::FolderSessionsPage page;
      page.cwd = "/p";
      page.sessions = {unread_turn("c")};
      page.revision = 9;
      return json::to_value(page);
    };
  }
  const protocol::Session* listed(const std::string& launch) {
    for (const auto& s : d().data().sessions)
      if (s.launch_id == launch) return &s;
    return nullptr;
  }
};

TEST(FolderPageMarks, ATurnReadHereStaysReadOnTheRowAPageAdds) {
  ui::testing::ensure_qt();
  OlderRun s;
  ASSERT_TRUE(s.link && s.serve_until([&] { return s.d().synced() && s.listed("l-c"); }))
      << s.d().status();
  s.run(commands::SelectSession{"l-c"});
  ASSERT_TRUE(s.serve_until([&] { return s.count("session.read") == 1; })) << s.d().status();
  ASSERT_FALSE(s.listed("l-c")->details.unread);
  s.run(commands::SelectSession{"l-a"});

  // A revision gap: the window takes a fresh snapshot, which no longer
  // lists the older run.
  s.resynced = true;
  protocol::SessionDelta gap;
  gap.revision = 9;
  gap.base_revision = 8;
  s.notify_update(json::to_value(protocol::SessionUpdate(gap)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == 9u && s.d().synced(); }));
  ASSERT_FALSE(s.listed("l-c"));

  s.run(commands::LoadMoreFolder{"/p"});
  ASSERT_TRUE(s.serve_until([&] { return s.listed("l-c") != nullptr; })) << s.d().status();
  EXPECT_FALSE(s.listed("l-c")->details.unread) << "the page brought back a turn read here";
}

}  // namespace
}  // namespace tarv::app
