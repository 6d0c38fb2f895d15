// Session documents: the runtime's reports merged into stored records, the
// snapshot's hot window and the lists the runtime reads.
#include "store_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

TEST(UpdateSession, AnEndedLaunchIsNeverBroughtBackByALateReport) {
  TempDir dir;
  Clock clock;
  Environment env;
  env.now_ms = clock.fn();
  auto repo = open_store(dir, env);
  Session s = launched(*repo, open_request("r1"));
  Session exited = ended(*repo, s, 3);
  ASSERT_TRUE(exited.details.physical_end);
  EXPECT_EQ(exited.details.physical_end->reason, domain::PhysicalEndReason::HolderExit);
  EXPECT_EQ(exited.details.physical_end->observed_at_ms, clock.ms());

  struct Case {
    const char* name;
    LaunchPhase phase;
    std::optional<std::int32_t> exit_code;
  };
  for (const Case& c : {Case{"running without code", LaunchPhase::Running, std::nullopt},
                        Case{"exited with another code", LaunchPhase::Exited, 0},
                        Case{"stopped with another code", LaunchPhase::Stopped, 9},
                        Case{"running with a code", LaunchPhase::Running, 1}}) {
    clock.advance(1000);
    Session late = s;
    late.phase = c.phase;
    late.exit_code = c.exit_code;
    late.pid = 777;
    ASSERT_TRUE(repo->update_session(late)) << c.name;
    Session stored = *repo->session(s.launch_id);
    EXPECT_EQ(stored.phase, LaunchPhase::Exited) << c.name;
    EXPECT_EQ(stored.exit_code, 3) << c.name;
    EXPECT_EQ(stored.details.physical_end, exited.details.physical_end) << c.name;
    EXPECT_EQ(stored.pid, 777u) << c.name;
  }
}

TEST(UpdateSession, KeepsTheStoresFieldsAndRefusesStaleLaunches) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  Session report = s;
  report.phase = LaunchPhase::Running;
  report.title = "something else";
  report.agent_state = domain::AgentState::Running;
  report.details.pinned = true;
  ASSERT_TRUE(repo->update_session(report));
  Session stored = *repo->session(s.launch_id);
  EXPECT_EQ(stored.phase, LaunchPhase::Running);
  EXPECT_EQ(stored.title, "claude");
  EXPECT_EQ(stored.agent_state, domain::AgentState::Unknown);
  EXPECT_FALSE(stored.details.pinned);

  Session wrong = s;
  wrong.session_id = "another";
  EXPECT_EQ(repo->update_session(wrong).error().message(), "stale_launch");
  Session unknown = s;
  unknown.launch_id = "nope";
  EXPECT_EQ(repo->update_session(unknown).error().message(), "unknown_launch");
}

// A holder's end report merges into the record as it is at that moment:
// what another writer committed after the reader last saw the record (here
// the program's pid, recorded by a re-attach) is kept.
TEST(RecordLaunchEnd, MergesIntoTheCurrentRecordUnderOneLock) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  Session reattached = s;
  reattached.phase = LaunchPhase::Running;
  reattached.pid = 4242;
  ASSERT_TRUE(repo->update_session(reattached));

  ASSERT_TRUE(repo->record_launch_end(s.launch_id, LaunchPhase::Stopped, 0));
  Session stored = *repo->session(s.launch_id);
  EXPECT_EQ(stored.phase, LaunchPhase::Stopped);
  EXPECT_EQ(stored.exit_code, 0);
  EXPECT_EQ(stored.pid, 4242u);
  ASSERT_TRUE(stored.details.physical_end);
  EXPECT_EQ(stored.details.physical_end->reason, domain::PhysicalEndReason::HolderExit);

  // A later report without an exit keeps the recorded end.
  ASSERT_TRUE(repo->record_launch_end(s.launch_id, LaunchPhase::Unknown, std::nullopt));
  EXPECT_EQ(repo->session(s.launch_id)->exit_code, 0);
  EXPECT_EQ(repo->record_launch_end("nope", LaunchPhase::Unknown, std::nullopt).error().message(),
            "unknown_launch");
}

