// Recovery plans, the write-back of recovered launches and hand-off receipts.
#include <gtest/gtest.h>

#include "agent_fixture.hpp"

namespace tarv::repository::testing {
namespace {

struct Fixture {
  TempDir dir;
  Clock clock;
  std::shared_ptr<Repository> repo;
  Fixture() {
    Environment env = agent_environment(clock);
    env.launcher_executable = [](const protocol::LauncherDefinition& l) {
      return std::optional<std::string>(l.command);
    };
    repo = open_store(dir, std::move(env));
  }
  Session running(const OpenRequest& r, std::uint32_t pid = 4242) {
    Session s = launched(*repo, r);
    s.phase = domain::LaunchPhase::Running;
    s.pid = pid;
    if (auto u = repo->update_session(s); !u) ADD_FAILURE() << u.error().message();
    return *repo->session(s.launch_id);
  }
  json::Value plan(const Session& s, std::string purpose, std::string extra = "") {
    auto answer = repo->recovery_plan(parse(R"({"session_id":")" + s.session_id +
                                            R"(","purpose":")" + purpose + "\"" + extra + "}"));
    if (!answer) return json::Value(answer.error().message());
    return *answer;
  }
};

std::string text_of(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : std::string();
}
std::optional<bool> flag(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (!m || !m->is_bool()) return std::nullopt;
  return m->as_bool();
}

TEST(RecoveryPlan, CloseAllowsArchivingRunningShellButNotRemoval) {
  Fixture f;
  const Session shell = f.running(open_request("r1"));
  const auto plan = f.plan(shell, "close");
  EXPECT_EQ(flag(plan, "can_archive"), true);
  EXPECT_EQ(flag(plan, "can_remove"), false);
  EXPECT_FALSE(plan.find("open_params"));
  EXPECT_FALSE(plan.find("can_picker"));
}

TEST(RecoveryPlan, LaunchPlansNeedAProvenEnd) {
  Fixture f;
  const Session shell = f.running(open_request("r1"));
  EXPECT_EQ(f.plan(shell, "fresh").as_string(), "existing_launch_still_live");
  const Session done = ended(*f.repo, shell);
  const auto older = R"(,"expected_launch_id":"launch-old")";
  EXPECT_EQ(f.plan(done, "fresh", older).as_string(), "stale_session_launch");
}

TEST(RecoveryPlan, FreshPlanUsesTheLauncherAndFreshIds) {
  Fixture f;
  const Session done = ended(*f.repo, f.running(open_request("r1")));
  const auto a = f.plan(done, "fresh", R"(,"caller_id":42)");
  const auto b = f.plan(done, "fresh");
  const json::Value* open = a.find("open_params");
  ASSERT_TRUE(open) << json::write(a);
  EXPECT_EQ(text_of(*open, "caller_id"), "tarv-recovery");
  EXPECT_EQ(text_of(*open, "executable"), "/bin/sh");
  EXPECT_EQ(text_of(*open, "launcher_id"), "terminal");
  EXPECT_TRUE(open->find("resume_id")->is_null());
  EXPECT_EQ(open->find("cols")->as_u64(), 80u);
  EXPECT_EQ(open->find("rows")->as_u64(), 24u);
  EXPECT_NE(text_of(*open, "request_id"), text_of(*b.find("open_params"), "request_id"));
  const auto mine = f.plan(done, "fresh", R"(,"caller_id":"me","request_id":"q1")");
  EXPECT_EQ(text_of(*mine.find("open_params"), "request_id"), "q1");
}

TEST(RecoveryPlan, AgentWithoutVerifiedIdentityCannotResume) {
  Fixture f;
  const Session done = ended(*f.repo, f.running(agent_request("r1")));
  const auto plan = f.plan(done, "resume");
  EXPECT_EQ(text_of(plan, "reason"), "official_identity_not_verified");
  EXPECT_FALSE(plan.find("open_params"));
  EXPECT_EQ(flag(plan, "can_picker"), false);
  EXPECT_EQ(f.plan(done, "picker").as_string(), "resume_picker_unsupported");
  EXPECT_EQ(f.plan(done, "close").find("can_remove")->as_bool(), false);
}

TEST(RecoverLaunch, EvidenceAndPhaseAreChecked) {
  Fixture f;
  Session s = f.running(open_request("r1"), 77);
  struct Case {
    HolderEvidence evidence;
    std::string error;
  };
  const Case cases[] = {
      {{s.launch_id, std::nullopt, 0, 9, true}, "invalid_physical_recovery_evidence"},
      {{s.launch_id, std::nullopt, 77, 0, true}, "invalid_physical_recovery_evidence"},
      {{s.launch_id, std::nullopt, 77, 9, false}, "invalid_physical_recovery_evidence"},
      {{"other", std::nullopt, 77, 9, true}, "invalid_physical_recovery_evidence"},
      {{s.launch_id, std::nullopt, 78, 9, true}, "invalid_physical_recovery_evidence"},
      {{s.launch_id, 0, 77, 9, true}, "invalid_physical_recovery_phase"},
  };
  for (const auto& c : cases) {
    auto r = f.repo->recover_launch(s, c.evidence);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
  auto attached = f.repo->recover_launch(s, {s.launch_id, std::nullopt, 77, 9, true});
  ASSERT_TRUE(attached) << attached.error().message();
  EXPECT_EQ(attached->phase, domain::LaunchPhase::Running);
}

TEST(RecoverLaunch, ExitRecordIsStoredOnceAndRunningAfterItIsStale) {
  Fixture f;
  Session s = f.running(open_request("r1"), 77);
  Session exited = s;
  exited.phase = domain::LaunchPhase::Exited;
  exited.exit_code = 3;
  const HolderEvidence evidence{s.launch_id, 3, 77, 9, true};
  std::int64_t first_seen = -1;
  for (int round = 0; round < 2; ++round) {
    f.clock.advance(10);
    if (round == 0) first_seen = f.clock.ms();
    auto r = f.repo->recover_launch(exited, evidence);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(r->details.physical_end);
    EXPECT_EQ(r->details.physical_end->reason, domain::PhysicalEndReason::HolderExit);
    // The same exit record read again keeps the time the end was first seen.
    EXPECT_EQ(r->details.physical_end->observed_at_ms, first_seen);
    EXPECT_TRUE(r->physical_end_confirmed());
  }
  auto stale = f.repo->recover_launch(s, {s.launch_id, std::nullopt, 77, 9, true});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message(), "stale_recovery_launch");
}

TEST(RecoverLaunch, SettlesItsOwnUnsettledOpenWhateverOtherReceiptsHold) {
  Fixture f;
  Session s = f.running(open_request("r1"), 77);
  {
    RawDb raw(f.dir.db());
    // This launch's open left unsettled, and another request's receipt
    // this version cannot read.
    raw.exec(
        "UPDATE operations SET document=json_set(document,'$.state','unknown') "
        "WHERE json_extract(document,'$.result.session.launch_id')='" +
        s.launch_id + "'");
    raw.exec(R"(INSERT INTO operations VALUES('e2e','damaged','{"method":"session.open"}'))");
  }
  Session exited = s;
  exited.phase = domain::LaunchPhase::Exited;
  exited.exit_code = 0;
  auto r = f.repo->recover_launch(exited, {s.launch_id, 0, 77, 9, true});
  ASSERT_TRUE(r) << r.error().message();
  RawDb raw(f.dir.db());
  EXPECT_EQ(raw.text("SELECT json_extract(document,'$.state') FROM operations "
                     "WHERE json_extract(document,'$.result.session.launch_id')='" +
                     s.launch_id + "'"),
            "succeeded");
}

// A running agent session and a commit request for it.
struct HandoffCase {
  Fixture f;
  Session target = f.running(agent_request("r1"));
  protocol::HandoffPreview preview{target.session_id, target.launch_id, "hello", "d1",
                                   "paste_only_no_submit_or_agent_execution_ack"};
  json::Value params(std::string request_id, std::string digest = "d1") {
    return parse(R"({"caller_id":"tarv-desktop","request_id":")" + request_id +
                 R"(","session_id":")" + target.session_id + R"(","launch_id":")" +
                 target.launch_id + R"(","viewer_channel":1,"text":"hello","preview_digest":")" +
                 digest + "\"}");
  }
  protocol::HandoffCommitParams commit(const json::Value& p) {
    return *json::from_value<protocol::HandoffCommitParams>(p);
  }
};

