// The root entity's sync against a scripted service (the client library's
// fake service behind its relay bridge): a first snapshot older than the
// list on screen says so and syncs again; a delta that skips a revision
// starts a new sync; a delta on its base is merged; a phone asking to
// connect is answered from the window's question, once per request; a
// navigation without its nonce or a whole target is ignored.
#include <gtest/gtest.h>

#include <deque>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app {
namespace {

json::Value snapshot(std::uint64_t revision, std::vector<protocol::Session> sessions) {
  protocol::Snapshot s;
  s.revision = revision;
  s.sessions = std::move(sessions);
  return json::to_value(s);
}

// The service answers each sync start with the next prepared snapshot
// (an empty one when none is left) and counts them.
struct Scripted : app::testing::ScriptedDesktop {
  std::deque<json::Value> watch_replies;
  int watches = 0;
  std::vector<json::Value> pair_answers;

  Scripted() : ScriptedDesktop({}) {
    answers["session.watch"] = [this](const json::Value&) {
      ++watches;
      auto reply = watch_replies.empty() ? snapshot(1, {}) : watch_replies.front();
      if (!watch_replies.empty()) watch_replies.pop_front();
      return reply;
    };
    answers["remote.pair.answer"] = [this](const json::Value& params) {
      pair_answers.push_back(params);
      json::Object r;
      r.set("done", true);
      return json::Value(std::move(r));
    };
  }
};

TEST(DesktopSync, AStaleFirstSnapshotSaysSoAndSyncsAgain) {
  ui::testing::ensure_qt();
  Scripted s;
  ASSERT_TRUE(s.link);
  s.watch_replies.push_back(snapshot(6, {app::testing::session("a", "/p")}));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  EXPECT_EQ(s.d().data().revision, 6u);
  EXPECT_EQ(s.d().selected_launch(), "l-a");  // the running session of the folder

  // The next sync start answers with an older list: it is not shown, the
  // window says why and asks again by itself.
  s.watch_replies.push_back(snapshot(4, {}));
  s.watch_replies.push_back(
      snapshot(7, {app::testing::session("a", "/p"), app::testing::session("b", "/p")}));
  s.desktop.update(
      [](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(commands::RefreshSessions{}, cx); });
  ASSERT_TRUE(s.serve_until([&] { return s.d().status() == sync::stale_first_snapshot_text; }))
      << s.d().status();
  EXPECT_FALSE(s.d().synced());
  EXPECT_EQ(s.d().data().sessions.size(), 1u);
  EXPECT_EQ(s.w->get("status-line").text, sync::stale_first_snapshot_text);
  s.t.advance(ui::Millis(300));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  EXPECT_EQ(s.d().data().revision, 7u);
  EXPECT_EQ(s.d().data().sessions.size(), 2u);
}

TEST(DesktopSync, DeltasMergeOnTheirBaseAndAGapSyncsAgain) {
  ui::testing::ensure_qt();
  Scripted s;
  ASSERT_TRUE(s.link);
  s.watch_replies.push_back(snapshot(3, {app::testing::session("a", "/p")}));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  const int watches = s.watches;

  protocol::SessionDelta on_base;
  on_base.revision = 4;
  on_base.base_revision = 3;
  auto renamed = app::testing::session("a", "/p");
  renamed.title = "renamed";
  on_base.upsert = {renamed};
  s.notify_update(json::to_value(protocol::SessionUpdate(on_base)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == 4u; }));
  EXPECT_EQ(s.d().data().sessions[0].title, "renamed");
  EXPECT_NE(s.w->get(sidebar::row_id("l-a")).label.find("renamed"), std::string::npos);

