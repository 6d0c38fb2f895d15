// Lifecycle records: archiving ended sessions, folder pages and restart
// receipts.
#include <set>

#include "store_fixture.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

json::Value params_with_ids(std::string_view text, std::string request_id) {
  json::Value v = parse(text);
  v.as_object().set("caller_id", std::string(caller));
  v.as_object().set("request_id", std::move(request_id));
  return v;
}

TEST(ArchiveEnded, NothingEndedStoresTheReceiptAndBroadcastsNothing) {
  TempDir dir;
  auto repo = open_store(dir);
  launched(*repo, open_request("r1"));
  auto [snap, rx] = *repo->subscribe();
  auto params = params_with_ids("{}", "arch-1");
  auto answer = repo->archive_ended_sessions(params);
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(*answer, parse(R"({"archived_session_ids":[],"revision":1})"));
  EXPECT_EQ(repo->operation(caller, "arch-1")->state, OperationState::Succeeded);
  EXPECT_TRUE(drain(rx).empty());
  EXPECT_EQ(*repo->archive_ended_sessions(params), *answer);
  EXPECT_EQ(
      repo->archive_ended_sessions(params_with_ids(R"({"cwd":"/x"})", "arch-1")).error().message(),
      request_conflict_text);
}

TEST(ArchiveEnded, OnlyProvedEndsAreArchivedInEveryFolderForABlankFolder) {
  TempDir dir;
  auto repo = open_store(dir);
  Session stopped_unproved = launched(*repo, open_request("r1", "/work/a"));
  Session stopped = stopped_unproved;
  stopped.phase = LaunchPhase::Stopped;
  ASSERT_TRUE(repo->update_session(stopped));
  Session exited_a = ended(*repo, launched(*repo, open_request("r2", "/work/a")), 0);
  Session exited_b =
      ended(*repo, launched(*repo, open_request("r3", "/work/b")), 1, LaunchPhase::Stopped);
  auto [snap, rx] = *repo->subscribe();

  auto answer = repo->archive_ended_sessions(params_with_ids(R"({"cwd":"   "})", "arch"));
  ASSERT_TRUE(answer) << answer.error().message();
  const auto& ids = answer->find("archived_session_ids")->as_array();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_FALSE(repo->session(stopped_unproved.launch_id)->details.archived);
  Session archived = *repo->session(exited_b.launch_id);
  EXPECT_TRUE(archived.details.archived);
  EXPECT_TRUE(archived.details.archived_at_ms);
  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_FALSE(std::get<Change>(changes[0]).delta);
  EXPECT_EQ(std::get<Change>(changes[0]).revision, answer->find("revision")->as_u64());
  EXPECT_EQ(*repo->snapshot()->folder_session_counts.find("/work/a"), 1u);
}

TEST(FolderPage, PagesInActivityOrderWithACursor) {
  TempDir dir;
  auto repo = open_store(dir);
  {
    RawDb raw(dir.db());
    for (int i = 0; i < 30; ++i) {
      // Pairs of equal activity: ties go to the smaller session id.
      insert_session(raw, cold_session("s" + std::to_string(100 + i), "/work/a", 1000 + i / 2));
    }
  }
  auto page = repo->folder_sessions_page(parse(R"({"cwd":" /work/a "})"));
  ASSERT_TRUE(page) << page.error().message();
  auto first = *json::from_value<protocol::FolderSessionsPage>(*page);
  EXPECT_EQ(first.cwd, "/work/a");
  ASSERT_EQ(first.sessions.size(), 25u);
  EXPECT_EQ(first.sessions[0].session_id, "s128");
  EXPECT_EQ(first.sessions[1].session_id, "s129");
  EXPECT_TRUE(first.has_more);
  EXPECT_EQ(first.remaining, 5u);
  EXPECT_EQ(first.vezu_before_session_id, first.sessions.back().session_id);

  json::Object next;
  next.set("cwd", "/work/a");
  next.set("before_activity_ms", *first.vezu_before_activity_ms);
  next.set("before_session_id", *first.vezu_before_session_id);
  auto second = *json::from_value<protocol::FolderSessionsPage>(
      *repo->folder_sessions_page(json::Value(next)));
  ASSERT_EQ(second.sessions.size(), 5u);
  EXPECT_FALSE(second.has_more);
  EXPECT_EQ(second.vezu_before_activity_ms, std::nullopt);
  std::set<std::string> all;
  for (const auto& s : first.sessions) all.insert(s.session_id);
  for (const auto& s : second.sessions) all.insert(s.session_id);
  EXPECT_EQ(all.size(), 30u);

  struct Case {
    const char* params;
    std::size_t sessions;
    std::uint64_t remaining;
  };
  for (const Case& c :
       {Case{R"({"cwd":"/work/a","limit":0})", 1, 29},
        Case{R"({"cwd":"/work/a","limit":1000})", 30, 0},
        Case{R"({"cwd":"/work/a","limit":10,"exclude_session_ids":["s129","s100"]})", 10, 18}}) {
    auto p = *json::from_value<protocol::FolderSessionsPage>(
        *repo->folder_sessions_page(parse(c.params)));
    EXPECT_EQ(p.sessions.size(), c.sessions) << c.params;
    EXPECT_EQ(p.remaining, c.remaining) << c.params;
  }
}

