#include "tarv/protocol/session_update.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_text.hpp"
#include "session_samples.hpp"

namespace tarv::protocol {
namespace {

using session_samples::session;

struct ReadCase {
  std::string name;
  std::string text;
  std::string expected;
};

TEST(SessionUpdateRecord, Reading) {
  const std::string s1 = session("s1");
  const std::vector<ReadCase> cases = {
      {"snapshot", R"({"kind":"snapshot","revision":3,"sessions":[)" + s1 + "]}", "ok"},
      {"kind last", R"({"revision":3,"sessions":[],"kind":"snapshot"})", "ok"},
      {"delta minimal", R"({"kind":"delta","revision":9,"base_revision":7})", "ok"},
      {"delta null workspaces",
       R"({"kind":"delta","revision":9,"base_revision":7,"workspaces":null})", "ok"},
      {"no kind", R"({"revision":3,"sessions":[]})", "missing field `kind`"},
      {"capitalised snapshot", R"({"kind":"Snapshot","revision":3,"sessions":[]})",
       "unknown variant `Snapshot`, expected `snapshot` or `delta`"},
      {"capitalised delta", R"({"kind":"Delta","revision":3,"base_revision":2})",
       "unknown variant `Delta`, expected `snapshot` or `delta`"},
      {"no sessions", R"({"kind":"snapshot","revision":3})", "missing field `sessions`"},
      {"no revision", R"({"kind":"delta","base_revision":3})", "missing field `revision`"},
      {"no base", R"({"kind":"delta","revision":3})", "missing field `base_revision`"},
      {"bad session",
       R"({"kind":"delta","revision":3,"base_revision":2,"upsert":[{"session_id":"x"}]})",
       "missing field `launch_id`"},
      {"null upsert", R"({"kind":"delta","revision":3,"base_revision":2,"upsert":null})",
       "invalid type: null, expected a sequence"},
      {"array form", R"(["delta",3,2])", "ok"},
      {"snapshot array form", R"(["snapshot",3,[]])", "ok"},
      {"unknown key", R"({"kind":"delta","revision":3,"base_revision":2,"launchers":[1]})", "ok"},
      {"unit variants with empty object data",
       R"({"kind":"delta","revision":3,"base_revision":2,"upsert":[{"session_id":"x","launch_id":"l",)"
       R"("cwd":"/p","executable":"sh","args":[],"title":"t","phase":{"running":{}},)"
       R"("details":{"physical_end":{"launch_id":"l","reason":{"host_reboot":{}},"observed_at_ms":1}}}]})",
       "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_text::read_outcome<SessionUpdate>(c.text), c.expected) << c.name;
}

TEST(SessionUpdateRecord, Defaults) {
  auto snapshot = std::get<Snapshot>(
      record_text::value_of<SessionUpdate>(R"({"kind":"snapshot","revision":3,"sessions":[]})"));
  EXPECT_TRUE(snapshot.workspaces.empty());
  EXPECT_TRUE(snapshot.launchers.empty());
  EXPECT_TRUE(snapshot.integrations.empty());
  EXPECT_TRUE(snapshot.worktrees.empty());
  EXPECT_TRUE(snapshot.folder_session_counts.empty());

  auto delta = std::get<SessionDelta>(record_text::value_of<SessionUpdate>(
      R"({"kind":"delta","revision":9,"base_revision":7,"workspaces":null})"));
  EXPECT_FALSE(delta.workspaces);
  EXPECT_FALSE(delta.folder_session_counts);
  EXPECT_TRUE(delta.upsert.empty());
  EXPECT_TRUE(delta.remove.empty());
}

TEST(SessionUpdateRecord, FolderCountsAreWrittenInByteOrderOfThePaths) {
  Snapshot snapshot;
  snapshot.revision = 1;
  for (const char* path : {"/b", "/\xC3\xA9", "/a", "/Z", "/a/b"})
    snapshot.folder_session_counts.set(path, 1);
  const std::string written = json::to_text(snapshot);
  const std::string sorted =
      "\"folder_session_counts\":{\"/Z\":1,\"/a\":1,\"/a/b\":1,\"/b\":1,\"/\xC3\xA9\":1}";
  EXPECT_NE(written.find(sorted), std::string::npos) << written;

  // Read in another order, the counts come back sorted as well.
  auto read = record_text::value_of<SessionUpdate>(
      R"({"kind":"delta","revision":2,"base_revision":1,"folder_session_counts":{"/b":2,"/a":1}})");
  const auto& delta = std::get<SessionDelta>(read);
  ASSERT_TRUE(delta.folder_session_counts);
  EXPECT_EQ(json::to_text(*delta.folder_session_counts), R"({"/a":1,"/b":2})");
}

TEST(SessionUpdateRecord, Writing) {
  Snapshot snapshot;
  snapshot.revision = 4;
  EXPECT_EQ(
      json::to_text(snapshot),
      R"({"revision":4,"sessions":[],"workspaces":[],"launchers":[],"integrations":[],"worktrees":[]})");
  EXPECT_EQ(
      json::to_text(SessionUpdate{snapshot}),
      R"({"kind":"snapshot","revision":4,"sessions":[],"workspaces":[],"launchers":[],"integrations":[],"worktrees":[]})");
  snapshot.folder_session_counts.set("/a", 2);
  EXPECT_EQ(
      json::to_text(snapshot),
      R"({"revision":4,"sessions":[],"workspaces":[],"launchers":[],"integrations":[],"worktrees":[],)"
      R"("folder_session_counts":{"/a":2}})");

  SessionDelta delta;
  delta.revision = 9;
  delta.base_revision = 7;
  EXPECT_EQ(json::to_text(SessionUpdate{delta}),
            R"({"kind":"delta","revision":9,"base_revision":7})");
  delta.remove = {"a"};
  delta.workspaces.emplace();
  delta.folder_session_counts.emplace();
  EXPECT_EQ(
      json::to_text(delta),
      R"({"revision":9,"base_revision":7,"remove":["a"],"workspaces":[],"folder_session_counts":{}})");
}

TEST(SessionUpdateRecord, RoundTrip) {
  auto text = R"({"kind":"delta","revision":9,"base_revision":7,"upsert":[)" + session("s1") +
              R"(],"remove":["s0"]})";
  auto update = record_text::value_of<SessionUpdate>(text);
  EXPECT_EQ(record_text::value_of<SessionUpdate>(json::to_text(update)), update);
}

TEST(RevisionNoticeRecord, OneKey) {
  EXPECT_EQ(json::to_text(RevisionNotice{12}), R"({"revision":12})");
  EXPECT_EQ(record_text::read_outcome<RevisionNotice>("{}"), "missing field `revision`");
}

}  // namespace
}  // namespace tarv::protocol
