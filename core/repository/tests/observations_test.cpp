// Runtime observations, confirmed physical ends and the turn sweep.
#include "agent_fixture.hpp"
#include "tarv/domain/canonical_event.hpp"
#include "tarv/repository/business.hpp"

namespace tarv::repository {
namespace {

using namespace testing;
using domain::LaunchPhase;

domain::RuntimeState stored_runtime(const TempDir& dir, const Session& s) {
  RawDb raw(dir.db());
  auto rt = json::from_bytes<domain::RuntimeState>(
      raw.text("SELECT document FROM business_runtime WHERE session_id='" + s.session_id + "'"));
  EXPECT_TRUE(rt);
  return rt ? *rt : domain::RuntimeState{};
}

TEST(Observations, APromptIsRecordedOnceAndBroadcast) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  EXPECT_TRUE(s.details.integration_enabled);
  auto [snap, rx] = *repo->subscribe();
  const auto before = *repo->revision();

  ASSERT_TRUE(repo->observe_input(s.launch_id, false, true, clock.ms()));
  EXPECT_EQ(*repo->revision(), before + 1);
  EXPECT_EQ(stored_runtime(dir, s).submit_at, clock.ms());
  auto changes = drain(rx);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(std::get<Change>(changes[0]).delta->upsert.size(), 1u);

  clock.advance(10);
  ASSERT_TRUE(repo->observe_input(s.launch_id, false, true, clock.ms()));
  EXPECT_EQ(*repo->revision(), before + 1);
  EXPECT_TRUE(drain(rx).empty());
}

TEST(Observations, NoChangeNoProviderOrStaleRuntimeWriteNothing) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session agent = launched(*repo, agent_request("r1"));
  Session shell = launched(*repo, open_request("r2", "/work/b"));

  domain::ProgramReport report;
  report.state = domain::ProgramState::Idle;
  ASSERT_TRUE(repo->observe_program(agent.launch_id, report, clock.ms()));
  const auto after_first = *repo->revision();
  clock.advance(100);
  ASSERT_TRUE(repo->observe_program(agent.launch_id, report, clock.ms()));
  EXPECT_EQ(*repo->revision(), after_first);

  struct Case {
    const char* name;
    std::function<Result<void>()> call;
  };
  std::vector<Case> cases = {
      {"shell title",
       [&] { return repo->observe_terminal_title(shell.launch_id, "vim", clock.ms()); }},
      {"shell prompt",
       [&] { return repo->observe_input(shell.launch_id, false, true, clock.ms()); }},
      {"ctrl-c not an interrupt",
       [&] { return repo->observe_interrupt(agent.launch_id, true, clock.ms()); }},
      {"esc without a turn",
       [&] { return repo->observe_interrupt(agent.launch_id, false, clock.ms()); }},
      {"empty title",
       [&] { return repo->observe_terminal_title(agent.launch_id, "", clock.ms()); }},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.call()) << c.name;
    EXPECT_EQ(*repo->revision(), after_first) << c.name;
  }
  EXPECT_EQ(repo->observe_input("nope", false, true, clock.ms()).error().message(),
            "unknown_launch");
  EXPECT_EQ(repo->observe_terminal_title("nope", "x", clock.ms()).error().message(),
            "unknown_launch");

  // A runtime document of an earlier launch is left alone.
  {
    RawDb raw(dir.db());
    raw.exec(
        "UPDATE business_runtime SET document=json_set(document,'$.launch_id','old') WHERE "
        "session_id='" +
        agent.session_id + "'");
  }
  ASSERT_TRUE(repo->observe_input(agent.launch_id, false, true, clock.ms()));
  EXPECT_EQ(*repo->revision(), after_first);
}

TEST(Observations, TerminalTitleBecomesTheSessionTitle) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  ASSERT_TRUE(repo->observe_terminal_title(s.launch_id, "fixing the parser", clock.ms()));
  Session stored = *repo->session(s.launch_id);
  EXPECT_EQ(stored.title, "fixing the parser");
  EXPECT_EQ(stored.details.title_source, "terminal");
  const auto revision = *repo->revision();
  ASSERT_TRUE(repo->observe_terminal_title(s.launch_id, "fixing the parser", clock.ms()));
  EXPECT_EQ(*repo->revision(), revision);
}

