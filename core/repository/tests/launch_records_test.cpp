// Launch and stop records: preparation under receipts and the live-session
// limit, finishing with the outcome, and the stop receipt's settlement.
#include "store_fixture.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

TEST(PrepareLaunch, WritesAStartingRecordAnAcceptedReceiptAndOneChange) {
  TempDir dir;
  auto repo = open_store(dir);
  auto [snap, rx] = *repo->subscribe();
  EXPECT_EQ(snap.revision, 0u);

  auto request = open_request("r1");
  Session s = launched(*repo, request);
  EXPECT_EQ(s.phase, LaunchPhase::Starting);
  EXPECT_EQ(s.title, "claude");
  EXPECT_EQ(s.details.launcher_id, "terminal");
  EXPECT_EQ(s.details.launch_mode, "fresh");
  EXPECT_EQ(s.launch_id.size(), 36u);
  EXPECT_TRUE(s.details.started_at_ms);

  auto receipt = repo->operation(caller, "r1");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->state, OperationState::Accepted);
  EXPECT_EQ(receipt->payload_hash, payload_hash(request.params));
  EXPECT_EQ(*receipt->result, session_result(s, OperationState::Accepted, "r1"));

  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  const auto& change = std::get<Change>(changes[0]);
  EXPECT_EQ(change.revision, 1u);
  ASSERT_TRUE(change.delta);
  EXPECT_EQ(change.delta->base_revision, 0u);
  EXPECT_EQ(change.delta->upsert, std::vector<Session>{s});
  ASSERT_TRUE(change.delta->workspaces);
  ASSERT_EQ(change.delta->workspaces->size(), 1u);
  EXPECT_EQ((*change.delta->workspaces)[0].id, "/work/a");
  EXPECT_EQ((*change.delta->workspaces)[0].title, "a");
  EXPECT_EQ(*change.delta->folder_session_counts->find("/work/a"), 1u);
}

TEST(PrepareLaunch, RepeatReplaysAndConflictCreatesNothing) {
  TempDir dir;
  auto repo = open_store(dir);
  auto request = open_request("r1");
  Session s = launched(*repo, request);
  auto again = repo->prepare_launch_operation("session.open", request.params, request.open);
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->is_replay());
  EXPECT_EQ(again->receipt()->state, OperationState::Accepted);
  EXPECT_EQ(repo->live_sessions()->size(), 1u);

  auto other = open_request("r1", "/work/elsewhere");
  EXPECT_EQ(
      repo->prepare_launch_operation("session.open", other.params, other.open).error().message(),
      request_conflict_text);
  EXPECT_EQ(*repo->revision(), 1u);
}

TEST(PrepareLaunch, RefusalsLeaveNothingWritten) {
  TempDir dir;
  Environment env;
  env.live_session_limit = 2;
  auto repo = open_store(dir, env);
  launched(*repo, open_request("a"));
  Session second = launched(*repo, open_request("b"));
  RawDb raw(dir.db());
  raw.exec("INSERT INTO session_tombstones VALUES('gone','old-launch',1)");

  auto changed_identity = open_request("x");
  changed_identity.params.as_object().set("request_id", "y");
  auto stopped_unproved = open_request("s", "/work/a", second.session_id);
  struct Case {
    std::string name;
    std::string method;
    OpenRequest request;
    std::string error;
  };
  std::vector<Case> cases = {
      {"limit", "session.open", open_request("c"),
       "live_session_limit: stop a running session before starting another (limit 2)"},
      {"method", "session.stop", open_request("d"), "invalid_launch_operation"},
      {"identity", "session.open", open_request(std::string(129, 'r')), "invalid_request_identity"},
      {"changed identity", "session.open", changed_identity, "launch_request_identity_changed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repo->prepare_launch_operation(c.method, c.request.params, c.request.open)
                  .error()
                  .message(),
              c.error)
        << c.name;
  }
  // Below the limit again, the remaining checks of the session id.
  ended(*repo, second);
  std::vector<Case> more = {
      {"long session id", "session.open", open_request("e", "/w", std::string(129, 's')),
       "invalid_session_id"},
      {"removed", "session.open", open_request("f", "/w", "gone"), "removed_session_id"},
  };
  for (const auto& c : more) {
    EXPECT_EQ(repo->prepare_launch_operation(c.method, c.request.params, c.request.open)
                  .error()
                  .message(),
              c.error)
        << c.name;
  }
  EXPECT_EQ(*repo->revision(), 3u);
  EXPECT_EQ(raw.integer("SELECT count(*) FROM operations"), 2);
}

