// The selected run's record asked of the service when the synced list does
// not hold it: a newer selection drops the question, and the question and a
// notification's own lookup never drop each other.
#include <gtest/gtest.h>

#include <deque>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

json::Value restored_snapshot(std::uint64_t revision, std::vector<protocol::Session> sessions) {
  protocol::Snapshot s;
  s.revision = revision;
  s.sessions = std::move(sessions);
  return json::to_value(s);
}

json::Value found_record(const protocol::Session& session) {
  protocol::SessionFound f;
  f.session = session;
  return json::to_value(f);
}

// A window that reopens on run "l-gone", which the service's list no longer
// holds; each sync start takes the next prepared snapshot, and lookups wait
// for the test.
struct Restored : app::testing::ScriptedDesktop {
  std::deque<json::Value> watch_replies;

  explicit Restored(const std::function<void(options::Options&)>& adjust = {})
      : ScriptedDesktop({}, {900, 500}, [&](options::Options& o) {
          o.view.state.launch_id = "l-gone";
          if (adjust) adjust(o);
        }) {
    answers["session.watch"] = [this](const json::Value&) {
      auto reply = watch_replies.empty() ? restored_snapshot(1, {}) : watch_replies.front();
      if (!watch_replies.empty()) watch_replies.pop_front();
      return reply;
    };
  }
  // Replies to every waiting lookup with the record of the session or run
  // it names.
  void answer_lookups(const std::vector<protocol::Session>& records) {
    for (const auto& [id, params] : pending["session.get"]) {
      auto lookup = json::from_value<protocol::SessionLookup>(params);
      for (const auto& r : records)
        if (lookup && (lookup->session_id == r.session_id || lookup->launch_id == r.launch_id))
          link->reply(id, found_record(r));
    }
    pending["session.get"].clear();
  }
};

TEST(RecordLookup, ANewerSelectionDropsTheLookupOfTheRunLeftBehind) {
  ui::testing::ensure_qt();
  Restored s;
  ASSERT_TRUE(s.link);
  s.watch_replies.push_back(restored_snapshot(
      1, {app::testing::session("a", "/p", 2), app::testing::session("b", "/p", 1)}));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced() && s.count("session.get") == 1; }))
      << s.d().status();
  ASSERT_EQ(s.d().selected_launch(), "l-gone");

  s.run(commands::SelectSession{"l-b"});
  ASSERT_EQ(s.d().selected_launch(), "l-b");
  const auto status = s.d().status();
  // The service's late answer about the run left behind changes nothing.
  s.answer_lookups({app::testing::session("gone", "/p")});
  s.serve_until([] { return false; }, 50);
  EXPECT_EQ(s.d().selected_launch(), "l-b");
  ASSERT_NE(s.d().selected_session(), nullptr);
  EXPECT_EQ(s.d().selected_session()->launch_id, "l-b");
  EXPECT_EQ(s.d().status(), status);
}

TEST(RecordLookup, ANotificationsLookupOutlivesTheSelectedRunsLookup) {
  ui::testing::ensure_qt();
  Restored s([](options::Options& o) {
    o.navigate = protocol::NavigationTarget{"host-a", "c", "l-c", 0};
  });
  ASSERT_TRUE(s.link);
  s.watch_replies.push_back(restored_snapshot(3, {app::testing::session("a", "/p")}));
  // The notification's run is not listed: the window asks for it.
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced() && s.count("session.get") == 1; }))
      << s.d().status();

  // A new sync meanwhile: the restored run is missing from it too, so the
  // window asks for that run's record as well.
  protocol::SessionDelta gap;
  gap.revision = 9;
  gap.base_revision = 8;
  s.watch_replies.push_back(restored_snapshot(9, {app::testing::session("a", "/p")}));
  s.notify_update(json::to_value(protocol::SessionUpdate(gap)));
  ASSERT_TRUE(s.serve_until([&] {
    return s.d().data().revision == 9u && s.d().synced() && s.count("session.get") == 2;
  })) << s.d().status();

  s.answer_lookups({app::testing::session("c", "/p"), app::testing::session("gone", "/p")});
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-c"; })) << s.d().status();
}

}  // namespace
}  // namespace tarv::app
