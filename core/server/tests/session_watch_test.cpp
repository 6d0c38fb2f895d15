#include "sessions/session_watch.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarv::server