TEST(PrepareLaunch, TheStartingTitleFollowsTheSessionTitleRule) {
  TempDir dir;
  auto repo = open_store(dir);
  struct Case {
    std::string name;
    std::optional<std::string> title;
    std::string error;
    std::string shown;
    std::optional<std::string> user_title;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt, "", "claude", std::nullopt},
      {"blank", std::string("   "), "", "claude", std::nullopt},
      {"trimmed", std::string("  build  "), "", "build", std::string("build")},
      {"nul", std::string("a\0b", 3), "unsafe_session_title", "", std::nullopt},
      {"bell", std::string("a\ab"), "unsafe_session_title", "", std::nullopt},
      {"bidi override", std::string("a\u202Eb"), "unsafe_session_title", "", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    auto request = open_request("t" + std::to_string(n), "/work/t" + std::to_string(n));
    request.open.title = c.title;
    request.params = json::to_value(request.open);
    auto prepared = repo->prepare_launch_operation("session.open", request.params, request.open);
    if (!c.error.empty()) {
      ASSERT_FALSE(prepared) << c.name;
      EXPECT_EQ(prepared.error().message(), c.error) << c.name;
      EXPECT_FALSE(repo->operation(caller, request.open.request_id)) << c.name;
      continue;
    }
    ASSERT_TRUE(prepared) << c.name << ": " << prepared.error().message();
    ASSERT_NE(prepared->session(), nullptr) << c.name;
    const Session& s = *prepared->session();
    EXPECT_EQ(s.title, c.shown) << c.name;
    EXPECT_EQ(s.details.user_title, c.user_title) << c.name;
    EXPECT_EQ(s.details.title_source, c.user_title ? "user" : "launcher") << c.name;
  }
}

TEST(PrepareLaunch, RelaunchNeedsAProvedEndAndTheCurrentLaunch) {
  TempDir dir;
  auto repo = open_store(dir);
  Session first = launched(*repo, open_request("r1"));

  auto relaunch = [&](std::string request_id, std::optional<std::string> expected) {
    auto r = open_request(std::move(request_id), "/work/a", first.session_id);
    if (expected) r.params.as_object().set("expected_launch_id", *expected);
    return repo->prepare_launch_operation("session.restore", r.params, r.open);
  };
  EXPECT_EQ(relaunch("r2", first.launch_id).error().message(), "existing_launch_still_live");

  // Stopped without an exit code or a physical end of this launch: not proved.
  Session stopped = first;
  stopped.phase = LaunchPhase::Stopped;
  ASSERT_TRUE(repo->update_session(stopped));
  EXPECT_EQ(relaunch("r3", first.launch_id).error().message(),
            "physical_execution_not_confirmed_exited");

  ended(*repo, first, 0);
  EXPECT_EQ(relaunch("r4", "older-launch").error().message(), "stale_session_launch");
  auto again = relaunch("r5", first.launch_id);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->session()->session_id, first.session_id);
  EXPECT_NE(again->session()->launch_id, first.launch_id);
  EXPECT_EQ(repo->session(first.launch_id).error().message(), "unknown_launch");
}

TEST(FinishLaunch, RecordsTheRuntimeViewWhileStartingAndKeepsAMovedOnRecord) {
  TempDir dir;
  Environment env;
  env.process_start_key = [](std::uint32_t pid) {
    return std::optional<std::string>(std::to_string(pid) + ":7");
  };
  auto repo = open_store(dir, env);
  Session s = launched(*repo, open_request("r1"));
  Session running = s;
  running.phase = LaunchPhase::Running;
  running.pid = 4242;
  running.title = "runtime title is not the store's";
  auto result = repo->finish_launch(caller, "r1", running, OperationState::Succeeded, std::nullopt);
  ASSERT_TRUE(result) << result.error().message();
  Session stored = *repo->session(s.launch_id);
  EXPECT_EQ(stored.phase, LaunchPhase::Running);
  EXPECT_EQ(stored.pid, 4242u);
  EXPECT_EQ(stored.title, "claude");
  EXPECT_EQ(stored.details.physical_start_key, std::optional<std::string>("4242:7"));
  EXPECT_EQ(*result, session_result(stored, OperationState::Succeeded, "r1"));

  // The scan got there first: the exited record stands, the receipt settles.
  Session other = launched(*repo, open_request("r2", "/work/b"));
  Session exited = ended(*repo, other, 3);
  Session late = other;
  late.phase = LaunchPhase::Running;
  ASSERT_TRUE(
      repo->finish_launch(caller, "r2", late, OperationState::Unknown, "launch_result_unknown: x"));
  EXPECT_EQ(*repo->session(other.launch_id), exited);
  auto receipt = repo->operation(caller, "r2");
  EXPECT_EQ(receipt->state, OperationState::Unknown);
  EXPECT_EQ(receipt->error, std::optional<std::string>("launch_result_unknown: x"));
}