TEST(HandoffReceipts, IntentThenOutcomeThenReplay) {
  HandoffCase h;
  const auto p = h.params("h1");
  auto replay = h.f.repo->handoff_replay(p);
  ASSERT_TRUE(replay);
  EXPECT_FALSE(*replay);
  auto begun = h.f.repo->begin_handoff(p, h.commit(p), h.preview);
  ASSERT_TRUE(begun) << begun.error().message();
  EXPECT_FALSE(*begun);
  auto finished = h.f.repo->finish_handoff(p, 17, std::nullopt);
  ASSERT_TRUE(finished) << finished.error().message();
  EXPECT_EQ(text_of(*finished, "operation_state"), "succeeded");
  EXPECT_EQ(text_of(*finished, "delivery"), "forwarded_to_holder");
  EXPECT_EQ(finished->find("bytes_forwarded")->as_u64(), 17u);
  auto again = h.f.repo->begin_handoff(p, h.commit(p), h.preview);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, *finished);
  EXPECT_EQ(*h.f.repo->handoff_replay(p), std::optional<json::Value>(*finished));
  auto conflict = h.f.repo->handoff_replay(h.params("h1", "d2"));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().message(), request_conflict_text);
}

TEST(HandoffReceipts, TimedOutDeliveryStaysUnknown) {
  HandoffCase h;
  const auto p = h.params("h2");
  ASSERT_TRUE(h.f.repo->begin_handoff(p, h.commit(p), h.preview));
  auto finished = h.f.repo->finish_handoff(p, 17, "handoff_delivery_timeout");
  ASSERT_TRUE(finished);
  EXPECT_EQ(json::write(*finished),
            R"({"operation_state":"unknown","session_id":")" + h.target.session_id +
                R"(","launch_id":")" + h.target.launch_id +
                R"(","preview_digest":"d1","delivery":"unconfirmed","agent_acceptance":)"
                R"("unconfirmed","submitted":false,"request_id":"h2","pty_write":"unconfirmed",)"
                R"("bytes_forwarded":null,"reason":"handoff_delivery_timeout"})");
  auto receipt = h.f.repo->operation("tarv-desktop", "h2");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->state, OperationState::Unknown);
  EXPECT_EQ(receipt->error, "handoff_delivery_timeout");
}

