// The sidebar's sessions by folder follow the deltas that only put
// sessions in place or append them, and are built again for any other
// change: either way they must equal an index built afresh of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sidebar/list_summary.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/tests/sessions.hpp"
#include "sync/session_sync.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::sync::following {
namespace {

using app::testing::finished;
using app::testing::session;
using app::testing::working;

// The base is always rev - 1, so after the snapshot at revision 1 a case must number its deltas 2,
// 3, 4 without a gap, or apply_batch asks for a resync.
json::Value delta(std::uint64_t rev, std::vector<protocol::Session> up,
                  std::vector<std::string> remove = {}) {
  protocol::SessionDelta d;
  d.revision = rev;
  d.base_revision = rev - 1;
  d.upsert = std::move(up);
  d.remove = std::move(remove);
  return json::to_value(protocol::SessionUpdate(d));
}

protocol::Session titled(std::string id, std::string cwd, std::string title) {
  auto s = session(std::move(id), std::move(cwd));
  s.title = std::move(title);
  return s;
}

// Serves both as a listed session that belongs to no folder and as the upsert that takes a session
// off the list.
protocol::Session archived(std::string id, std::string cwd) {
  auto s = session(std::move(id), std::move(cwd));
  s.details.archived = true;
  return s;
}

// "folder: id id …" per folder, in the index's order.
std::vector<std::string> described(const sidebar::FolderIndex& index) {
  std::vector<std::string> out;
  for (const auto folder : index.order) {
    std::string line(folder);
    line += ":";
    // Relies on each folder in order having its entry in folders.
    for (const auto* s : index.folders.find(folder)->second) line += " " + s->session_id;
    out.push_back(line);
  }
  // Catches a folder left in the map after its last session went, which the loop over order would
  // not print.
  EXPECT_EQ(index.folders.size(), index.order.size());
  return out;
}

// /p: a b, /q: c d, /r: e (the archived one is in no folder), with room
// to append without moving the list.
SessionData listed(std::size_t room = 16) {
  SessionData data;
  protocol::Snapshot s;
  s.revision = 1;
  s.sessions = {session("a", "/p"), session("b", "/p"),  session("c", "/q"),
                session("d", "/q"), archived("x", "/q"), session("e", "/r")};
  apply_snapshot(data, std::move(s));
  // Six sessions in room for 16 leave ten appends before the storage moves. Room 6 asks for no
  // spare place, and that case counts on the next append moving the list.
  data.sessions.reserve(room);
  // Reserving may itself have moved the list, so the count goes on to 2 and the first delta's
  // record starts from there.
  changed(data);
  return data;
}

// Each case reads the index once to fill the cache, applies its batch, and reads again through the
// same cache. The result is checked against folders written by hand and against a fresh index, and
// followed() tells which way it was reached.
TEST(FolderFollowing, DeltasGiveTheIndexOfTheListAsItIs) {
  struct Case {
    const char* name;
    std::vector<json::Value> batch;
    std::vector<std::string> expected;
    bool followed;  // in place, without reading the list again
    std::size_t room = 16;
  };
  // Folders come in the order of their first session in the list. Moving b to /r keeps it at
  // position 1, ahead of c at 2, so /r comes before /q; moving a to /q puts /q first. The archived
  // x sits at 4, so listing it under /r gives x before e at 5. When the storage is full the append
  // moves the list and merge_delta keeps no record, so the index is built again with the same
  // content as in the roomy case.
  const std::vector<Case> cases{
      {"changed",
       {delta(2, {titled("c", "/q", "renamed")})},
       {"/p: a b", "/q: c d", "/r: e"},
       true},
      {"new in a known project",
       {delta(2, {session("f", "/p")})},
       {"/p: a b f", "/q: c d", "/r: e"},
       true},
      {"new in a new project",
       {delta(2, {session("f", "/s")})},
       {"/p: a b", "/q: c d", "/r: e", "/s: f"},
       true},
      {"new, the list's storage full",
       {delta(2, {session("f", "/p")})},
       {"/p: a b f", "/q: c d", "/r: e"},
       false,
       6},
      {"moved to another project",
       {delta(2, {titled("b", "/r", "moved")})},
       {"/p: a", "/r: b e", "/q: c d"},
       true},
      {"the first one moved to a later project",
       {delta(2, {session("a", "/q")})},
       {"/q: a c d", "/p: b", "/r: e"},
       true},
      {"a project's last one moved away",
       {delta(2, {session("e", "/p")})},
       {"/p: a b e", "/q: c d"},
       true},
      {"an archived one listed again in place",
       {delta(2, {session("x", "/r")})},
       {"/p: a b", "/q: c d", "/r: x e"},
       true},
      {"several deltas, one session moved twice and one new then renamed",
       {delta(2, {session("c", "/p"), session("f", "/s")}),
        delta(3, {session("c", "/r"), titled("f", "/s", "renamed")})},
       {"/p: a b", "/r: c e", "/q: d", "/s: f"},
       true},
      {"removed", {delta(2, {}, {"b"})}, {"/p: a", "/q: c d", "/r: e"}, false},
      {"archived", {delta(2, {archived("c", "/q")})}, {"/p: a b", "/q: d", "/r: e"}, false},
      {"changed, then removed in the next delta",
       {delta(2, {titled("a", "/p", "renamed")}), delta(3, {}, {"d"})},
       {"/p: a b", "/q: c", "/r: e"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = listed(c.room);
    sidebar::FolderIndexCache cache;
    // Without this first read the cache would have no index to follow from.
    cache.of(data.sessions, data.changes, data.placed);
    ASSERT_TRUE(apply_batch(data, c.batch).changed);
    const auto& index = cache.of(data.sessions, data.changes, data.placed);
    EXPECT_EQ(cache.followed(), c.followed);
    EXPECT_EQ(described(index), c.expected);
    EXPECT_EQ(described(index), described(sidebar::index_folders(data.sessions)));
  }
}

// `until` is the number that the summary lists as a reminder.
protocol::Session stashed(std::string id, std::string cwd, std::int64_t until) {
  auto s = session(std::move(id), std::move(cwd));
  s.details.stashed = domain::Stash{1, until};
  return s;
}

// "needing N, working yes|no, reminders r r …".
std::string summed(const sidebar::ListSummary& s) {
  std::string out = "needing " + std::to_string(s.needing) + ", working " +
                    (s.working ? "yes" : "no") + ", reminders";
  // Printed in the summary's own order, so the expected text also checks the sorting: 900 sent
  // before 500 must read 500 900.
  for (const auto r : s.reminders) out += " " + std::to_string(r);
  return out;
}

// The window's summary (badge, reminders, spinner) follows the same deltas
// and must equal one taken afresh of the list.
TEST(FolderFollowing, TheListSummaryFollowsAsASummaryTakenAfreshGives) {
  struct Case {
    const char* name;
    std::vector<json::Value> batch;
    std::string expected;
    bool followed;
  };
  // A replaced session has to take back what it added. Where a and b both work, a stops in the
  // second delta and b in the third, and working is no only once both are done. The reminder moved
  // from 300 to 100 must leave 100 alone, not both. A removal leaves no record, so that summary is
  // taken again.
  const std::vector<Case> cases{
      {"renamed",
       {delta(2, {titled("c", "/q", "renamed")})},
       "needing 0, working no, reminders",
       true},
      {"starts working",
       {delta(2, {working("c", "/q")})},
       "needing 0, working yes, reminders",
       true},
      {"finishes unread",
       {delta(2, {finished("c", "/q", true)})},
       "needing 1, working no, reminders",
       true},
      {"stashed with a reminder",
       {delta(2, {stashed("b", "/p", 900), stashed("d", "/q", 500)})},
       "needing 0, working no, reminders 500 900",
       true},
      {"a new one working in a new project",
       {delta(2, {working("f", "/s")})},
       "needing 0, working yes, reminders",
       true},
      {"works, then stops in the next delta",
       {delta(2, {working("a", "/p"), working("b", "/p")}), delta(3, {session("a", "/p")}),
        delta(4, {stashed("b", "/p", 700)})},
       "needing 0, working no, reminders 700",
       true},
      {"a reminder moved twice",
       {delta(2, {stashed("e", "/r", 300)}), delta(3, {stashed("e", "/r", 100)})},
       "needing 0, working no, reminders 100",
       true},
      {"removed while working",
       {delta(2, {working("b", "/p")}), delta(3, {}, {"b"})},
       "needing 0, working no, reminders",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = listed();
    sidebar::ListSummaryCache cache;
    auto edits = sidebar::list_edits(data.placed);
    cache.of(data.sessions, data.changes, true, &edits);
    ASSERT_TRUE(apply_batch(data, c.batch).changed);
    // Taken again because the batch has replaced data.placed.
    edits = sidebar::list_edits(data.placed);
    const auto& summary = cache.of(data.sessions, data.changes, true, &edits);
    EXPECT_EQ(cache.followed(), c.followed);
    EXPECT_EQ(summed(summary), c.expected);
    EXPECT_EQ(summed(summary), summed(sidebar::summarize(data.sessions, true)));
  }
}

// Deltas one after another with the index read between them: it follows
// each from where it stood.
TEST(FolderFollowing, FollowsFromAnyCountTheDeltasSpan) {
  auto data = listed();
  sidebar::FolderIndexCache cache;
  cache.of(data.sessions, data.changes, data.placed);
  struct Step {
    const char* name;
    json::Value delta;
    std::vector<std::string> expected;
  };
  // The record grows across these deltas: it starts at count 2 and holds five places by the last
  // step, while the index was last read one count earlier, so each step must apply just the newest
  // place. c stays at position 2 throughout, ahead of e at 5; f is appended at 6, so under /r it
  // comes after e.
  std::vector<Step> steps;
  steps.push_back(
      {"renamed", delta(2, {titled("c", "/q", "renamed")}), {"/p: a b", "/q: c d", "/r: e"}});
  steps.push_back({"moved", delta(3, {session("c", "/r")}), {"/p: a b", "/r: c e", "/q: d"}});
  steps.push_back({"moved back", delta(4, {session("c", "/q")}), {"/p: a b", "/q: c d", "/r: e"}});
  steps.push_back({"new", delta(5, {session("f", "/p")}), {"/p: a b f", "/q: c d", "/r: e"}});
  steps.push_back(
      {"the new one moved", delta(6, {session("f", "/r")}), {"/p: a b", "/q: c d", "/r: e f"}});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    std::vector<json::Value> batch{step.delta};
    ASSERT_TRUE(apply_batch(data, batch).changed);
    const auto& index = cache.of(data.sessions, data.changes, data.placed);
    EXPECT_TRUE(cache.followed());
    EXPECT_EQ(described(index), step.expected);
    EXPECT_EQ(described(index), described(sidebar::index_folders(data.sessions)));
  }
}

// An edit of the window's own between the index and a delta (a read mark,
// a held order) is not in the delta's record: the index is built again.
TEST(FolderFollowing, AnEditOfTheWindowsOwnIsReadAgain) {
  auto data = listed();
  sidebar::FolderIndexCache cache;
  cache.of(data.sessions, data.changes, data.placed);
  // The list now starts c, b, a, so /q comes first and /p reads b a.
  std::swap(data.sessions[0], data.sessions[2]);
  // The count goes to 3 and the delta's record spans 3 to 4, but the cache stands at 2, before the
  // record begins.
  changed(data);
  std::vector<json::Value> batch{delta(2, {titled("d", "/q", "renamed")})};
  ASSERT_TRUE(apply_batch(data, batch).changed);
  const auto& index = cache.of(data.sessions, data.changes, data.placed);
  EXPECT_FALSE(cache.followed());
  EXPECT_EQ(described(index), (std::vector<std::string>{"/q: c d", "/p: b a", "/r: e"}));
}

}  // namespace
}  // namespace tarv::app::sync::following