TEST(FinishLaunch, RefusesAnotherMethodsReceiptOrAnUnknownRequest) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  ASSERT_TRUE(repo->prepare_stop(protocol::StopParams{std::string(caller), "stop-1", s.launch_id}));
  EXPECT_EQ(repo->finish_launch(caller, "stop-1", s, OperationState::Succeeded, std::nullopt)
                .error()
                .message(),
            "operation_method_mismatch");
  EXPECT_EQ(repo->finish_launch(caller, "nope", s, OperationState::Succeeded, std::nullopt)
                .error()
                .message(),
            "unknown_request");
}

TEST(Stop, ReceiptIsAcceptedThenSettledFromTheRecord) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  const std::uint64_t revision = *repo->revision();
  protocol::StopParams stop{std::string(caller), "stop-1", s.launch_id};
  auto prepared = repo->prepare_stop(stop);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->session()->launch_id, s.launch_id);
  EXPECT_EQ(*repo->revision(), revision);
  auto again = repo->prepare_stop(stop);
  ASSERT_TRUE(again->is_replay());
  EXPECT_EQ(again->receipt()->state, OperationState::Accepted);

  // Still starting (the stop timed out): unknown with the runtime's text.
  auto unknown = repo->finish_stop(caller, "stop-1", s.launch_id, "stop timed out");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(repo->operation(caller, "stop-1")->error, std::optional<std::string>("stop timed out"));
  EXPECT_EQ(repo->operation(caller, "stop-1")->state, OperationState::Unknown);

  protocol::StopParams second{std::string(caller), "stop-2", s.launch_id};
  ASSERT_TRUE(repo->prepare_stop(second));
  EXPECT_EQ(repo->finish_stop(caller, "stop-2", "other-launch", std::nullopt).error().message(),
            "operation_launch_mismatch");
  ASSERT_TRUE(repo->finish_stop(caller, "stop-2", s.launch_id, std::nullopt));
  EXPECT_EQ(repo->operation(caller, "stop-2")->error,
            std::optional<std::string>("stop_result_unknown"));

  // The proven end settles the stops whose outcome was unknown.
  ended(*repo, s, 0, LaunchPhase::Stopped);
  for (const char* request : {"stop-1", "stop-2"}) {
    auto settled = repo->operation(caller, request);
    EXPECT_EQ(settled->state, OperationState::Succeeded) << request;
    EXPECT_EQ(settled->error, std::nullopt) << request;
    EXPECT_EQ(settled->result->find("operation_state")->as_string(), "succeeded") << request;
    EXPECT_EQ(settled->result->find("session")->find("phase")->as_string(), "stopped") << request;
  }
  protocol::StopParams third{std::string(caller), "stop-3", s.launch_id};
  ASSERT_TRUE(repo->prepare_stop(third));
  ASSERT_TRUE(repo->finish_stop(caller, "stop-3", s.launch_id, "holder said something"));
  auto done = repo->operation(caller, "stop-3");
  EXPECT_EQ(done->state, OperationState::Succeeded);
  EXPECT_EQ(done->error, std::nullopt);
  EXPECT_EQ(*repo->revision(), revision + 1);  // only the end report counted
}

TEST(Stop, AnUnknownStopSettlesWhenTheEndIsConfirmedByEvidence) {
  TempDir dir;
  auto repo = open_store(dir);
  Session s = launched(*repo, open_request("r1"));
  Session other = launched(*repo, open_request("r2"));
  for (const auto& [request, launch] :
       {std::pair{"stop-1", s.launch_id}, std::pair{"stop-other", other.launch_id}}) {
    ASSERT_TRUE(repo->prepare_stop(protocol::StopParams{std::string(caller), request, launch}));
    ASSERT_TRUE(repo->finish_stop(caller, request, launch, std::nullopt));
    ASSERT_EQ(repo->operation(caller, request)->state, OperationState::Unknown);
  }
  ASSERT_TRUE(repo->confirm_physical_end(
      s.session_id,
      domain::PhysicalEnd{s.launch_id, domain::PhysicalEndReason::ProcessesAbsent, 1}));
  EXPECT_EQ(repo->operation(caller, "stop-1")->state, OperationState::Succeeded);
  // Another launch's stop stays as it was.
  EXPECT_EQ(repo->operation(caller, "stop-other")->state, OperationState::Unknown);
  EXPECT_EQ(repo->operation(caller, "stop-other")->error,
            std::optional<std::string>("stop_result_unknown"));
}

TEST(Stop, UnknownLaunchStoresNoReceipt) {
  TempDir dir;
  auto repo = open_store(dir);
  EXPECT_EQ(
      repo->prepare_stop(protocol::StopParams{std::string(caller), "s", "nope"}).error().message(),
      "unknown_launch");
  EXPECT_EQ(*repo->operation_optional(caller, "s"), std::nullopt);
}

}  // namespace
}  // namespace tarv::repository
