/*
 * Sends updates encoded as JSON through apply_first_snapshot and apply_batch, so decoding is
 * tested together with merging, and calls apply_snapshot directly where the sorting or the
 * launchers matter. Small helpers build deltas and snapshots with chosen revisions, and the tests
 * then read the list in order, the revision, the change count and the outcome flags. The table
 * tests start each case from a new SessionData. ResyncPolicy is tried by itself with made-up
 * times.
 */
#include "sync/session_sync.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sidebar/tests/sessions.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::sync {
namespace {

using app::testing::session;

// The base is given apart from the revision, so a test can build a repeat or a gap: delta(11, 10)
// on revision 9 has skipped 10.
json::Value delta(std::uint64_t rev, std::uint64_t base, std::vector<protocol::Session> up = {},
                  std::vector<std::string> remove = {}) {
  protocol::SessionDelta d;
  d.revision = rev;
  d.base_revision = base;
  d.upsert = std::move(up);
  d.remove = std::move(remove);
  return json::to_value(protocol::SessionUpdate(d));
}

// Encoded as a bare snapshot, the form of the first reply; for a batch it has to be wrapped in a
// SessionUpdate.
json::Value snapshot(std::uint64_t rev, std::vector<protocol::Session> sessions = {}) {
  protocol::Snapshot s;
  s.revision = rev;
  s.sessions = std::move(sessions);
  return json::to_value(s);
}

TEST(SessionSync, DeltasApplyOnlyOnTheirBase) {
  SessionData data;
  ASSERT_EQ(apply_first_snapshot(data, snapshot(6)), FirstOutcome::Applied);
  // Starting at 6: 7 adds a, 8 adds b, the second 8 is no newer than the list and is skipped with
  // its c, and 9 removes a, which leaves b.
  std::vector<json::Value> batch{delta(7, 6, {session("a", "/p")}),
                                 delta(8, 7, {session("b", "/p")}),
                                 delta(8, 7, {session("c", "/p")}), delta(9, 8, {}, {"a"})};
  auto out = apply_batch(data, batch);
  EXPECT_TRUE(out.changed);
  EXPECT_FALSE(out.resync);
  EXPECT_EQ(data.revision, 9u);
  ASSERT_EQ(data.sessions.size(), 1u);
  EXPECT_EQ(data.sessions[0].session_id, "b");

  // Base 10 is not 9, so the batch ends at its first update and the revision stays.
  std::vector<json::Value> gap{delta(11, 10), delta(12, 11)};
  auto missed = apply_batch(data, gap);
  EXPECT_TRUE(missed.resync);
  EXPECT_EQ(data.revision, 9u);
}

TEST(SessionSync, UpsertsReplaceInPlaceAppendAndDropArchived) {
  SessionData data;
  apply_first_snapshot(data, snapshot(1, {session("a", "/p"), session("b", "/p")}));
  auto changed = session("a", "/p");
  changed.title = "new";
  auto archived = session("z", "/p");
  archived.details.archived = true;
  auto gone = session("b", "/p");
  gone.details.archived = true;
  // The upserts run in order: a is replaced at 0, c is appended at 2, z was not listed and is
  // passed over, and taking out b moves c to 1.
  std::vector<json::Value> batch{delta(2, 1, {changed, session("c", "/p"), archived, gone})};
  apply_batch(data, batch);
  ASSERT_EQ(data.sessions.size(), 2u);
  EXPECT_EQ(data.sessions[0].title, "new");
  EXPECT_EQ(data.sessions[1].session_id, "c");
}

TEST(SessionSync, FirstSnapshotChecks) {
  SessionData data;
  EXPECT_EQ(apply_first_snapshot(data, json::Value(json::Object())), FirstOutcome::MissingRevision);
  ASSERT_EQ(apply_first_snapshot(data, snapshot(6, {session("a", "/p")})), FirstOutcome::Applied);
  EXPECT_TRUE(data.synced);
  EXPECT_EQ(apply_first_snapshot(data, snapshot(4)), FirstOutcome::Stale);
  EXPECT_FALSE(data.synced);
  EXPECT_EQ(data.sessions.size(), 1u);  // the list on screen is kept
  // The same revision as on screen is taken, which also ends the unsynced state the stale reply
  // left.
  EXPECT_EQ(apply_first_snapshot(data, snapshot(6)), FirstOutcome::Applied);
  auto bad = snapshot(7);
  // Revision 7 is readable and newer, so the reply gets past the first two checks and fails in
  // decoding.
  bad.as_object().set("sessions", json::Value("x"));
  EXPECT_EQ(apply_first_snapshot(data, bad), FirstOutcome::Undecodable);
  EXPECT_FALSE(data.synced);
}

TEST(SessionSync, UndecodableUpdateStopsTheBatchWithoutResync) {
  SessionData data;
  apply_first_snapshot(data, snapshot(1));
  // The second update would merge on revision 1, so the empty list shows that the batch stopped at
  // the first.
  std::vector<json::Value> batch{json::Value("junk"), delta(2, 1, {session("a", "/p")})};
  auto out = apply_batch(data, batch);
  EXPECT_TRUE(out.undecodable);
  EXPECT_FALSE(out.resync);
  EXPECT_FALSE(data.synced);
  EXPECT_TRUE(data.sessions.empty());
}

TEST(SessionSync, SnapshotInABatchAppliesWithoutComparison) {
  SessionData data;
  apply_first_snapshot(data, snapshot(9));
  // Decoding the bare snapshot and encoding it again as a SessionUpdate gives the form apply_batch
  // reads. Revision 3 is below the 9 on screen: in a batch the snapshot replaces the state all the
  // same, where apply_first_snapshot would call it stale.
  std::vector<json::Value> batch{json::to_value(protocol::SessionUpdate(
      *json::from_value<protocol::Snapshot>(snapshot(3, {session("a", "/p")}))))};
  auto out = apply_batch(data, batch);
  EXPECT_TRUE(out.snapshot_applied);
  EXPECT_EQ(data.revision, 3u);
}

// The projects before a batch are handed back only when an update of it
// replaced them: the root forgets the gone ones from them.
TEST(SessionSync, ABatchSaysTheProjectsItReplaced) {
  auto projects = [](std::vector<std::string> paths) {
    std::vector<protocol::Workspace> out;
    for (auto& p : paths) {
      protocol::Workspace w;
      // Positions stay at their default, so all tie and the stable sort keeps the order given
      // here.
      w.id = w.path = std::move(p);
      out.push_back(std::move(w));
    }
    return out;
  };
  auto carrying = [&](std::uint64_t rev, std::vector<std::string> paths) {
    protocol::SessionDelta d;
    d.revision = rev;
    d.base_revision = rev - 1;
    d.workspaces = projects(std::move(paths));
    return json::to_value(protocol::SessionUpdate(d));
  };
  auto snapshot_of = [&](std::uint64_t rev, std::vector<std::string> paths) {
    protocol::Snapshot s;
    s.revision = rev;
    s.workspaces = projects(std::move(paths));
    return json::to_value(protocol::SessionUpdate(s));
  };
  struct Case {
    const char* name;
    std::vector<json::Value> batch;
    std::optional<std::vector<std::string>> before;
    std::vector<std::string> after;
  };
  // Replaced twice, the first list must be the one handed back: revision 2 carries no projects, 3
  // saves /p and /q, and 4 finds them saved and does not put /q in their place. The snapshot at 5
  // needs no base and applies straight on 1.
  const std::vector<Case> cases{
      {"sessions only", {delta(2, 1, {session("a", "/p")})}, std::nullopt, {"/p", "/q"}},
      {"the projects changed", {carrying(2, {"/p"})}, std::vector<std::string>{"/p", "/q"}, {"/p"}},
      {"twice: the first list before",
       {delta(2, 1), carrying(3, {"/q"}), carrying(4, {"/r"})},
       std::vector<std::string>{"/p", "/q"},
       {"/r"}},
      {"a snapshot", {snapshot_of(5, {"/s"})}, std::vector<std::string>{"/p", "/q"}, {"/s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionData data;
    protocol::Snapshot s;
    s.revision = 1;
    s.workspaces = projects({"/p", "/q"});
    apply_snapshot(data, s);
    const auto out = apply_batch(data, c.batch);
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.projects_before, c.before);
    std::vector<std::string> now;
    for (const auto& w : data.workspaces) now.push_back(w.path);
    EXPECT_EQ(now, c.after);
  }
}

TEST(SessionSync, WorkspacesSortStablyByPosition) {
  protocol::Snapshot s;
  s.revision = 1;
  // b and c tie at 1 and must stay in this order, ahead of d at 2 and a at 3.
  for (auto [id, pos] :
       std::vector<std::pair<std::string, int>>{{"a", 3}, {"b", 1}, {"c", 1}, {"d", 2}}) {
    protocol::Workspace w;
    w.id = w.path = id;
    w.position = pos;
    s.workspaces.push_back(w);
  }
  SessionData data;
  apply_snapshot(data, s);
  std::string order;
  for (const auto& w : data.workspaces) order += w.id;
  EXPECT_EQ(order, "bcda");
}

TEST(SessionSync, LaunchersKeepWhatOnlyTheListKnows) {
  SessionData data;
  api::Launcher known;
  known.id = "claude";
  known.installed = true;
  known.executable = "/usr/bin/claude";
  data.launchers = {known};
  protocol::Snapshot s;
  protocol::LauncherDefinition def;
  def.id = "claude";
  def.title = "Claude";
  protocol::LauncherDefinition added;
  added.id = "new";
  // The first shares its id with the known launcher and takes over its flags and executable, while
  // its title comes from the definition. The second has nothing to take over.
  s.launchers = {def, added};
  apply_snapshot(data, s);
  ASSERT_EQ(data.launchers.size(), 2u);
  EXPECT_TRUE(data.launchers[0].installed);
  EXPECT_FALSE(data.launchers[0].unchecked);
  EXPECT_EQ(data.launchers[0].executable, "/usr/bin/claude");
  EXPECT_EQ(data.launchers[0].title, "Claude");
  // One the list has not named yet is not known to be missing.
  EXPECT_FALSE(data.launchers[1].installed);
  EXPECT_TRUE(data.launchers[1].unchecked);
  EXPECT_TRUE(data.launchers_loaded);
}

// What the window computes from the whole list keeps until the list moves:
// every applied snapshot and delta moves the change count, a refused one not.
TEST(SessionSync, AppliedUpdatesMoveTheChangeCount) {
  SessionData data;
  apply_first_snapshot(data, snapshot(1, {session("a", "/p")}));
  const auto first = data.changes;
  EXPECT_GT(first, 0u);
  std::vector<json::Value> batch{delta(2, 1, {session("b", "/p")})};
  apply_batch(data, batch);
  const auto second = data.changes;
  EXPECT_GT(second, first);
  std::vector<json::Value> old{delta(2, 1, {session("c", "/p")})};  // already applied
  apply_batch(data, old);
  // Base 4 on revision 2 asks for a resync and returns before the merge, so the count stays.
  std::vector<json::Value> gap{delta(5, 4)};
  apply_batch(data, gap);
  EXPECT_EQ(data.changes, second);
  std::vector<json::Value> replaced{
      json::to_value(protocol::SessionUpdate(*json::from_value<protocol::Snapshot>(snapshot(6))))};
  apply_batch(data, replaced);
  EXPECT_GT(data.changes, second);
}

// The merge finds the sessions a delta names through its index of
// positions: each case starts from the same list of four and must leave
// the list the old linear merge gave, in order, with the new contents.
struct MergeCase {
  const char* name;
  std::vector<protocol::Session> upsert;
  std::vector<std::string> remove;
  // "id@folder:title" for each session left, in list order.
  std::vector<std::string> expected;
};

// session() alone titles a session after its id, as "title a"; another title marks the row that a
// delta wrote.
protocol::Session titled(std::string id, std::string cwd, std::string title) {
  auto s = session(std::move(id), std::move(cwd));
  s.title = std::move(title);
  return s;
}

protocol::Session archived_copy(std::string id, std::string cwd) {
  auto s = session(std::move(id), std::move(cwd));
  s.details.archived = true;
  return s;
}

// Puts order and contents into one comparison, so a session on the wrong row, doubled or lost
// shows up.
std::vector<std::string> described(const SessionData& data) {
  std::vector<std::string> out;
  for (const auto& s : data.sessions) out.push_back(s.session_id + "@" + s.cwd + ":" + s.title);
  return out;
}

SessionData four_sessions() {
  SessionData data;
  apply_first_snapshot(data, snapshot(1, {session("a", "/p"), session("b", "/p"),
                                          session("c", "/q"), session("d", "/q")}));
  return data;
}

TEST(SessionSync, DeltasMergeThroughThePositionIndex) {
  // Some cases shift positions in the middle of a delta. Removals run before upserts, so with a
  // gone d is found at 2, not 3. Archiving a inside the upserts moves b from 1 to 0 before b's own
  // upsert is looked up, and f is then appended. Ids that are not listed, x and y to remove or z
  // to archive, change nothing.
  const std::vector<MergeCase> cases{
      {"new",
       {titled("e", "/q", "fresh")},
       {},
       {"a@/p:title a", "b@/p:title b", "c@/q:title c", "d@/q:title d", "e@/q:fresh"}},
      {"changed",
       {titled("c", "/q", "renamed")},
       {},
       {"a@/p:title a", "b@/p:title b", "c@/q:renamed", "d@/q:title d"}},
      {"moved to another project",
       {titled("a", "/q", "title a")},
       {},
       {"a@/q:title a", "b@/p:title b", "c@/q:title c", "d@/q:title d"}},
      {"removed", {}, {"b"}, {"a@/p:title a", "c@/q:title c", "d@/q:title d"}},
      {"archived",
       {archived_copy("c", "/q")},
       {},
       {"a@/p:title a", "b@/p:title b", "d@/q:title d"}},
      {"archived before it was ever listed",
       {archived_copy("z", "/q")},
       {},
       {"a@/p:title a", "b@/p:title b", "c@/q:title c", "d@/q:title d"}},
      {"removed, then a later one changed",
       {titled("d", "/q", "after the gap")},
       {"a"},
       {"b@/p:title b", "c@/q:title c", "d@/q:after the gap"}},
      {"archived, then a later one changed and a new one",
       {archived_copy("a", "/p"), titled("b", "/p", "kept"), titled("f", "/p", "new")},
       {},
       {"b@/p:kept", "c@/q:title c", "d@/q:title d", "f@/p:new"}},
      {"removed and unknown ids",
       {},
       {"x", "d", "y"},
       {"a@/p:title a", "b@/p:title b", "c@/q:title c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = four_sessions();
    std::vector<json::Value> batch{delta(2, 1, c.upsert, c.remove)};
    ASSERT_TRUE(apply_batch(data, batch).changed);
    EXPECT_EQ(described(data), c.expected);
    // The index stays right for the next delta on top.
    std::vector<protocol::Session> all;
    // Upserts each listed session by id under one new title. A position left over from the first
    // delta would write to another row or append a second copy, and the size and title checks
    // would tell.
    for (const auto& s : data.sessions) all.push_back(titled(s.session_id, s.cwd, "again"));
    std::vector<json::Value> next{delta(3, 2, all)};
    apply_batch(data, next);
    ASSERT_EQ(data.sessions.size(), c.expected.size());
    for (const auto& s : data.sessions) EXPECT_EQ(s.title, "again") << s.session_id;
  }
}

// The window edits the list too (read marks, a page of older sessions, a
// held order), moving its change count or not: a delta after such an edit
// still lands on the right session, never on a stale position, and a
// listed session never comes twice.
TEST(SessionSync, DeltasAfterTheWindowsOwnEditsLandOnTheRightSession) {
  struct Edit {
    const char* name;
    std::function<void(std::vector<protocol::Session>&)> edit;
    bool counted;  // the edit moved the change count
  };
  // c stands at 2 after the first delta; reversing the list puts it at 1, and so does dropping the
  // first. The last two edits leave the count still, so the count cannot be what tells the merge
  // that its positions are old.
  const std::vector<Edit> edits{
      {"reversed", [](auto& l) { std::ranges::reverse(l); }, true},
      {"an older page appended", [](auto& l) { l.push_back(session("old", "/p")); }, true},
      {"one dropped", [](auto& l) { l.erase(l.begin()); }, true},
      {"reversed without a word", [](auto& l) { std::ranges::reverse(l); }, false},
      {"grown without a word", [](auto& l) { l.push_back(session("old", "/p")); }, false},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    auto data = four_sessions();
    // A first delta builds the index.
    std::vector<json::Value> first{delta(2, 1, {titled("b", "/p", "one")})};
    apply_batch(data, first);
    e.edit(data.sessions);
    if (e.counted) changed(data);
    // Taken after the edit, so a later difference can come from the second delta only.
    auto expected = described(data);
    std::vector<json::Value> second{delta(3, 2, {titled("c", "/q", "two")})};
    apply_batch(data, second);
    for (auto& line : expected)
      if (line.starts_with("c@")) line = "c@/q:two";
    EXPECT_EQ(described(data), expected);
  }
}

TEST(ResyncPolicy, FiveAutomaticResyncsPerMinute) {
  ResyncPolicy p;
  // Accepted at 0, 1, 2, 3 and 4 seconds. At 10 all five still count, so the call is refused. At
  // 60 the one from 0 is exactly 60,000 ms old and is dropped, which leaves four and room for one
  // more.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(p.allow(1000.0 * i));
  EXPECT_FALSE(p.allow(10'000));
  EXPECT_TRUE(p.allow(60'000));  // the first one has aged out
}

}  // namespace
}  // namespace tarv::app::sync
