#include <gtest/gtest.h>

#include <functional>

#include "runtime_fixtures.hpp"

namespace tarv::domain {
namespace {

using namespace testing;

struct Step {
  CanonicalEvent event;
  Reduction expected;
};

struct Sequence {
  std::string name;
  IdentityRules rules;
  std::vector<Step> steps;
  std::function<void(const RuntimeState&)> check;
};

IdentityRules claude() { return IdentityRules{.startup_keeps_identity = true}; }
IdentityRules codex() {
  return IdentityRules{.reopen_after_session_end = true, .startup_keeps_identity = true};
}
IdentityRules antigravity() {
  return IdentityRules{
      .adopt_when_idle = true, .program_reports_blocks = true, .finish_grace = true};
}

MetadataPatch title_set(std::string title) {
  return MetadataPatch{TitleMutation::set(std::move(title)), std::nullopt};
}
MetadataPatch first_request(std::string title) {
  return MetadataPatch{std::nullopt, std::move(title)};
}
Ev metadata(std::string id, std::int64_t at, MetadataPatch patch) {
  return Ev(std::move(id), at, EventKind::session_metadata_observed()).metadata(std::move(patch));
}

void run(const Sequence& seq, RuntimeState& s) {
  for (std::size_t i = 0; i < seq.steps.size(); ++i) {
    const Step& step = seq.steps[i];
    EXPECT_EQ(s.reduce(step.event, seq.rules), step.expected)
        << seq.name << ", step " << i << " (" << step.event.event_id << ")";
  }
}

TEST(Reducer, Sequences) {
  using R = Reduction;
  const std::vector<Sequence> sequences = {
      {"a turn start opens a turn after the session start",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 2'000).turn("pt-1"), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, kIdentity);
         EXPECT_EQ(s.identity_at, 1'000);
         EXPECT_EQ(s.identity_event_id, "so");
         EXPECT_EQ(s.current_turn, token(1, "pt-1"));
         EXPECT_EQ(s.phase, phases::provider_boundary);
         EXPECT_EQ(s.last_turn_at, 2'000);
         EXPECT_EQ(s.last_state_at, 2'000);
         EXPECT_EQ(s.hook_at, 2'000);
         EXPECT_EQ(s.applied_hook_at, 2'000);
         EXPECT_EQ(s.agent_state(), AgentState::Submitted);
         EXPECT_EQ(s.processed, (std::vector<std::string>{"so", "ts"}));
       }},
      {"an earlier launch is foreign, before the duplicate check",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("so", 2'000).launch("l-0"), R::Foreign},
        {turn_started("x", 2'000).launch("l-0"), R::Foreign}},
       [](const RuntimeState& s) { EXPECT_FALSE(s.current_turn); }},
      {"after the runtime exited only runtime ends pass",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 2'000), R::Applied},
        {runtime_ended("re", 3'000), R::Applied},
        {turn_started("ts2", 4'000), R::Stale},
        {activity("ac", 4'000), R::Stale},
        {session_observed("so2", 4'000, "resume"), R::Stale},
        {runtime_ended("re2", 5'000, RuntimeEnd::terminated()), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_TRUE(s.terminated);
         EXPECT_EQ(s.phase, phases::ended);
       }},
      {"an event without identity is held in every identity state",
       claude(),
       {{turn_started("anon", 2'000).identity(std::nullopt), R::Held},
        {session_observed("so", 1'000), R::Applied},
        {turn_started("anon", 2'000).identity(std::nullopt), R::Held},
        {turn_started("ts", 2'000), R::Applied}},
       [](const RuntimeState& s) { EXPECT_EQ(s.current_turn, token(1)); }},
      {"a first identity on a turn start waits for the session observation",
       claude(),
       {{turn_started("ts", 900), R::Held},
        {session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 900), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_TRUE(s.conflicts.empty());
         EXPECT_EQ(s.phase, phases::provider_boundary);
       }},
      {"another identity conflicts until it is observed, then retires the old one",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {metadata("md", 1'100, title_set("Old title")), R::Applied},
        {turn_started("ts", 2'000), R::Applied},
        {turn_started("b1", 3'000).identity("ps-B"), R::Held},
        {activity("b2", 3'100).identity("ps-B"), R::Held},
        {activity("a1", 3'200), R::Held},
        {session_observed("sb", 4'000, "resume").identity("ps-B"), R::Applied},
        {activity("a2", 5'000), R::Stale},
        {turn_started("b1", 3'000).identity("ps-B"), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, "ps-B");
         EXPECT_EQ(s.retired_identities, std::vector<std::string>{kIdentity});
         EXPECT_TRUE(s.conflicts.empty());
         EXPECT_FALSE(s.provider_title);
         EXPECT_FALSE(s.provider_title_order);
         EXPECT_EQ(s.current_turn, token(2));
       }},
      {"the seventeenth conflicting identity overflows", claude(),
       [] {
         std::vector<Step> steps{{session_observed("so", 1'000), R::Applied}};
         for (int i = 1; i <= 17; ++i) {
           steps.push_back({turn_started("c" + std::to_string(i), 2'000 + i)
                                .identity("ps-" + std::to_string(i)),
                            R::Held});
         }
         return steps;
       }(),
       [](const RuntimeState& s) {
         EXPECT_EQ(s.conflicts.size(), 16u);
         EXPECT_EQ(s.conflicts.back(), "ps-16");
         EXPECT_TRUE(s.identity_overflow);
         EXPECT_EQ(s.hook_at, 2'017);
       }},
      {"a startup observation keeps the known identity; a resume replaces it",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {session_observed("sb", 2'000, "startup").identity("ps-B"), R::Stale},
        {session_observed("sc", 1'000, "resume").identity("ps-C"), R::Held},
        {session_observed("sd", 2'000, "resume").identity("ps-D"), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, "ps-D");
         EXPECT_TRUE(s.conflicts.empty());
         EXPECT_EQ(s.retired_identities, std::vector<std::string>{kIdentity});
       }},
      {"codex reopens with a new identity after its session ended",
       codex(),
       {{session_observed("so", 1'000), R::Applied},
        {runtime_ended("end", 2'000, RuntimeEnd::provider_session_ended()), R::Applied},
        {turn_started("ts", 3'000).identity("ps-B"), R::Applied},
        {runtime_ended("end2", 3'000, RuntimeEnd::provider_session_ended()).identity("ps-B"),
         R::Stale}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, "ps-B");
         EXPECT_EQ(s.consumed_end_at, 3'000);
         EXPECT_FALSE(s.session_end_at);
         EXPECT_FALSE(s.terminated);
         EXPECT_EQ(s.phase, phases::provider_boundary);
       }},
      {"an idle launch takes a retired identity back when the provider allows it",
       antigravity(),
       {{session_observed("so", 1'000), R::Applied},
        {session_observed("sb", 2'000, "resume").identity("ps-B"), R::Applied},
        {turn_started("ts", 3'000), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, kIdentity);
         EXPECT_EQ(s.retired_identities, std::vector<std::string>{"ps-B"});
         EXPECT_EQ(s.identity_at, 3'000);
         EXPECT_EQ(s.phase, phases::provider_boundary);
       }},
      {"a fork keeps the titles",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {metadata("md", 1'100, title_set("Kept")), R::Applied},
        {session_observed("sf", 2'000, "fork").identity("ps-B"), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_session_id, "ps-B");
         EXPECT_EQ(s.provider_title, "Kept");
       }},
      {"the provider title follows the latest order",
       claude(),
       {{session_observed("so", 1), R::Applied},
        {metadata("B", 5, title_set("Five B")), R::Applied},
        {metadata("A", 5, title_set("Five A")), R::Applied},
        {metadata("A2", 4, title_set("Four")), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.provider_title, "Five B");
         EXPECT_EQ(s.provider_title_order, (TitleOrder{5, "B"}));
       }},
      {"a later provider title report wins even with a smaller id",
       claude(),
       {{session_observed("so", 1), R::Applied},
        {metadata("B", 5, title_set("Five B")), R::Applied},
        {metadata("A", 7, title_set("Seven A")), R::Applied}},
       [](const RuntimeState& s) { EXPECT_EQ(s.provider_title, "Seven A"); }},
      {"a clear removes the provider title",
       claude(),
       {{session_observed("so", 1), R::Applied},
        {metadata("B", 5, title_set("Five B")), R::Applied},
        {metadata("C", 6, MetadataPatch{TitleMutation::clear(), std::nullopt}), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_FALSE(s.provider_title);
         EXPECT_EQ(s.provider_title_order, (TitleOrder{6, "C"}));
       }},
      {"the first request title keeps the earliest order",
       claude(),
       {{session_observed("so", 1), R::Applied},
        {metadata("B", 5, first_request("Five B")), R::Applied},
        {metadata("A2", 7, first_request("Seven A")), R::Applied},
        {metadata("A", 5, first_request("Five A")), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.first_request_title, "Five A");
         EXPECT_EQ(s.first_request_title_order, (TitleOrder{5, "A"}));
       }},
      {"a tool start with context shows the running tool",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {activity("ac", 2'000).tool(tool_at(ToolStage::Start, "t1")).context("npm test"),
         R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.running_tool, "npm test");
         EXPECT_EQ(s.phase, phases::running);
         EXPECT_EQ(s.current_turn, token(1));
         ASSERT_EQ(s.open_tools.size(), 1u);
       }},
      {"an idle request in an ended turn and a request before the answer are stale",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {attention_requested("p1", 2'000).tool(tool_at(ToolStage::Request, "t1")), R::Applied},
        {turn_started("user", 3'000).local(), R::Applied},
        {attention_requested("p0", 3'000).tool(tool_at(ToolStage::Request, "t0")), R::Stale},
        {turn_finished("tf", 4'000), R::Applied},
        {attention_requested("idle", 5'000, AttentionReason::idle()), R::Stale}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.answered_at, 3'000);
         EXPECT_EQ(s.phase, phases::ended);
         EXPECT_EQ(s.agent_state(), AgentState::Completed);
         EXPECT_TRUE(s.unread());
       }},
      {"waits settle by tool progress and the launch goes back to running",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {activity("start", 1'500).tool(tool_at(ToolStage::Start, "t1")), R::Applied},
        {attention_requested("p1", 2'000).tool(tool_at(ToolStage::Request, "t1")).context("Run ls"),
         R::Applied},
        {attention_requested("q1", 2'100, AttentionReason::elicitation())
             .tool(tool_at(ToolStage::Request, "t2")),
         R::Applied},
        {activity("end1", 2'200).tool(tool_at(ToolStage::End, "t1")), R::Applied}},
       [](const RuntimeState& s) {
         ASSERT_EQ(s.waits.size(), 1u);
         EXPECT_EQ(s.waits[0].tool_use_id, "t2");
         EXPECT_EQ(s.phase, phases::waiting);
         EXPECT_EQ(s.attention->event_id, "q1");
         EXPECT_EQ(s.before_wait, "running");
         EXPECT_TRUE(s.open_tools.empty());
         EXPECT_EQ(s.agent_state(), AgentState::Waiting);
       }},
      {"the last settled wait returns to the saved phase",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {attention_requested("p1", 2'000).tool(tool_at(ToolStage::Request, "t1")), R::Applied},
        {activity("end1", 2'200).tool(tool_at(ToolStage::End, "t1")), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_TRUE(s.waits.empty());
         EXPECT_EQ(s.phase, phases::provider_boundary);
         EXPECT_FALSE(s.attention);
       }},
      {"a sub-agent asking after the finish re-opens the launch",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {turn_finished("tf", 2'000), R::Applied},
        {attention_requested("p1", 3'000).agent("sub-1").identity(std::nullopt), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.current_turn, token(2));
         EXPECT_EQ(s.before_wait, "ended");
         EXPECT_EQ(s.children, std::vector<Child>{(Child{"sub-1", 3'000})});
         EXPECT_EQ(s.attention->agent_id, "sub-1");
       }},
      {"a finish held for a sub-agent, then dropped by the runtime end",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {activity("sub", 1'600)
             .agent("sub-1")
             .identity(std::nullopt)
             .tool(tool_at(ToolStage::Start, "s1")),
         R::Applied},
        {turn_finished("tf", 2'000), R::Applied}},
       [](const RuntimeState& s) {
         ASSERT_TRUE(s.held);
         EXPECT_EQ(s.held->event_id, "tf");
         EXPECT_EQ(s.phase, phases::running);
         EXPECT_EQ(s.current_turn, token(1));
         EXPECT_FALSE(s.outcome);
         RuntimeState ended = s;
         EXPECT_EQ(ended.reduce(runtime_ended("re", 3'000), claude()), Reduction::Applied);
         EXPECT_FALSE(ended.held);
         EXPECT_EQ(ended.outcome, Outcome::unknown());
         EXPECT_EQ(ended.phase, phases::ended);
       }},
      {"the sub-agent's stop releases the held finish",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {activity("sub", 1'600).agent("sub-1").identity(std::nullopt), R::Applied},
        {turn_finished("tf", 2'000).context("Done"), R::Applied},
        {activity("stop", 2'500)
             .agent("sub-1")
             .identity(std::nullopt)
             .tool(tool_at(ToolStage::Step)),
         R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_FALSE(s.held);
         EXPECT_EQ(s.phase, phases::ended);
         EXPECT_EQ(s.outcome, Outcome::completed());
         EXPECT_EQ(s.attention->event_id, "tf");
         EXPECT_EQ(s.attention->context, "Done");
         EXPECT_TRUE(s.children.empty());
       }},
      {"a tool end keeps the held finish, a step drops it",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {activity("sub", 1'600).agent("sub-1").identity(std::nullopt), R::Applied},
        {turn_finished("tf", 2'000), R::Applied},
        {activity("end", 2'100).tool(tool_at(ToolStage::End, "t9")), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_TRUE(s.held);
         RuntimeState stepped = s;
         EXPECT_EQ(stepped.reduce(activity("step", 2'200).tool(tool_at(ToolStage::Step)), claude()),
                   Reduction::Applied);
         EXPECT_FALSE(stepped.held);
         EXPECT_EQ(stepped.phase, phases::running);
       }},
      {"a held finish with grace waits for the open tools, then 2,000 ms",
       antigravity(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {activity("start", 1'600).tool(tool_at(ToolStage::Start, "t1")), R::Applied},
        {turn_finished("tf", 2'000), R::Applied},
        {activity("end", 2'100).tool(tool_at(ToolStage::End, "t1")), R::Applied}},
       [](const RuntimeState& s) {
         ASSERT_TRUE(s.held);
         EXPECT_TRUE(s.held_grace);
         EXPECT_EQ(s.held_ready_at, 2'100);
         EXPECT_EQ(s.vezu_settle_at(), 4'100);
         RuntimeState early = s;
         EXPECT_FALSE(early.settle_program(4'099));
         EXPECT_TRUE(early.held);
         RuntimeState due = s;
         EXPECT_TRUE(due.settle_program(4'100));
         EXPECT_EQ(due.phase, phases::ended);
         EXPECT_EQ(due.outcome, Outcome::completed());
       }},
      {"a late, stale session end keeps a finish held for a sub-agent",
       codex(),
       {{session_observed("so", 1'000), R::Applied},
        {runtime_ended("end", 2'000, RuntimeEnd::provider_session_ended()), R::Applied},
        {turn_started("ts", 3'000).identity("ps-B"), R::Applied},
        {activity("sub", 3'000).agent("sub-1").identity(std::nullopt), R::Applied},
        {turn_finished("tf", 3'000).identity("ps-B"), R::Applied},
        // Not older than the last state, but not after the end's consumer.
        {runtime_ended("late", 3'000, RuntimeEnd::provider_session_ended()).identity("ps-B"),
         R::Stale}},
       [](const RuntimeState& s) {
         ASSERT_TRUE(s.held);
         EXPECT_EQ(s.held->event_id, "tf");
         EXPECT_FALSE(s.outcome);
         EXPECT_EQ(s.phase, phases::running);
         EXPECT_EQ(s.children, std::vector<Child>{(Child{"sub-1", 3'000})});
       }},
      {"a late, stale session end keeps a finish held for its grace",
       antigravity(),
       {{session_observed("so", 1'000), R::Applied},
        {runtime_ended("end", 1'200, RuntimeEnd::provider_session_ended()), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {activity("start", 1'500).tool(tool_at(ToolStage::Start, "t1")), R::Applied},
        {turn_finished("tf", 1'500), R::Applied},
        {runtime_ended("late", 1'500, RuntimeEnd::provider_session_ended()), R::Stale}},
       [](const RuntimeState& s) {
         ASSERT_TRUE(s.held);
         EXPECT_TRUE(s.held_grace);
         EXPECT_FALSE(s.outcome);
         EXPECT_FALSE(s.open_tools.empty());
         RuntimeState due = s;
         EXPECT_EQ(due.reduce(activity("tool-end", 1'600).tool(tool_at(ToolStage::End, "t1")),
                              antigravity()),
                   Reduction::Applied);
         EXPECT_TRUE(due.settle_program(3'600));
         EXPECT_EQ(due.outcome, Outcome::completed());
       }},
      {"a candidate finish is replaced by a confirmed one",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {turn_finished("c", 2'000, Outcome::unknown()).candidate(), R::Applied},
        {turn_finished("f", 2'100, Outcome::failed("server")), R::Applied},
        {turn_finished("f2", 2'200, Outcome::completed()), R::Stale}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.outcome, Outcome::failed("server"));
         EXPECT_FALSE(s.candidate_at);
         EXPECT_EQ(s.current_turn, token(1));
       }},
      {"when the program reports turns, hook activity opens none",
       IdentityRules{.program_reports_turns = true, .startup_keeps_identity = true},
       {{session_observed("so", 1'000), R::Applied},
        {activity("a1", 2'000).tool(tool_at(ToolStage::Start, "t1")), R::Applied},
        {activity("sub", 2'100).agent("sub-1").identity(std::nullopt), R::Applied},
        {attention_requested("p1", 2'200).tool(tool_at(ToolStage::Request, "t1")), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_TRUE(s.children.empty());
         // Only the request opened a turn, which dropped the tool the
         // activity had opened.
         EXPECT_TRUE(s.open_tools.empty());
         EXPECT_EQ(s.current_turn, token(1));
         EXPECT_EQ(s.vezu_sequence, 2u);
         EXPECT_EQ(s.before_wait, "ended");
         EXPECT_EQ(s.phase, phases::waiting);
         EXPECT_TRUE(s.unread());
       }},
      {"a session cleared starts afresh",
       claude(),
       {{session_observed("so", 1'000), R::Applied},
        {turn_started("ts", 1'500), R::Applied},
        {attention_requested("p1", 2'000), R::Applied},
        {session_observed("clr", 3'000, "clear"), R::Applied}},
       [](const RuntimeState& s) {
         EXPECT_EQ(s.phase, phases::idle);
         EXPECT_FALSE(s.current_turn || s.attention || s.last_turn_at);
         EXPECT_TRUE(s.waits.empty());
       }},
  };
  for (const Sequence& seq : sequences) {
    RuntimeState s = fresh_state();
    run(seq, s);
    if (seq.check) {
      seq.check(s);
    }
  }
}

TEST(Reducer, DuplicateChangesNothing) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(turn_started("ts", 2'000), claude()), Reduction::Applied);
  const RuntimeState before = s;
  EXPECT_EQ(s.reduce(turn_started("ts", 2'000), claude()), Reduction::Duplicate);
  EXPECT_EQ(s, before);
}

TEST(Reducer, InvalidAndAuxiliaryEvents) {
  RuntimeState s = fresh_state();
  CanonicalEvent bad = turn_started("bad id", 1'000);
  EXPECT_EQ(s.reduce(bad, claude()), Reduction::Invalid);
  CanonicalEvent aux =
      Ev("aux", 1'000, EventKind::auxiliary_attention(AttentionReason::terminal_bell()))
          .authority(Authority::TerminalAuxiliary);
  ASSERT_TRUE(aux.validate());
  EXPECT_EQ(s.reduce(aux, claude()), Reduction::Invalid);
  EXPECT_EQ(s, fresh_state());

  // Like any other event, it is stale when older than the last state or
  // after the runtime ended, and changes nothing then.
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(activity("a1", 2'000), claude()), Reduction::Applied);
  RuntimeState before = s;
  aux.occurred_at = 1'500;
  EXPECT_EQ(s.reduce(aux, claude()), Reduction::Stale);
  EXPECT_EQ(s, before);
  aux.occurred_at = 2'500;
  EXPECT_EQ(s.reduce(aux, claude()), Reduction::Invalid);
  EXPECT_EQ(s.processed.back(), "a1");
  ASSERT_EQ(s.reduce(runtime_ended("re", 3'000), claude()), Reduction::Applied);
  before = s;
  aux.occurred_at = 4'000;
  EXPECT_EQ(s.reduce(aux, claude()), Reduction::Stale);
  EXPECT_EQ(s, before);
}

TEST(Reducer, AnotherIdentityIsListedOnceThenReplacesTheTurnAndReadMark) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(turn_started("ts", 1'500), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(turn_finished("tf", 2'000).context("Done"), claude()), Reduction::Applied);
  ASSERT_TRUE(s.mark_read(kLaunch, std::nullopt, 2'500, false));
  EXPECT_EQ(s.reduce(turn_started("b1", 3'000).identity("ps-B"), claude()), Reduction::Held);
  EXPECT_EQ(s.reduce(activity("b2", 3'100).identity("ps-B"), claude()), Reduction::Held);
  EXPECT_EQ(s.conflicts, std::vector<std::string>{"ps-B"});
  EXPECT_EQ(s.phase, phases::ended);

  ASSERT_EQ(s.reduce(session_observed("sb", 4'000, "resume").identity("ps-B"), claude()),
            Reduction::Applied);
  EXPECT_EQ(s.provider_session_id, "ps-B");
  EXPECT_EQ(s.retired_identities, std::vector<std::string>{kIdentity});
  EXPECT_TRUE(s.conflicts.empty());
  EXPECT_EQ(s.phase, phases::idle);
  EXPECT_FALSE(s.current_turn || s.attention || s.read_through || s.read_at || s.last_state_at ||
               s.last_turn_at);
  EXPECT_EQ(s.identity_at, 4'000);
  EXPECT_EQ(s.identity_event_id, "sb");
}

TEST(Reducer, ReadTurnIsReopenedByNewActivity) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(activity("a1", 2'000), claude()), Reduction::Applied);
  s.attention = Attention{*s.current_turn,
                          AttentionReason::idle(),
                          Authority::ConfirmedProvider,
                          "x",
                          2'000,
                          std::nullopt,
                          std::nullopt};
  ASSERT_TRUE(s.mark_read(kLaunch, std::nullopt, 2'500, true));
  ASSERT_EQ(s.reduce(activity("a2", 3'000), claude()), Reduction::Applied);
  EXPECT_EQ(s.current_turn, token(2));
  EXPECT_EQ(s.read_through, token(1));
}

TEST(Reducer, ProcessedKeepsTheNewest256) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("e0", 1'000), claude()), Reduction::Applied);
  for (int i = 1; i <= 256; ++i) {
    ASSERT_EQ(s.reduce(activity("e" + std::to_string(i), 1'000 + i), claude()), Reduction::Applied);
  }
  ASSERT_EQ(s.processed.size(), 256u);
  EXPECT_EQ(s.processed.front(), "e1");
  EXPECT_EQ(s.processed.back(), "e256");
  // The oldest id fell out, so a replay of it is no longer a duplicate; it
  // is older than the state, hence stale.
  EXPECT_EQ(s.reduce(activity("e0", 900), claude()), Reduction::Stale);
}

TEST(Reducer, ProgramOpenedTurnAdoptsTheProviderTurnId) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  s.new_turn(std::nullopt, phases::running);
  s.report_turn = true;
  ASSERT_EQ(s.reduce(activity("ac", 2'000).turn("pt-7"), claude()), Reduction::Applied);
  EXPECT_EQ(s.current_turn, token(1, "pt-7"));
  EXPECT_FALSE(s.report_turn);
}

TEST(Reducer, ForeignTurnIdOpensANewTurn) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(turn_started("ts", 1'100).turn("pt-1"), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(activity("ac", 1'200).turn("pt-1"), claude()), Reduction::Applied);
  EXPECT_EQ(s.current_turn, token(1, "pt-1"));
  ASSERT_EQ(s.reduce(activity("ac2", 1'300).turn("pt-2"), claude()), Reduction::Applied);
  EXPECT_EQ(s.current_turn, token(2, "pt-2"));
  EXPECT_EQ(s.phase, phases::running);
}

TEST(Reducer, OlderThanTheLastStateIsStale) {
  RuntimeState s = fresh_state();
  ASSERT_EQ(s.reduce(session_observed("so", 1'000), claude()), Reduction::Applied);
  ASSERT_EQ(s.reduce(activity("a1", 2'000), claude()), Reduction::Applied);
  EXPECT_EQ(s.reduce(activity("a0", 1'999), claude()), Reduction::Stale);
  EXPECT_EQ(s.hook_at, 2'000);
  EXPECT_EQ(s.reduce(activity("a2", 2'000), claude()), Reduction::Applied);
}

}  // namespace
}  // namespace tarv::domain

namespace tarv::domain {
namespace {

using namespace testing;

// A turn that already ended only takes a later finish that says more.
TEST(Reducer, FinishOfAnEndedTurn) {
  struct Case {
    const char* name;
    Outcome stored;
    bool locally_cancelled;
    Authority authority;
    Outcome reported;
    Reduction expected;
  };
  const std::vector<Case> cases = {
      {"provider overrides a local cancel", Outcome::cancelled(), true,
       Authority::ConfirmedProvider, Outcome::completed(), Reduction::Applied},
      {"a candidate does not", Outcome::cancelled(), true, Authority::ProviderCandidate,
       Outcome::completed(), Reduction::Stale},
      {"a provider cancel stays", Outcome::cancelled(), false, Authority::ConfirmedProvider,
       Outcome::completed(), Reduction::Stale},
      {"a failure replaces a cancel", Outcome::cancelled(), false, Authority::ProviderCandidate,
       Outcome::failed("server"), Reduction::Applied},
      {"a failure stays against success", Outcome::failed("auth"), false,
       Authority::ConfirmedProvider, Outcome::completed(), Reduction::Stale},
      {"a failure takes a newer failure", Outcome::failed("auth"), false,
       Authority::ConfirmedProvider, Outcome::failed("quota"), Reduction::Applied},
      {"completed takes another report", Outcome::completed(), false, Authority::ConfirmedProvider,
       Outcome::unknown(), Reduction::Applied},
  };
  const IdentityRules rules{.startup_keeps_identity = true};
  for (const Case& c : cases) {
    RuntimeState s = fresh_state();
    ASSERT_EQ(s.reduce(session_observed("so", 1'000), rules), Reduction::Applied);
    ASSERT_EQ(s.reduce(turn_started("ts", 1'500), rules), Reduction::Applied);
    if (c.locally_cancelled) {
      s.finish_locally(c.stored, 2'000, "interrupt:l-1:1", true);
    } else {
      ASSERT_EQ(s.reduce(turn_finished("first", 2'000, c.stored), rules), Reduction::Applied)
          << c.name;
    }
    ASSERT_EQ(s.phase, phases::ended);
    EXPECT_EQ(s.reduce(turn_finished("second", 3'000, c.reported).authority(c.authority), rules),
              c.expected)
        << c.name;
    EXPECT_EQ(s.outcome, c.expected == Reduction::Applied ? c.reported : c.stored) << c.name;
    EXPECT_EQ(s.current_turn, token(1)) << c.name;
  }
}

}  // namespace
}  // namespace tarv::domain
