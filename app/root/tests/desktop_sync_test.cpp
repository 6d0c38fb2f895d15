// The root entity's sync against a scripted service (the client library's
// fake service behind its relay bridge): a first snapshot older than the
// list on screen says so and syncs again; a delta that skips a revision
// starts a new sync; a delta on its base is merged.
#include <gtest/gtest.h>

#include <deque>

#include "fake_service.hpp"
#include "root/desktop.hpp"
#include "sidebar/session_row.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

using client::testing::FakeService;
using client::testing::ServiceLink;

json::Value snapshot(std::uint64_t revision, std::vector<protocol::Session> sessions) {
  protocol::Snapshot s;
  s.revision = revision;
  s.sessions = std::move(sessions);
  return json::to_value(s);
}

struct Scripted {
  FakeService service;
  ui::testing::TestApp t;
  ui::Entity<Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;
  std::unique_ptr<ServiceLink> link;
  std::deque<json::Value> watch_replies;
  int watches = 0;

  Scripted() {
    options::Options o;
    o.data_dir = service.dir;
    o.cwd = "/p";
    o.command = "/bin/sh";
    desktop = Desktop::create(t.app(), o);
    desktop.update(
        [](Desktop& d, ui::Context<Desktop>&) { d.use_core_executable(TARV_FAKE_BRIDGE); });
    w.emplace(t.open({800, 500}, desktop));
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(w->window(), cx); });
    link = service.accept();
    if (link) link->greet();
  }
  const Desktop& d() { return desktop.read(); }

  // Answers the client's calls while the window's loop runs, until `done`.
  bool serve_until(const std::function<bool()>& done, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      t->run_until(done, ui::Millis(10));
      if (done()) return true;
      while (auto frame = link->read(std::chrono::milliseconds(1))) {
        if (frame->channel != 0) continue;
        if (auto message = json::parse(client::testing::text_of(frame->payload))) answer(*message);
      }
    }
    return done();
  }

  void notify_update(json::Value params) { link->notify("session.changed", std::move(params)); }

 private:
  void answer(json::Value message) {
    const auto* method = message.find("method");
    const auto* id = message.find("id");
    if (!method || !id) return;
    const auto& m = method->as_string();
    if (m == "launcher.list") {
      json::Object r;
      r.set("launchers", json::Value(json::Array{}));
      link->reply(*id, json::Value(std::move(r)));
    } else if (m == "desktop.watch") {
      json::Object r;
      r.set("registered", true);
      link->reply(*id, json::Value(std::move(r)));
    } else if (m == "session.watch") {
      ++watches;
      auto reply = watch_replies.empty() ? snapshot(1, {}) : watch_replies.front();
      if (!watch_replies.empty()) watch_replies.pop_front();
      link->reply(*id, std::move(reply));
    } else if (m == "agent.check") {
      json::Object r;
      r.set("checks", json::Value(json::Array{}));
      r.set("environment", nullptr);
      link->reply(*id, json::Value(std::move(r)));
    } else if (m == "desktop.navigation.pending") {
      json::Object r;
      r.set("navigation", nullptr);
      link->reply(*id, json::Value(std::move(r)));
    }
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