TEST(PhysicalEnd, EvidenceIsCheckedAndRecordedOnce) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  using R = domain::PhysicalEndReason;
  auto evidence = [&](std::int64_t at, std::string launch = {}) {
    return domain::PhysicalEnd{launch.empty() ? s.launch_id : launch, R::ProcessesAbsent, at};
  };
  EXPECT_EQ(repo->confirm_physical_end(s.session_id, evidence(clock.ms() + 5001)).error().message(),
            "invalid_physical_end_evidence");
  EXPECT_EQ(repo->confirm_physical_end(s.session_id, evidence(-1)).error().message(),
            "invalid_physical_end_evidence");
  EXPECT_EQ(
      repo->confirm_physical_end(s.session_id, evidence(1, "bad launch id")).error().message(),
      "invalid_physical_end_evidence");
  EXPECT_EQ(repo->confirm_physical_end("someone-else", evidence(1)).error().message(),
            "stale_physical_end_launch");

  auto confirmed = repo->confirm_physical_end(s.session_id, evidence(clock.ms() + 5000));
  ASSERT_TRUE(confirmed) << confirmed.error().message();
  EXPECT_EQ(confirmed->phase, LaunchPhase::Exited);
  EXPECT_TRUE(business::safely_nonlive(*confirmed));
  EXPECT_TRUE(stored_runtime(dir, s).terminated);
  const auto revision = *repo->revision();
  auto again = repo->confirm_physical_end(s.session_id, evidence(clock.ms()));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *confirmed);
  EXPECT_EQ(*repo->revision(), revision);
}

TEST(PhysicalEnd, AStoppedLaunchStaysStoppedAndAHolderExitSettlesRecoveredReceipts) {
  TempDir dir;
  Clock clock;
  std::string session_id, launch_id, other_launch;
  {
    auto repo = open_store(dir, agent_environment(clock));
    Session s = launched(*repo, agent_request("r1"));
    session_id = s.session_id;
    launch_id = s.launch_id;
    Session stopped = s;
    stopped.phase = LaunchPhase::Stopped;
    ASSERT_TRUE(repo->update_session(stopped));
    other_launch = launched(*repo, agent_request("r2", "claude", "/work/b")).launch_id;
  }
  auto repo = open_store(dir, agent_environment(clock));
  EXPECT_EQ(repo->operation(caller, "r1")->state, OperationState::Unknown);
  auto confirmed = repo->confirm_physical_end(
      session_id,
      domain::PhysicalEnd{launch_id, domain::PhysicalEndReason::HolderExit, clock.ms()});
  ASSERT_TRUE(confirmed) << confirmed.error().message();
  EXPECT_EQ(confirmed->phase, LaunchPhase::Stopped);
  auto receipt = repo->operation(caller, "r1");
  EXPECT_EQ(receipt->state, OperationState::Succeeded);
  EXPECT_EQ(receipt->error, std::nullopt);
  EXPECT_EQ(*receipt->result, session_result(*confirmed, OperationState::Succeeded, "r1"));
  EXPECT_EQ(repo->operation(caller, "r2")->state, OperationState::Unknown);
}

TEST(Sweep, AMissingHookIsReportedAfterSixtySecondsOncePerProvider) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session a = launched(*repo, agent_request("r1"));
  Session b = launched(*repo, agent_request("r2", "claude", "/work/b"));
  const std::int64_t t0 = clock.ms();
  ASSERT_TRUE(repo->observe_input(a.launch_id, false, true, t0));
  ASSERT_TRUE(repo->observe_input(b.launch_id, false, true, t0));

  auto early = repo->sweep_report(t0 + 59999);
  ASSERT_TRUE(early) << early.error().message();
  EXPECT_TRUE(early->providers.empty());
  EXPECT_EQ(stored_runtime(dir, a).submit_at, t0);

  const auto revision = *repo->revision();
  auto late = repo->sweep_report(t0 + 60000);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->providers, std::vector<std::string>{"claude"});
  EXPECT_EQ(late->changed, 2u);
  EXPECT_EQ(late->hot, 2u);
  EXPECT_EQ(stored_runtime(dir, a).submit_at, std::nullopt);
  EXPECT_EQ(*repo->revision(), revision + 1);
  RawDb raw(dir.db());
  EXPECT_EQ(raw.text("SELECT json_extract(document,'$.reason') FROM integration_health WHERE "
                     "provider_id='claude'"),
            "no_hook_after_prompt");
  EXPECT_EQ(repo->sweep_due(), std::numeric_limits<std::int64_t>::max());
}

TEST(Sweep, AHookAtTheSubmissionClearsItWithoutAReport) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session a = launched(*repo, agent_request("r1"));
  const std::int64_t t0 = clock.ms();
  ASSERT_TRUE(repo->observe_input(a.launch_id, false, true, t0));
  {
    RawDb raw(dir.db());
    raw.exec("UPDATE business_runtime SET document=json_set(document,'$.hook_at'," +
             std::to_string(t0) + ")");
  }
  auto report = repo->sweep_report(t0 + 1);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->providers.empty());
  EXPECT_EQ(stored_runtime(dir, a).submit_at, std::nullopt);
}

TEST(Sweep, NoHotSessionChangesNothing) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  auto report = repo->sweep_report(clock.ms());
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, SweepReport{});
  EXPECT_EQ(*repo->revision(), 0u);
  EXPECT_EQ(repo->sweep_due(), std::numeric_limits<std::int64_t>::max());
}