TEST(Snapshot, HotWindowTakesAlwaysHotSessionsAndTheFifteenMostActivePerFolder) {
  TempDir dir;
  auto repo = open_store(dir);
  {
    RawDb raw(dir.db());
    for (int i = 0; i < 40; ++i) {
      insert_session(raw, cold_session("cold-" + std::to_string(100 + i), "/work/a", 1000 + i));
    }
    Session pinned = cold_session("pinned", "/work/a", 1);
    pinned.details.pinned = true;
    insert_session(raw, pinned);
    Session archived = cold_session("archived", "/work/b", 5000);
    archived.details.archived = true;
    archived.details.archived_at_ms = 6000;
    insert_session(raw, archived);
    Session tie_a = cold_session("tie-a", "/work/c", 7000);
    Session tie_b = cold_session("tie-b", "/work/c", 7000);
    insert_session(raw, tie_b);
    insert_session(raw, tie_a);
  }
  auto snap = repo->snapshot();
  ASSERT_TRUE(snap) << snap.error().message();
  std::vector<std::string> ids;
  for (const auto& s : snap->sessions) ids.push_back(s.session_id);
  ASSERT_EQ(ids.size(), 1u + 15u + 2u);
  EXPECT_EQ(ids[0], "pinned");
  std::vector<std::string> folder_a(ids.begin() + 1, ids.begin() + 16);
  std::vector<std::string> folder_c(ids.begin() + 16, ids.end());
  if (folder_a.front().starts_with("tie")) std::swap(folder_a, folder_c);
  EXPECT_EQ(folder_a.front(), "cold-139");
  EXPECT_EQ(folder_a.back(), "cold-125");
  EXPECT_EQ(folder_c, (std::vector<std::string>{"tie-a", "tie-b"}));
  EXPECT_EQ(*snap->folder_session_counts.find("/work/a"), 41u);
  EXPECT_EQ(snap->folder_session_counts.find("/work/b"), nullptr);
}

// The live lists are found through the phase index, which holds them by
// phase; they still come in row order, whatever phase each is in.
TEST(Lists, LiveSessionsComeInRowOrderWhateverTheirPhase) {
  TempDir dir;
  auto repo = open_store(dir);
  std::vector<std::string> opened;
  for (const char* id : {"r1", "r2", "r3", "r4"}) {
    Session s = launched(*repo, open_request(id, std::string("/work/") + id));
    // Every other one is running, the others still starting.
    if (opened.size() % 2 == 0) s = ended(*repo, s, 0, LaunchPhase::Running);
    opened.push_back(s.launch_id);
  }
  auto launches = [](const Result<std::vector<Session>>& list) {
    std::vector<std::string> out;
    if (list)
      for (const auto& s : *list) out.push_back(s.launch_id);
    return out;
  };
  EXPECT_EQ(launches(repo->live_sessions()), opened);
  EXPECT_EQ(launches(repo->recoverable_sessions()), opened);
}

TEST(Lists, ArchivedSessionsAreInNoListAndUnknownTextsReadAsUnknown) {
  TempDir dir;
  auto repo = open_store(dir);
  Session live = launched(*repo, open_request("r1"));
  {
    RawDb raw(dir.db());
    Session archived = cold_session("archived", "/work/b", 5000);
    archived.phase = LaunchPhase::Running;
    archived.details.archived = true;
    insert_session(raw, archived);
    Session odd = cold_session("odd", "/work/c", 1);
    insert_session(raw, odd);
    raw.exec(
        "UPDATE sessions SET "
        "document=json_set(document,'$.phase','paused','$.agent_state','dreaming') "
        "WHERE session_id='odd'");
  }
  auto lives = repo->live_sessions();
  ASSERT_EQ(lives->size(), 1u);
  EXPECT_EQ((*lives)[0].session_id, live.session_id);
  EXPECT_EQ(repo->recoverable_sessions()->size(), 1u);
  auto turns = repo->unarchived_turn_states();
  ASSERT_TRUE(turns) << turns.error().message();
  ASSERT_EQ(turns->size(), 2u);
  for (const auto& t : *turns) {
    if (t.launch_id == "launch-odd") {
      EXPECT_EQ(t.phase, LaunchPhase::Unknown);
      EXPECT_EQ(t.agent_state, domain::AgentState::Unknown);
      EXPECT_EQ(t.workspace_path, "/work/c");
    } else {
      EXPECT_EQ(t.launch_id, live.launch_id);
      EXPECT_EQ(t.phase, LaunchPhase::Starting);
    }
  }
}

TEST(Restart, LaunchesLeftLiveBecomeUnknownWithAChange) {
  TempDir dir;
  std::string launch;
  {
    auto repo = open_store(dir);
    launch = launched(*repo, open_request("r1")).launch_id;
  }
  auto repo = open_store(dir);
  EXPECT_EQ(repo->session(launch)->phase, LaunchPhase::Unknown);
  EXPECT_EQ(*repo->revision(), 2u);
  EXPECT_EQ(repo->recoverable_sessions()->size(), 1u);
  EXPECT_TRUE(repo->live_sessions()->empty());
}

}  // namespace
}  // namespace tarv::repository