TEST(HandoffReceipts, RefusalsStoreNothing) {
  HandoffCase h;
  const auto empty = h.params("");
  auto bad = h.f.repo->begin_handoff(empty, h.commit(empty), h.preview);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid_request_identity");
  const auto p = h.params("h3", "other-digest");
  auto changed = h.f.repo->begin_handoff(p, h.commit(p), h.preview);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "handoff_preview_changed");
  auto orphan = h.f.repo->finish_handoff(h.params("h4"), 1, std::nullopt);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "handoff_intent_required");
  EXPECT_FALSE(*h.f.repo->operation_optional("tarv-desktop", "h3"));
  EXPECT_FALSE(*h.f.repo->operation_optional("tarv-desktop", "h4"));
}

}  // namespace
}  // namespace tarv::repository::testing

namespace tarv::repository::testing {
namespace {

TEST(AssignedIdentity, AnIdentityThatWouldReadAsAnOptionIsRefused) {
  TempDir dir;
  Clock clock;
  Environment env = agent_environment(clock);
  const auto agent = env.agent;
  env.agent = [agent](std::string_view provider) {
    auto traits = agent(provider);
    if (traits)
      traits->assigned_identity = [](const std::vector<std::string>& args) {
        return args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt;
      };
    return traits;
  };
  auto repo = open_store(dir, std::move(env));
  for (const auto& [identity, accepted] :
       std::vector<std::pair<std::string, bool>>{{"abc-123", true}, {"-rf", false}}) {
    OpenRequest r = agent_request("id-" + identity);
    r.open.args = {"--session-id", identity};
    r.params = json::to_value(r.open);
    auto prepared = repo->prepare_launch_operation("session.open", r.params, r.open);
    EXPECT_EQ(prepared.has_value(), accepted) << identity;
    if (!accepted) {
      EXPECT_EQ(prepared.error().message(), "invalid_assigned_official_identity");
    }
  }
}

}  // namespace
}  // namespace tarv::repository::testing
