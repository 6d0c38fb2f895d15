#include "sessions/session_watch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "../../repository/tests/store_fixture.hpp"
#include "rpc/out.hpp"
#include "service/core.hpp"

namespace tarv::server {
namespace {

protocol::Session session(std::string id) {
  protocol::Session s;
  s.session_id = std::move(id);
  return s;
}

repository::Change change(std::uint64_t revision, std::vector<std::string> upsert,
                          std::vector<std::string> remove = {}) {
  protocol::SessionDelta delta;
  delta.revision = revision;
  delta.base_revision = revision - 1;
  for (auto& id : upsert) delta.upsert.push_back(session(id));
  delta.remove = std::move(remove);
  return repository::Change{revision, std::move(delta)};
}

TEST(CoalesceSessionChanges, ABurstBecomesOneDeltaAndARemovalWins) {
  auto merged = coalesce_session_changes(
      10, false, {change(11, {"a", "b"}), change(12, {"b"}), change(13, {}, {"a"})});
  const auto* delta = std::get_if<protocol::SessionDelta>(&merged);
  ASSERT_NE(delta, nullptr);
  EXPECT_EQ(delta->base_revision, 10u);
  EXPECT_EQ(delta->revision, 13u);
  ASSERT_EQ(delta->upsert.size(), 1u);
  EXPECT_EQ(delta->upsert[0].session_id, "b");
  EXPECT_EQ(delta->remove, std::vector<std::string>{"a"});
  EXPECT_FALSE(delta->workspaces);
}

TEST(CoalesceSessionChanges, WhatCannotBeMergedAsksForASnapshotOrNothing) {
  struct Case {
    const char* name;
    std::uint64_t last;
    bool lagged;
    std::vector<repository::Change> pending;
    bool snapshot;  // else nothing to send
  };
  repository::Change launcher_edit{12, std::nullopt};
  std::vector<Case> cases;
  cases.push_back({"already seen", 10, false, {change(10, {"a"})}, false});
  cases.push_back({"lost changes", 10, true, {change(11, {"a"})}, true});
  cases.push_back(
      {"outside the session list", 10, false, {change(11, {"a"}), launcher_edit}, true});
  cases.push_back({"gap", 12, false, {change(15, {"a"})}, true});
  for (auto& c : cases) {
    auto merged = coalesce_session_changes(c.last, c.lagged, std::move(c.pending));
    if (c.snapshot)
      EXPECT_TRUE(std::holds_alternative<FullSnapshotNeeded>(merged)) << c.name;
    else
      EXPECT_TRUE(std::holds_alternative<NothingToSend>(merged)) << c.name;
  }
}

// A paired phone's watch on a real store: a change of the desktop theme
// alone is told with the revision it already has, since the phone's
// sidebar colours come with the list it then reads.
TEST(SessionWatchTask, APhoneIsToldOfAThemeChangeAlone) {
  repository::testing::TempDir dir;
  auto repo = repository::testing::open_store(dir);
  boost::asio::io_context io;
  boost::asio::thread_pool pool(1);
  auto core = std::make_shared<Core>(dir.path(), Services{}, std::nullopt, repo, nullptr,
                                     io.get_executor(), pool);
  auto out = std::make_shared<Out>(io.get_executor());
  auto subscribed = repo->subscribe();
  ASSERT_TRUE(subscribed);
  const std::uint64_t revision = subscribed->first.revision;
  auto watch =
      std::make_shared<SessionWatch>(core, out, std::move(subscribed->second), revision, true);
  watch->start();
  io.poll();
  EXPECT_TRUE(out->control_queue.empty());

  struct Case {
    std::string theme;
    bool told;
  };
  for (const Case& c : {Case{"black", true}, Case{"black", false}, Case{"light", true}}) {
    io.restart();
    core->set_desktop_theme(c.theme);
    io.poll();
    ASSERT_EQ(out->control_queue.size(), c.told ? 1u : 0u) << c.theme;
    if (!c.told) continue;
    const auto& f = out->control_queue.front();
    const std::string text(f.payload.begin(), f.payload.end());
    EXPECT_NE(text.find(R"("method":"session.changed")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("revision":)" + std::to_string(revision) + "}"), std::string::npos)
        << text;
    out->control_queue.clear();
  }
  watch->abort();
  io.restart();
  io.poll();
  pool.join();
}

}  // namespace
}  // namespace tarv::server