TEST(Sweep, AMissingSessionStartIsRecordedAndAnUncertainIdentityIsNotAdopted) {
  struct Case {
    const char* name;
    std::vector<std::string> conflicts;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{"two candidates", {"id-1", "id-2"}, std::nullopt},
                        Case{"not the expected resume identity", {"id-1"}, "id-9"}}) {
    TempDir dir;
    Clock clock;
    auto repo = open_store(dir, agent_environment(clock));
    Session s = launched(*repo, agent_request("r1"));
    const std::int64_t t0 = clock.ms();
    {
      RawDb raw(dir.db());
      json::Array conflicts;
      for (const auto& id : c.conflicts) conflicts.emplace_back(id);
      raw.exec("UPDATE business_runtime SET document=json_set(document,'$.conflicts',json('" +
               json::write(json::Value(conflicts)) + "'))");
      if (c.expected) {
        raw.exec(
            "UPDATE sessions SET "
            "document=json_set(document,'$.details.resume_expected_identity','" +
            *c.expected + "')");
      }
      raw.exec("INSERT INTO official_events VALUES('e1','" + s.session_id +
               "','{\"occurredAt\":" + std::to_string(t0) + "}','awaiting_identity')");
    }
    auto report = repo->sweep_report(t0 + 60000);
    ASSERT_TRUE(report) << c.name << ": " << report.error().message();
    RawDb raw(dir.db());
    EXPECT_EQ(raw.text("SELECT json_extract(document,'$.reason') FROM integration_health"),
              "session_start_missing")
        << c.name;
    EXPECT_EQ(stored_runtime(dir, s).provider_session_id, std::nullopt) << c.name;
  }
}

TEST(Sweep, ASingleConfirmedCandidateIsAdoptedAndAtMost256HeldEventsReplayed) {
  TempDir dir;
  Clock clock;
  auto repo = open_store(dir, agent_environment(clock));
  Session s = launched(*repo, agent_request("r1"));
  const std::int64_t t0 = clock.ms();
  {
    RawDb raw(dir.db());
    raw.exec(
        R"(UPDATE business_runtime SET document=json_set(document,'$.conflicts',json('["P"]')))");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO official_events VALUES(?1,?2,?3,'awaiting_identity')", -1, &st,
                       nullptr);
    for (int i = 0; i < 300; ++i) {
      domain::CanonicalEvent e;
      e.event_id = "e" + std::to_string(1000 + i);
      e.provider_id = "claude";
      e.integration_revision = "rev-1";
      e.tarv_session_id = s.session_id;
      e.launch_id = s.launch_id;
      e.provider_session_id = "P";
      e.occurred_at = t0 + i;
      e.kind = domain::EventKind::session_observed("startup");
      const std::string doc = domain::write_canonical_event(e);
      sqlite3_bind_text(st, 1, e.event_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, s.session_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, doc.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  auto report = repo->sweep_report(t0 + 60000);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->changed, 1u);
  EXPECT_EQ(stored_runtime(dir, s).provider_session_id, std::optional<std::string>("P"));
  EXPECT_EQ(repo->session(s.launch_id)->details.provider_session_id,
            std::optional<std::string>("P"));
  RawDb raw(dir.db());
  EXPECT_EQ(raw.integer("SELECT count(*) FROM official_events WHERE disposition='settled'"), 256);
  EXPECT_EQ(
      raw.integer("SELECT count(*) FROM official_events WHERE disposition='awaiting_identity'"),
      44);
}

TEST(Predicates, SafelyNonliveAndCapacityWait) {
  Session s;
  s.launch_id = "L2";
  struct Case {
    LaunchPhase phase;
    std::optional<std::int32_t> code;
    std::optional<domain::PhysicalEnd> end;
    bool expected;
  };
  using R = domain::PhysicalEndReason;
  for (const Case& c :
       {Case{LaunchPhase::Exited, 0, std::nullopt, true},
        Case{LaunchPhase::Running, 0, std::nullopt, false},
        Case{LaunchPhase::Unknown, 0, std::nullopt, false},
        Case{LaunchPhase::Stopped, std::nullopt, domain::PhysicalEnd{"L1", R::HolderExit, 5},
             false},
        Case{LaunchPhase::Stopped, std::nullopt, domain::PhysicalEnd{"L2", R::HolderExit, 5}, true},
        Case{LaunchPhase::Stopped, std::nullopt, domain::PhysicalEnd{"L2", R::HolderExit, -1},
             false},
        Case{LaunchPhase::Stopped, std::nullopt, std::nullopt, false}}) {
    s.phase = c.phase;
    s.exit_code = c.code;
    s.details.physical_end = c.end;
    EXPECT_EQ(business::safely_nonlive(s), c.expected);
  }
  EXPECT_TRUE(business::capacity_wait("notification_budget"));
  EXPECT_TRUE(business::capacity_wait("notification_observation_budget"));
  EXPECT_FALSE(business::capacity_wait("notification_budget_more"));
  EXPECT_FALSE(business::capacity_wait("notification"));
}

}  // namespace
}  // namespace tarv::repository