TEST(FolderPage, RefusesABlankFolderAndHalfACursor) {
  TempDir dir;
  auto repo = open_store(dir);
  struct Case {
    const char* params;
    const char* error;
  };
  for (const Case& c :
       {Case{R"({"cwd":"  "})", "workspace_path_required"},
        Case{R"({"cwd":"/w","before_activity_ms":5})", "before_session_id_required"},
        Case{R"({})", "cwd_required"}, Case{R"({"cwd":"/w","limit":"x"})", "invalid_params: "}}) {
    auto r = repo->folder_sessions_page(parse(c.params));
    ASSERT_FALSE(r) << c.params;
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
  }
}

TEST(RestartOutcome, SettlesOnlyAPendingRestartIntentOnce) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("open-1"));
  {
    OperationReceipt intent{std::string(caller),
                            "restart-1",
                            "session.restart",
                            "h",
                            OperationState::Accepted,
                            parse(R"({"restart_stage":"stopping"})"),
                            std::nullopt};
    RawDb raw(dir.db());
    raw.exec("INSERT INTO operations VALUES('tarv-desktop','restart-1','" + json::to_text(intent) +
             "')");
  }
  ASSERT_TRUE(repo->finish_restart_outcome(caller, "restart-1", s, OperationState::Failed,
                                           "restart_stop_not_confirmed"));
  auto settled = repo->operation(caller, "restart-1");
  EXPECT_EQ(settled->state, OperationState::Failed);
  EXPECT_EQ(settled->error, std::optional<std::string>("restart_stop_not_confirmed"));
  EXPECT_EQ(*settled->result, session_result(s, OperationState::Failed, "restart-1"));

  ASSERT_TRUE(repo->finish_restart_outcome(caller, "restart-1", s, OperationState::Succeeded,
                                           std::nullopt));
  EXPECT_EQ(repo->operation(caller, "restart-1")->state, OperationState::Failed);
  ASSERT_TRUE(
      repo->finish_restart_outcome(caller, "open-1", s, OperationState::Succeeded, std::nullopt));
  EXPECT_EQ(repo->operation(caller, "open-1")->state, OperationState::Accepted);
  ASSERT_TRUE(
      repo->finish_restart_outcome(caller, "missing", s, OperationState::Succeeded, std::nullopt));
}

TEST(BusinessCommand, RoutesTheStoresMethodsAndLeavesOthers) {
  TempDir dir;
  auto repo = open_store(dir);
  EXPECT_TRUE(repo->business_command("session.folder.list", parse(R"({"cwd":"/w"})")));
  EXPECT_FALSE(repo->business_command("session.bogus", parse("{}")));
  auto replay =
      repo->replay_business_mutation("session.archive.ended", parse(R"({"caller_id":"c"})"));
  EXPECT_EQ(replay.error().message(), "request_id_required");
}

}  // namespace
}  // namespace tarv::repository
