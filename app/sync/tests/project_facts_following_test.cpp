// A project row's count and dot are kept while its folders' sessions and
// the catalogue stay, through the deltas the sidebar's index follows in
// place and those it reads the list again for: whatever is kept must be
// what the row would show worked out afresh.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sidebar/drawn_inputs.hpp"
#include "sidebar/project_facts.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/tests/sessions.hpp"
#include "sync/session_sync.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::sync::project_facts {
namespace {

using app::testing::finished;
using app::testing::session;
using app::testing::working;
using protocol::Tone;

// The base is rev - 1, so a delta numbered 2 merges onto the snapshot at revision 1 from listed().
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

protocol::Workspace project(std::string path, std::int64_t position) {
  protocol::Workspace w;
  // Copied before path is moved from. With the id equal to the path, a worktree can name its
  // project as /p.
  w.id = path;
  w.path = std::move(path);
  w.position = position;
  return w;
}

// /p: a b (b working), its worktree /p-wt: w, /q: c d, /r: e; room to
// append without moving the list.
SessionData listed() {
  SessionData data;
  protocol::Snapshot s;
  s.revision = 1;
  s.sessions = {session("a", "/p"), working("b", "/p"), session("w", "/p-wt"),
                session("c", "/q"), session("d", "/q"), session("e", "/r")};
  apply_snapshot(data, std::move(s));
  // Spare places for the cases that append; if the list moved, merge_delta would keep no record to
  // follow.
  data.sessions.reserve(16);
  changed(data);
  return data;
}

TEST(ProjectFactsFollowing, KeptFactsAreThoseWorkedOutAfresh) {
  const std::vector<protocol::Workspace> workspaces{project("/p", 0), project("/q", 1),
                                                    project("/r", 2)};
  protocol::Worktree wt;
  wt.path = "/p-wt";
  wt.workspace_id = "/p";
  const std::vector<protocol::Worktree> worktrees{wt};
  struct Case {
    const char* name;
    std::vector<json::Value> batch;
    // What /p's row shows after, and whether /p's folders were touched.
    sidebar::ProjectFacts p;
    bool p_touched;
    std::optional<std::uint64_t> service_count_p = std::nullopt;
  };
  // The count takes in the worktree: a, b and w make 3, and f joining makes 4. An unread finished
  // session shows Done even while b works. In the last case the service says 9 for /p where the
  // list has 2, and w in the worktree makes the 10.
  const std::vector<Case> cases{
      {"a working session joins", {delta(2, {working("f", "/p")})}, {4, Tone::Working}, true},
      {"its working session stops", {delta(2, {session("b", "/p")})}, {3, std::nullopt}, true},
      {"its working session is removed", {delta(2, {}, {"b"})}, {2, std::nullopt}, true},
      {"one of its sessions turns unread",
       {delta(2, {finished("a", "/p", true)})},
       {3, Tone::Done},
       true},
      {"a session moves in from another project",
       {delta(2, {finished("c", "/p", true)})},
       {4, Tone::Done},
       true},
      {"its working session moves to another project",
       {delta(2, {working("b", "/q")})},
       {2, std::nullopt},
       true},
      {"its worktree's session starts working",
       {delta(2, {working("w", "/p-wt")})},
       {3, Tone::Working},
       true},
      {"an unrelated project's session changes",
       {delta(2, {working("e", "/r"), titled("c", "/q", "renamed")})},
       {3, Tone::Working},
       false},
      {"the service counts more of its sessions",
       {delta(2, {titled("e", "/r", "renamed")})},
       {10, Tone::Working},
       false,
       9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = listed();
    protocol::FolderSessionCounts counts;
    sidebar::FolderIndexCache index;
    sidebar::ProjectFactsCache kept;
    sidebar::State st;
    // Made anew for each read, since a batch may move the list and change the index. by_folder is
    // a bare pointer, so the index must outlive the inputs.
    auto inputs = [&](const sidebar::FolderIndex& by_folder) {
      sidebar::Inputs in;
      in.sessions = data.sessions;
      in.workspaces = workspaces;
      in.worktrees = worktrees;
      in.synced = true;
      in.by_folder = &by_folder;
      return in;
    };
    // Worked out at each call because counts changes below: in the last case no folder of /p is
    // touched, and the digest is what tells the cache that the row is out of date.
    auto catalogue = [&] { return sidebar::catalogue_digest(workspaces, worktrees, counts); };
    const auto& before = index.of(data.sessions, data.changes, data.placed);
    // /p's folders: its own and its worktree's.
    const auto p_changed = [](const sidebar::FolderIndex& index) {
      return std::pair{index.changed_at("/p"), index.changed_at("/p-wt")};
    };
    // Held as values, since the second index.of may change the index that `before` refers to.
    const auto p_before = p_changed(before);
    // Fills the cache with all three rows before the batch, so the reads below meet kept facts,
    // whether still right or outdated.
    for (const auto* folder : {"/p", "/q", "/r"})
      kept.of(inputs(before), st, counts, catalogue(), folder, 0);

    ASSERT_TRUE(apply_batch(data, c.batch).changed);
    // Set after the first reads, so the facts kept until now were worked out without it.
    if (c.service_count_p) counts.set("/p", *c.service_count_p);
    const auto& after = index.of(data.sessions, data.changes, data.placed);
    EXPECT_EQ(p_changed(after) != p_before, c.p_touched);
    // Built from the list alone, so a wrong step in following shows as a difference, in /q and /r
    // as well as in /p.
    const auto fresh = sidebar::index_folders(data.sessions);
    for (const auto* folder : {"/p", "/q", "/r"}) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(kept.of(inputs(after), st, counts, catalogue(), folder, 0),
                sidebar::project_facts(inputs(fresh), st, counts, folder, 0));
    }
    // The comparison above would pass if both sides erred alike; this holds /p to values written
    // by hand.
    EXPECT_EQ(kept.of(inputs(after), st, counts, catalogue(), "/p", 0), c.p);
  }
}

}  // namespace
}  // namespace tarv::app::sync::project_facts