  protocol::SessionDelta gap;
  gap.revision = 9;
  gap.base_revision = 8;
  s.watch_replies.push_back(
      snapshot(9, {app::testing::session("a", "/p"), app::testing::session("z", "/p")}));
  s.notify_update(json::to_value(protocol::SessionUpdate(gap)));
  ASSERT_TRUE(s.serve_until([&] { return s.d().data().revision == 9u && s.d().synced(); }));
  EXPECT_EQ(s.watches, watches + 1);
  EXPECT_EQ(s.d().data().sessions.size(), 2u);
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

TEST(DesktopSync, APhoneAskingToConnectIsAnsweredFromTheQuestion) {
  ui::testing::ensure_qt();
  Scripted s;
  ASSERT_TRUE(s.link);
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  auto ask = [&](std::string device, std::string name) {
    json::Object p;
    p.set("device", json::Value(std::move(device)));
    p.set("name", json::Value(std::move(name)));
    s.link->notify("remote.pairing_requested", json::Value(std::move(p)));
  };
  struct Case {
    const char* name;
    std::string claimed;
    std::optional<std::size_t> answer;
    bool allow;
    std::string status;
  } cases[] = {
      {"allowed", "Pixel\x1b[2J 8", 1, true, "已允许“Pixel[2J 8”连接。"},
      {"refused", "Pixel 9", 0, false, "已拒绝“Pixel 9”。"},
      {"closed without a choice", "Pixel 10", std::nullopt, false, "已拒绝“Pixel 10”。"},
  };
  auto& dialogs = *s.t->scripted_dialogs();
  std::size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.pair_answers.clear();
    ask("dev-1", c.claimed);
    ASSERT_TRUE(s.serve_until([&] { return dialogs.prompts().size() == asked + 1; }));
    const auto prompt = dialogs.prompts()[asked++];
    EXPECT_EQ(prompt.level, ui::PromptLevel::Warning);
    EXPECT_EQ(prompt.answers, (std::vector<std::string>{"拒绝", "允许"}));
    EXPECT_NE(prompt.detail.find("手机自己报上来的"), std::string::npos);
    ASSERT_TRUE(dialogs.answer_open(c.answer));
    ASSERT_TRUE(s.serve_until([&] { return s.d().status() == c.status; })) << s.d().status();
    ASSERT_EQ(s.pair_answers.size(), 1u);
    EXPECT_EQ(json::to_text(s.pair_answers[0]),
              std::string(R"({"device":"dev-1","allow":)") + (c.allow ? "true" : "false") + "}");
  }
}

}  // namespace
}  // namespace tarv::app

namespace tarv::app {
namespace {

TEST(DesktopSync, ANavigationWithoutNonceOrWholeTargetIsIgnored) {
  ui::testing::ensure_qt();
  Scripted s;
  ASSERT_TRUE(s.link);
  s.watch_replies.push_back(
      snapshot(1, {app::testing::session("a", "/p", 2), app::testing::session("b", "/p", 1)}));
  ASSERT_TRUE(s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  s.run(commands::SelectSession{"l-a"});
  ASSERT_EQ(s.d().selected_launch(), "l-a");
  auto navigate = [&](std::string nonce, protocol::NavigationTarget target) {
    s.link->notify("desktop.navigate",
                   json::to_value(protocol::Navigation{std::move(nonce), std::move(target)}));
  };
  const protocol::NavigationTarget incomplete[] = {
      {"", "b", "l-b", 0}, {"host-a", "", "l-b", 0}, {"host-a", "b", "", 0}};
  navigate("", {"host-a", "b", "l-b", 0});
  for (const auto& target : incomplete) navigate("n-1", target);
  // A whole one after them: once it is shown, the others were read.
  navigate("n-2", {"host-a", "b", "l-b", 0});
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-b"; })) << s.d().status();
  // Only the whole one was acted on, so only it is acknowledged.
  ASSERT_TRUE(s.serve_until([&] { return s.count("desktop.navigation.ack") >= 1; }));
  s.serve_until([] { return false; }, 50);
  const auto& acked = s.calls["desktop.navigation.ack"];
  ASSERT_EQ(acked.size(), 1u);
  EXPECT_EQ(json::to_text(acked[0]), R"({"nonce":"n-2"})");
}

}  // namespace
}  // namespace tarv::app
