/*
 * Exercises the sidebar projection from single status labels up to whole layouts over a snapshot.
 * The helpers build a valid session, attention, workspace or worktree, and each test changes only
 * the fields it is about. Most tests are tables whose rows carry an input and the expected result,
 * with a name or index printed on failure. Labels are compared with their literal texts, and some
 * rows and groups with their JSON, so a change of wording, key or key order shows up here.
 */
#include "tarv/display/sidebar_projection.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::display {
namespace {

using domain::AgentState;
using domain::Attention;
using domain::AttentionReason;
using domain::LaunchPhase;
using domain::Outcome;
using domain::PhysicalEnd;
using domain::PhysicalEndReason;
using domain::Stash;
using protocol::RestartMode;
using protocol::Workspace;
using protocol::Worktree;

// A running agent session of launch "L1" that is verified and idle.
Session agent() {
  Session s;
  s.session_id = "S1";
  s.launch_id = "L1";
  s.cwd = "/work/project";
  s.title = "task";
  s.phase = LaunchPhase::Running;
  // Unknown is neither a turn in progress nor a result, so an unchanged session falls through the
  // checks in signal() to the verified idle label.
  s.agent_state = AgentState::Unknown;
  s.details.launcher_id = "claude";
  s.details.launch_mode = "fresh";
  s.details.provider_id = "claude";
  s.details.integration_enabled = true;
  s.details.verified = true;
  return s;
}

// The default sequence 4 is the number that the read_turn table expects, and the time matters
// where it is compared with a stash or with other activity.
Attention attention(AttentionReason reason, std::int64_t at = 1000, std::uint64_t sequence = 4) {
  Attention a;
  a.turn_token.launch_id = "L1";
  a.turn_token.sequence = sequence;
  a.reason = std::move(reason);
  a.event_id = "E";
  a.occurred_at = at;
  return a;
}

LauncherDefinition launcher(std::string id, std::string title) {
  LauncherDefinition d;
  d.id = std::move(id);
  d.title = std::move(title);
  return d;
}

// waiting_label checks only that an agent id is present, so its text is arbitrary.
Attention sub_agent(AttentionReason reason) {
  Attention a = attention(std::move(reason));
  a.agent_id = "helper";
  return a;
}

// The fixed time 5000 has no part in the label from physical(), which reads only the launch and
// the reason.
PhysicalEnd end_of(std::string launch, PhysicalEndReason reason) {
  return PhysicalEnd{std::move(launch), reason, 5000};
}

// The label can be a view because the cases pass string literals, which live as long as the
// program.
struct SignalCase {
  std::string name;
  Session session;
  bool synced;
  std::string_view label;
  Tone tone;
};

std::vector<SignalCase> signal_cases() {
  std::vector<SignalCase> cases;
  // Each case starts from a fresh agent(), so nothing carries over from one to the next, and
  // change names just what differs from a running, verified, idle session.
  auto add = [&](std::string name, auto change, bool synced, std::string_view label, Tone tone) {
    Session s = agent();
    change(s);
    cases.push_back({std::move(name), std::move(s), synced, label, tone});
  };
  // Waiting counts as a request even when no attention says what is asked, and the general label
  // is used.
  add(
      "waiting without attention", [](Session& s) { s.agent_state = AgentState::Waiting; }, true,
      "等待介入", Tone::Attention);
  // Passing false for synced shows that a request to the user comes before the sync check.
  add(
      "permission",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = attention(AttentionReason::permission());
      },
      false, "需要授权", Tone::Attention);
  // Differs from the permission case by the agent id, which alone selects the sub-agent wording.
  add(
      "sub-agent permission",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = sub_agent(AttentionReason::permission());
      },
      true, "子 Agent 需要授权", Tone::Attention);
  add(
      "elicitation",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = attention(AttentionReason::elicitation());
      },
      true, "需要回答", Tone::Attention);
  add(
      "sub-agent elicitation",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = sub_agent(AttentionReason::elicitation());
      },
      true, "子 Agent 需要回答", Tone::Attention);
  // A bell has no wording of its own and takes the default branch, but it still marks the user as
  // needed.
  add(
      "waiting on a bell",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = attention(AttentionReason::terminal_bell());
      },
      true, "等待介入", Tone::Attention);
  // An Idle attention means a finished turn, so the session does not count as waiting. Being
  // unread, the result keeps its Done tone; the next case is the same session once read, with the
  // tone lowered to Idle.
  add(
      "idle wait unread",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.unread = true;
        s.details.attention = attention(AttentionReason::idle());
      },
      true, "本轮完成", Tone::Done);
  add(
      "idle wait read",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.details.attention = attention(AttentionReason::idle());
      },
      true, "本轮完成", Tone::Idle);
  // The exit code confirms the end, so the open request lapses. A permission is no turn result
  // either, which leaves the phase to give the label.
  add(
      "sub-agent permission after the launch ended",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.phase = LaunchPhase::Exited;
        s.exit_code = 0;
        s.details.attention = sub_agent(AttentionReason::permission());
      },
      true, "进程已退出", Tone::Idle);
  // Here the confirmation comes from the recorded end of the same launch, with no exit code set.
  add(
      "permission after a confirmed stop",
      [](Session& s) {
        s.agent_state = AgentState::Waiting;
        s.phase = LaunchPhase::Stopped;
        s.details.physical_end = end_of("L1", PhysicalEndReason::HolderExit);
        s.details.attention = attention(AttentionReason::permission());
      },
      true, "已停止", Tone::Idle);
  // An unread result also comes before the sync check, and the label takes its wording from the
  // failure code in the attention.
  add(
      "unread quota failure before sync",
      [](Session& s) {
        s.agent_state = AgentState::Failed;
        s.details.unread = true;
        s.details.attention = attention(AttentionReason::turn_finished(Outcome::failed("quota")));
      },
      false, "额度已用完", Tone::Failed);
  // No attention means no failure code, so the plain failure label must appear.
  add(
      "unread failure without attention",
      [](Session& s) {
        s.agent_state = AgentState::Failed;
        s.details.unread = true;
      },
      true, "失败", Tone::Failed);
  // The session is live and the failure is read: the label stays, but live_signal lowers the tone
  // from Failed to Idle.
  add(
      "read failure is no longer highlighted",
      [](Session& s) { s.agent_state = AgentState::Failed; }, true, "失败", Tone::Idle);
  add(
      "read completion", [](Session& s) { s.agent_state = AgentState::Completed; }, true, "已完成",
      Tone::Idle);
  // Only the unread flag separates this from the case before, and it alone decides between Done
  // and Idle.
  add(
      "unread completion",
      [](Session& s) {
        s.agent_state = AgentState::Completed;
        s.details.unread = true;
      },
      true, "已完成", Tone::Done);
  add(
      "cancelled", [](Session& s) { s.agent_state = AgentState::Cancelled; }, true, "已中断",
      Tone::Idle);
  // A running turn is neither a request nor an unread result, so a missing sync hides it.
  add(
      "not synced", [](Session& s) { s.agent_state = AgentState::Running; }, false, "尚未同步",
      Tone::Muted);
  add(
      "plain terminal", [](Session& s) { s.details.provider_id.reset(); }, true, "普通终端",
      Tone::Idle);
  // The unread result is tested before the missing provider; without the unread flag this session
  // would read as a plain terminal.
  add(
      "plain terminal unread with a result",
      [](Session& s) {
        s.details.provider_id.reset();
        s.details.unread = true;
        s.details.attention = attention(AttentionReason::idle());
      },
      true, "本轮完成", Tone::Done);
  // Even a non-zero exit code gives the neutral label and the Idle tone. The Failed tone is kept
  // for turns that failed.
  add(
      "exited with exit code",
      [](Session& s) {
        s.phase = LaunchPhase::Exited;
        s.exit_code = 1;
      },
      true, "进程已退出", Tone::Idle);
  // With no exit code and an end that belongs to "L1", the recorded reason may speak.
  add(
      "exited, start failed",
      [](Session& s) {
        s.phase = LaunchPhase::Exited;
        s.details.physical_end = end_of("L1", PhysicalEndReason::StartFailed);
      },
      true, "启动失败", Tone::Idle);
  add(
      "stopped", [](Session& s) { s.phase = LaunchPhase::Stopped; }, true, "已停止", Tone::Idle);
  add(
      "phase unknown", [](Session& s) { s.phase = LaunchPhase::Unknown; }, true, "运行尚未确认",
      Tone::Idle);
  add(
      "submitted", [](Session& s) { s.agent_state = AgentState::Submitted; }, true, "已发送",
      Tone::Working);
  add(
      "running", [](Session& s) { s.agent_state = AgentState::Running; }, true, "运行中",
      Tone::Working);
  add(
      "unconfirmed", [](Session& s) { s.agent_state = AgentState::Unconfirmed; }, true, "无法确认",
      Tone::Idle);
  // The session is still marked verified, so this also shows that a switched-off integration is
  // checked before the verified flag.
  add(
      "integration off", [](Session& s) { s.details.integration_enabled = false; }, true,
      "官方状态未启用", Tone::Muted);
  // All four fields are needed, along with the live phase that agent() supplies. If one were
  // missing, a different label would result.
  add(
      "awaiting first message",
      [](Session& s) {
        s.details.verified = false;
        s.details.can_resume = true;
        s.details.launch_mode = "resume";
        s.details.recovery_reason = "awaiting_exact_resume_identity";
      },
      true, "已接上 · 发消息后同步状态", Tone::Muted);
  // The unchanged session from agent() is itself the case, which pins down the starting point of
  // all the others.
  add(
      "verified idle", [](Session&) {}, true, "空闲", Tone::Idle);
  // The recovery reason is looked at only for an unverified session, so verified has to be cleared
  // as well.
  add(
      "identity conflict",
      [](Session& s) {
        s.details.verified = false;
        s.details.recovery_reason = "official_identity_conflict";
      },
      true, "会话标识冲突", Tone::Muted);
  add(
      "unverified", [](Session& s) { s.details.verified = false; }, true, "任务状态待核实",
      Tone::Muted);
  return cases;
}

TEST(SidebarSignal, LabelsAndTones) {
  for (const auto& c : signal_cases()) {
    const Status got = signal(c.session, c.synced);
    EXPECT_EQ(got.label, c.label) << c.name;
    EXPECT_EQ(got.tone, c.tone) << c.name;
  }
}

// An idle wait is no request, but its unread result still needs the user. Setting the unread flag
// is the only change between the two needs_you checks.
TEST(SidebarSignal, IdleWaitIsNotWaitingForTheUser) {
  Session s = agent();
  s.agent_state = AgentState::Waiting;
  s.details.attention = attention(AttentionReason::idle());
  EXPECT_FALSE(waiting_for_user(s));
  EXPECT_FALSE(needs_you(s));
  s.details.unread = true;
  EXPECT_TRUE(needs_you(s));
}

TEST(SidebarTurnEnd, Table) {
  struct Case {
    AgentState state;
    std::optional<AttentionReason> reason;
    std::optional<Status> expected;
  };
  // The first rows have a final agent state and no attention; the Unknown rows leave the decision
  // to the reason. An unknown outcome counts as finished, and "auth" is a failure without special
  // wording. Requests, bells and notifications are no results and give nothing.
  const std::vector<Case> cases{
      {AgentState::Completed, std::nullopt, Status{"已完成", Tone::Done}},
      {AgentState::Failed, std::nullopt, Status{"失败", Tone::Failed}},
      {AgentState::Cancelled, std::nullopt, Status{"已中断", Tone::Idle}},
      {AgentState::Unknown, std::nullopt, std::nullopt},
      {AgentState::Unknown, AttentionReason::idle(), Status{"本轮完成", Tone::Done}},
      {AgentState::Unknown, AttentionReason::turn_finished(Outcome::completed()),
       Status{"本轮完成", Tone::Done}},
      {AgentState::Unknown, AttentionReason::turn_finished(Outcome::unknown()),
       Status{"本轮完成", Tone::Done}},
      {AgentState::Unknown, AttentionReason::turn_finished(Outcome::failed("rate-limited")),
       Status{"已到用量上限", Tone::Failed}},
      {AgentState::Unknown, AttentionReason::turn_finished(Outcome::failed("auth")),
       Status{"失败", Tone::Failed}},
      {AgentState::Unknown, AttentionReason::turn_finished(Outcome::cancelled()),
       Status{"已中断", Tone::Idle}},
      {AgentState::Waiting, AttentionReason::permission(), std::nullopt},
      {AgentState::Waiting, AttentionReason::elicitation(), std::nullopt},
      {AgentState::Unknown, AttentionReason::terminal_bell(), std::nullopt},
      {AgentState::Unknown, AttentionReason::terminal_notification(), std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session s = agent();
    s.agent_state = cases[i].state;
    if (cases[i].reason) s.details.attention = attention(*cases[i].reason);
    EXPECT_EQ(turn_end(s), cases[i].expected) << "case " << i;
  }
}

// Walks one session through the conditions of last_result, each of which can withhold a result
// that turn_end would report.
TEST(SidebarLastResult, OnlyBetweenTurnsOfALiveLaunch) {
  Session s = agent();
  s.agent_state = AgentState::Completed;
  EXPECT_EQ(last_result(s), (Status{"已完成", Tone::Done}));
  // The state is still Completed; only the phase changed, so this shows that an ended launch has
  // no last result.
  s.phase = LaunchPhase::Exited;
  EXPECT_EQ(last_result(s), std::nullopt);
  s = agent();
  // The Idle attention stands for a result left from the previous turn, which must not show while
  // a new turn runs.
  s.agent_state = AgentState::Running;
  s.details.attention = attention(AttentionReason::idle());
  EXPECT_EQ(last_result(s), std::nullopt);
  // The same attention becomes valid again when the agent waits, since an Idle wait is the pause
  // after a finished turn.
  s.agent_state = AgentState::Waiting;
  EXPECT_EQ(last_result(s), (Status{"本轮完成", Tone::Done}));
  // For a waiting agent only the Idle kind passes; a TurnFinished attention is withheld in that
  // state.
  s.details.attention = attention(AttentionReason::turn_finished(Outcome::completed()));
  EXPECT_EQ(last_result(s), std::nullopt);
}

TEST(SidebarPhysical, Table) {
  struct Case {
    LaunchPhase phase;
    std::optional<std::int32_t> exit_code;
    std::optional<PhysicalEnd> end;
    std::string_view label;
  };
  // The Exited rows vary one condition at a time. An exit code of 0 overrides StartFailed, an end
  // for "L0" does not apply to launch "L1", and only a matching end without a code lets the reason
  // choose the label.
  const std::vector<Case> cases{
      {LaunchPhase::Starting, std::nullopt, std::nullopt, "正在启动"},
      {LaunchPhase::Running, std::nullopt, std::nullopt, "进程运行"},
      {LaunchPhase::Exited, std::nullopt, std::nullopt, "进程已退出"},
      {LaunchPhase::Exited, 0, end_of("L1", PhysicalEndReason::StartFailed), "进程已退出"},
      {LaunchPhase::Exited, std::nullopt, end_of("L0", PhysicalEndReason::StartFailed),
       "进程已退出"},
      {LaunchPhase::Exited, std::nullopt, end_of("L1", PhysicalEndReason::StartFailed), "启动失败"},
      {LaunchPhase::Exited, std::nullopt, end_of("L1", PhysicalEndReason::ProcessesAbsent),
       "运行被中断"},
      {LaunchPhase::Exited, std::nullopt, end_of("L1", PhysicalEndReason::HostReboot),
       "运行被中断"},
      {LaunchPhase::Exited, std::nullopt, end_of("L1", PhysicalEndReason::HolderExit),
       "进程已退出"},
      {LaunchPhase::Stopped, std::nullopt, std::nullopt, "已停止"},
      {LaunchPhase::Unknown, std::nullopt, std::nullopt, "运行尚未确认"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session s = agent();
    s.phase = cases[i].phase;
    s.exit_code = cases[i].exit_code;
    s.details.physical_end = cases[i].end;
    EXPECT_EQ(physical(s), cases[i].label) << "case " << i;
  }
}

TEST(SidebarPhysical, IgnoresTheObservationTime) {
  Session s = agent();
  s.phase = LaunchPhase::Exited;
  // A time of -1 would be noticed if physical() compared or checked it; the reason alone must
  // decide.
  s.details.physical_end = PhysicalEnd{"L1", PhysicalEndReason::HostReboot, -1};
  EXPECT_EQ(physical(s), "运行被中断");
}

TEST(SidebarReadTurn, Table) {
  struct Case {
    AgentState state;
    LaunchPhase phase;
    bool unread;
    std::optional<AttentionReason> reason;
    std::optional<std::uint64_t> expected;
  };
  // A result gives sequence 4 only while unread. The two Waiting rows with a finished turn differ
  // in phase: nothing while running, 4 after the end is confirmed. A request or a missing
  // attention gives nothing.
  const std::vector<Case> cases{
      {AgentState::Waiting, LaunchPhase::Running, true, AttentionReason::idle(), 4},
      {AgentState::Waiting, LaunchPhase::Running, false, AttentionReason::idle(), std::nullopt},
      {AgentState::Completed, LaunchPhase::Running, true,
       AttentionReason::turn_finished(Outcome::completed()), 4},
      {AgentState::Waiting, LaunchPhase::Running, true,
       AttentionReason::turn_finished(Outcome::completed()), std::nullopt},
      {AgentState::Waiting, LaunchPhase::Stopped, true,
       AttentionReason::turn_finished(Outcome::completed()), 4},
      {AgentState::Waiting, LaunchPhase::Running, true, AttentionReason::permission(),
       std::nullopt},
      {AgentState::Completed, LaunchPhase::Running, true, std::nullopt, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Session s = agent();
    s.agent_state = cases[i].state;
    s.phase = cases[i].phase;
    // The exit code is what confirms the end; the Stopped phase is not left to do so alone.
    if (cases[i].phase == LaunchPhase::Stopped) s.exit_code = 0;
    s.details.unread = cases[i].unread;
    if (cases[i].reason) s.details.attention = attention(*cases[i].reason);
    EXPECT_EQ(read_turn(s), cases[i].expected) << "case " << i;
  }
}

TEST(SidebarFolded, Table) {
  struct Case {
    std::string name;
    std::optional<Stash> stash;
    bool archived;
    std::optional<Attention> attention;
    AgentState state;
    bool unread;
    bool expected;
  };
  const std::int64_t now = 10'000;
  // Most stashes are made at 5000, which makes an attention at 5000 old and one at 6000 new. The
  // rows also cover both sides of the stash's end, including an end equal to now, where the row
  // already unfolds.
  const std::vector<Case> cases{
      {"not stashed", std::nullopt, false, std::nullopt, AgentState::Unknown, false, false},
      {"stashed without end", Stash{5000, std::nullopt}, false, std::nullopt, AgentState::Unknown,
       false, true},
      {"stash ended", Stash{5000, 9000}, false, std::nullopt, AgentState::Unknown, false, false},
      {"stash ends exactly now", Stash{5000, now}, false, std::nullopt, AgentState::Unknown, false,
       false},
      {"stash still running", Stash{5000, 20'000}, false, std::nullopt, AgentState::Unknown, false,
       true},
      {"archived", Stash{5000, std::nullopt}, true, std::nullopt, AgentState::Unknown, false,
       false},
      {"older attention", Stash{5000, std::nullopt}, false,
       attention(AttentionReason::permission(), 5000), AgentState::Waiting, true, true},
      {"newer permission while waiting", Stash{5000, std::nullopt}, false,
       attention(AttentionReason::permission(), 6000), AgentState::Waiting, false, false},
      {"newer result unread", Stash{5000, std::nullopt}, false,
       attention(AttentionReason::idle(), 6000), AgentState::Waiting, true, false},
      {"newer result read", Stash{5000, std::nullopt}, false,
       attention(AttentionReason::idle(), 6000), AgentState::Waiting, false, true},
  };
  for (const auto& c : cases) {
    Session s = agent();
    s.details.stashed = c.stash;
    s.details.archived = c.archived;
    s.details.attention = c.attention;
    s.agent_state = c.state;
    s.details.unread = c.unread;
    EXPECT_EQ(folded(s, now), c.expected) << c.name;
  }
}

TEST(SidebarAutoResumable, NeedsAnInterruptedResumableAgentLaunch) {
  // Builds a session that meets every condition, so that each later check can break exactly one of
  // them.
  Session s = agent();
  s.phase = LaunchPhase::Exited;
  s.details.can_resume = true;
  s.details.physical_end = end_of("L1", PhysicalEndReason::ProcessesAbsent);
  EXPECT_TRUE(auto_resumable(s));
  s.details.physical_end = end_of("L1", PhysicalEndReason::HostReboot);
  EXPECT_TRUE(auto_resumable(s));

  // Changes a copy, so the good session stays intact and a false result can come only from the one
  // change.
  auto without = [&](auto change) {
    Session t = s;
    change(t);
    return auto_resumable(t);
  };
  EXPECT_FALSE(without([](Session& t) { t.exit_code = 0; }));
  EXPECT_FALSE(without([](Session& t) { t.details.physical_end->launch_id = "L0"; }));
  EXPECT_FALSE(
      without([](Session& t) { t.details.physical_end->reason = PhysicalEndReason::HolderExit; }));
  EXPECT_FALSE(without([](Session& t) { t.details.archived = true; }));
  EXPECT_FALSE(without([](Session& t) { t.details.provider_id.reset(); }));
  EXPECT_FALSE(without([](Session& t) { t.details.can_resume = false; }));
  // The recorded end still says HostReboot here, yet a stopped launch is not resumed by itself.
  EXPECT_FALSE(without([](Session& t) { t.phase = LaunchPhase::Stopped; }));
}

TEST(SidebarActivity, LatestOfTheFourTimes) {
  Session s = agent();
  // With none of the times set there is no activity at all, as opposed to an activity of 0.
  EXPECT_EQ(activity_ms(s), std::nullopt);
  s.details.started_at_ms = 10;
  s.details.state_since_ms = 30;
  // Attention is set to 20, later than the start at 10 but before the state change at 30, so the
  // maximum must win and not the last one set.
  s.details.attention = attention(AttentionReason::idle(), 20);
  EXPECT_EQ(activity_ms(s), 30);
  // The phase is still Running, so the end at 40 counts. Only a stopped launch leaves its end out.
  s.details.physical_end = PhysicalEnd{"L1", PhysicalEndReason::HolderExit, 40};
  EXPECT_EQ(activity_ms(s), 40);
}

TEST(SidebarRelativeTime, Table) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t now;
    std::int64_t at;
    std::string expected;
  };
  // Pairs on both sides of a unit's limit check that it is reached exactly and that remainders are
  // dropped: 86'399'999 is 23 hours and 86'400'000 is one day. A time up to a minute ahead, or far
  // in the future, reads as just now.
  const std::vector<Case> cases{
      {1000, 5000, "刚刚"},
      {0, 59'999, "刚刚"},
      {60'000, 0, "1 分钟"},
      {3'599'999, 0, "59 分钟"},
      {3'600'000, 0, "1 小时"},
      {86'399'999, 0, "23 小时"},
      {86'400'000, 0, "1 天"},
      {2'591'999'999, 0, "29 天"},
      {2'592'000'000, 0, "1 个月"},
      {2'592'000'000LL * 25, 0, "25 个月"},
      // Differences beyond the i64 range saturate: the past stays the
      // past and the future stays "刚刚".
      {kMax, kMin, std::to_string(kMax / 2'592'000'000) + " 个月"},
      {kMin, kMax, "刚刚"},
      {-2, kMax, "刚刚"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(relative_time(c.now, c.at), c.expected) << c.now << " " << c.at;
}

// A session's place-deciding fields, set by name in the tables below.
struct Placed {
  // The id becomes the session_id, by which the expected orders name the sessions.
  std::string id;
  bool pinned = false;
  std::optional<std::int64_t> pin_order;
  std::optional<std::int64_t> activity;
  std::optional<std::int64_t> started;
  std::optional<std::int64_t> manual_order;
  std::optional<std::int64_t> manual_at;

  explicit Placed(std::string name) : id(std::move(name)) {}
  // These setters work on temporaries and return the value by move, so a row can be written as one
  // chain, such as P("y").pin(1).active(50).
  Placed pin(std::optional<std::int64_t> order = std::nullopt) && {
    pinned = true;
    pin_order = order;
    return std::move(*this);
  }
  Placed active(std::int64_t at) && {
    activity = at;
    return std::move(*this);
  }
  Placed start(std::int64_t at) && {
    started = at;
    return std::move(*this);
  }
  // The time is optional so that a place without one can be built, which the projection has to
  // ignore.
  Placed place(std::int64_t order, std::optional<std::int64_t> at) && {
    manual_order = order;
    manual_at = at;
    return std::move(*this);
  }
};
using P = Placed;

// Activity goes in as the time of the last state change. The start counts towards activity too, so
// it decides a tie only when it is no later than that time, as in the table below.
std::vector<Session> sessions_of(const std::vector<Placed>& placed) {
  std::vector<Session> out;
  for (const auto& p : placed) {
    Session s = agent();
    s.session_id = p.id;
    s.details.pinned = p.pinned;
    s.details.pin_order = p.pin_order;
    s.details.state_since_ms = p.activity;
    s.details.started_at_ms = p.started;
    s.details.manual_order = p.manual_order;
    s.details.manual_at_ms = p.manual_at;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> ids(const std::vector<const Session*>& rows) {
  std::vector<std::string> out;
  for (const Session* s : rows) out.push_back(s->session_id);
  return out;
}

TEST(SidebarGroupRows, Orders) {
  struct Case {
    std::string name;
    std::vector<Placed> sessions;
    std::vector<std::string> expected;
  };
  // Inputs are listed out of their expected order, so leaving them untouched would fail, apart
  // from the full tie, which must stay as given. Places made at 100 hold for an activity of 10 and
  // lapse for one of 200; a place without its time is ignored, so that session sorts with the
  // unplaced ones.
  const std::vector<Case> cases{
      {"pinned before others", {P("a"), P("b").pin(0)}, {"b", "a"}},
      {"pin order ascending, none first",
       {P("p2").pin(2), P("p0").pin(0), P("pn").pin()},
       {"pn", "p0", "p2"}},
      {"pin order ties: activity descending, absent last",
       {P("x").pin(1), P("y").pin(1).active(50), P("z").pin(1).active(90)},
       {"z", "y", "x"}},
      {"activity ties: start descending, absent last",
       {P("x").active(5), P("y").active(5).start(1), P("z").active(5).start(2)},
       {"z", "y", "x"}},
      {"recency for unplaced sessions",
       {P("old").active(10), P("none"), P("new").active(20)},
       {"new", "old", "none"}},
      {"hand-made places ascending, after the unplaced",
       {P("m1").active(10).place(1, 100), P("m0").active(10).place(0, 100), P("free").active(5)},
       {"free", "m0", "m1"}},
      {"active after placing leaves its place",
       {P("m0").active(10).place(0, 100), P("moved").active(200).place(1, 100)},
       {"moved", "m0"}},
      {"a place needs its time",
       {P("m0").active(10).place(0, 100), P("half").active(5).place(1, std::nullopt)},
       {"half", "m0"}},
      {"full ties keep input order",
       {P("first").active(7), P("second").active(7)},
       {"first", "second"}},
  };
  for (const auto& c : cases) {
    const auto sessions = sessions_of(c.sessions);
    // Nothing is stashed in these cases, so the time 0 has no influence and no row may be folded.
    const GroupRows rows = group_rows(sessions, "/work/project", 0);
    EXPECT_EQ(ids(rows.shown), c.expected) << c.name;
    EXPECT_TRUE(rows.folded.empty()) << c.name;
  }
}

TEST(SidebarGroupRows, FolderArchiveAndFolding) {
  auto sessions =
      sessions_of({P("kept").active(3), P("other"), P("archived"), P("stashed").active(9)});
  // One trailing slash is enough to make it another folder, since paths are compared as text.
  sessions[1].cwd = "/work/project/";
  sessions[2].details.archived = true;
  // A stash without an end, on a session without an attention, stays folded at time 100 and later.
  sessions[3].details.stashed = Stash{1, std::nullopt};
  const GroupRows rows = group_rows(sessions, "/work/project", 100);
  EXPECT_EQ(ids(rows.shown), std::vector<std::string>{"kept"});
  EXPECT_EQ(ids(rows.folded), std::vector<std::string>{"stashed"});
  // The archived session has neither a request nor an unread result, so this checks only that a
  // quiet one stays quiet.
  EXPECT_FALSE(needs_you(sessions[2]));
}

TEST(SidebarRow, FromASession) {
  Session s = agent();
  s.agent_state = AgentState::Running;
  // With this source and no user title, the row takes the launcher's title in place of "task".
  s.details.title_source = "launcher";
  s.details.current_tool = "Bash";
  s.details.can_resume = true;
  // The start is the only time set, which is why activity_ms comes out as 7.
  s.details.started_at_ms = 7;
  const std::vector<LauncherDefinition> launchers{launcher("claude", "Claude Code")};
  const Row row = make_row(s, launchers);
  EXPECT_EQ(row.title, "Claude Code");
  EXPECT_EQ(row.label, "运行中");
  EXPECT_EQ(row.tone, Tone::Working);
  EXPECT_EQ(row.tool, "Bash");
  EXPECT_TRUE(row.live);
  EXPECT_TRUE(row.restartable);
  EXPECT_FALSE(row.resumable);
  EXPECT_EQ(row.restart_mode, RestartMode::Resume);
  // Compares the whole text, so key names and key order are fixed as well. read_turn and context
  // have no value here and their keys are left out, where false flags are written.
  EXPECT_EQ(
      json::to_text(row),
      R"({"launch_id":"L1","session_id":"S1","title":"Claude Code","label":"运行中","tone":"working",)"
      R"("unread":false,"pinned":false,"live":true,"launcher_id":"claude","tool":"Bash","activity_ms":7,)"
      R"("marked_unread":false,"restartable":true,"resumable":false,"auto_resumable":false,)"
      R"("restart_mode":"resume"})");
}

TEST(SidebarRow, TitleToolRestartAndContextRules) {
  const std::vector<LauncherDefinition> launchers{launcher("claude", "Claude Code"),
                                                  launcher("blank", "")};
  Session s = agent();
  s.details.title_source = "launcher";
  // A title from the user switches the launcher's title off, and the session's own title is used.
  s.details.user_title = "mine";
  s.details.current_tool = "Bash";
  EXPECT_EQ(make_row(s, launchers).title, "task");
  s.details.user_title.reset();
  // This launcher is found, but its title is empty, so the row falls back once more to "task".
  s.details.launcher_id = "blank";
  EXPECT_EQ(make_row(s, launchers).title, "task");
  // current_tool is still "Bash"; with the agent in state Unknown no turn is in progress, so it
  // must not show.
  EXPECT_EQ(make_row(s, launchers).tool, std::nullopt);
  // A live agent that cannot resume can still be started afresh.
  EXPECT_EQ(make_row(s, launchers).restart_mode, RestartMode::Fresh);

  // Ending the launch turns the offer round: resumable instead of restartable, and no restart mode
  // even though can_resume is set.
  s.phase = LaunchPhase::Exited;
  s.details.can_resume = true;
  Row ended = make_row(s, launchers);
  EXPECT_TRUE(ended.resumable);
  EXPECT_FALSE(ended.restartable);
  EXPECT_EQ(ended.restart_mode, std::nullopt);

  s = agent();
  s.details.attention = attention(AttentionReason::permission());
  // A context of only white space counts as none, while the next one keeps its outer spaces, since
  // trimming serves the test for emptiness alone.
  s.details.attention->context = " \t ";
  EXPECT_EQ(make_row(s, launchers).context, std::nullopt);
  s.details.attention->context = "  rm -rf build ";
  EXPECT_EQ(make_row(s, launchers).context, "  rm -rf build ");
}

TEST(SidebarGroup, TitleAndKeys) {
  struct Case {
    std::string cwd;
    std::optional<std::string_view> workspace_title;
    std::string expected;
  };
  // An empty title and one equal to the path both give way to the last component. A trailing slash
  // is dropped, "/" has no component and stands for itself, and the invalid byte 0xFF becomes the
  // replacement character.
  const std::vector<Case> cases{
      {"/work/app", "My App", "My App"}, {"/work/app", "", "app"},
      {"/work/app", "/work/app", "app"}, {"/work/app/", std::nullopt, "app"},
      {"/", std::nullopt, "/"},          {"/work/a\xFF", std::nullopt, "a\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(group_title(c.cwd, c.workspace_title), c.expected) << c.cwd;

  const std::vector<Session> sessions{agent()};
  const Group g = make_group(sessions, "/work/project", std::nullopt, true, {}, 0);
  ASSERT_EQ(g.rows.size(), 1U);
  // Only the start and the end of the text are compared, because the row in between has its own
  // test. There is no worktrees key between folded and can_start.
  const std::string text = json::to_text(g);
  EXPECT_TRUE(text.starts_with(R"({"cwd":"/work/project","title":"project","rows":[{)")) << text;
  EXPECT_TRUE(text.ends_with(R"(}],"folded":[],"can_start":true})")) << text;
}

TEST(SidebarTone, Spellings) {
  // One list with all the tones used here fixes their spelling in the JSON.
  EXPECT_EQ(json::to_text(std::vector<Tone>{Tone::Attention, Tone::Working, Tone::Done,
                                            Tone::Failed, Tone::Idle, Tone::Muted}),
            R"(["attention","working","done","failed","idle","muted"])");
}

// ---- the sidebar over a snapshot ----

Session in_folder(std::string id, std::string cwd) {
  Session s = agent();
  s.session_id = std::move(id);
  // The launch id is derived from the session id, so sessions of one snapshot differ in both.
  s.launch_id = "L-" + s.session_id;
  s.cwd = std::move(cwd);
  return s;
}

Workspace workspace(std::string path, std::string title = {}) {
  Workspace w;
  // The id repeats the path because the projection uses a worktree's workspace_id as a project
  // folder and compares it with paths. It is copied before path is moved from.
  w.id = path;
  w.path = std::move(path);
  w.title = std::move(title);
  return w;
}

Worktree worktree(std::string path, std::string workspace_id, std::string purpose) {
  Worktree t;
  t.path = std::move(path);
  t.workspace_id = std::move(workspace_id);
  t.purpose = std::move(purpose);
  return t;
}

// "cwd title [rows] {worktrees}" per group, to compare whole layouts.
std::string layout(const std::vector<Group>& groups) {
  // Worktrees are written by calling the function again, so they appear in braces with the same
  // form. A plus or minus after the title tells whether a session can be started there. Folded
  // rows are not part of the text.
  std::string out;
  for (const Group& g : groups) {
    out += g.cwd + " '" + g.title + "'" + (g.can_start ? " +" : " -") + " [";
    for (const Row& r : g.rows) out += r.session_id + ",";
    out += "]";
    if (!g.worktrees.empty()) out += " {" + layout(g.worktrees) + "}";
    out += "; ";
  }
  return out;
}

TEST(SidebarProjection, Layouts) {
  struct Case {
    std::string name;
    Snapshot snapshot;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"empty snapshot", {}, ""});
  {
    Snapshot s;
    // The second title equals its path, so the expected name is the last component "b".
    s.workspaces = {workspace("/w/a", "Alpha"), workspace("/w/b", "/w/b")};
    cases.push_back({"workspaces without sessions", s, "/w/a 'Alpha' + []; /w/b 'b' + []; "});
  }
  {
    Snapshot s;
    s.workspaces = {workspace("/w/a")};
    // The session in the workspace stands between the two loose ones, which must still share one
    // group, placed after the workspace and with their own order kept.
    s.sessions = {in_folder("x", "/loose"), in_folder("y", "/w/a"), in_folder("z", "/loose")};
    // The folder of an archived session must not turn up at all, not even as an empty group.
    auto archived = in_folder("gone", "/archived");
    archived.details.archived = true;
    s.sessions.push_back(archived);
    cases.push_back({"loose folders after the workspaces, once each; archived make none", s,
                     "/w/a 'a' + [y,]; /loose 'loose' - [x,z,]; "});
  }
  {
    Snapshot s;
    s.workspaces = {workspace("/w/a")};
    // Both worktrees appear, the one without sessions too. The session in "/t/2" must show there
    // and not among the rows of its project or in a folder of its own.
    s.worktrees = {worktree("/t/1", "/w/a", "fix"), worktree("/t/2", "/w/a", "feat")};
    s.sessions = {in_folder("x", "/t/2"), in_folder("y", "/w/a")};
    cases.push_back({"worktree sessions only inside their worktree", s,
                     "/w/a 'a' + [y,] {/t/1 'fix' + []; /t/2 'feat' + [x,]; }; "});
  }
  {
    // The worktree's project is neither a workspace nor a session folder:
    // the session still shows, under that project, as the desktop shows it.
    Snapshot s;
    // The second worktree has no session to bring its project in, so neither "/w/none" nor
    // "/t/idle" is expected. The first project is listed through its session but cannot start one,
    // while its worktree can.
    s.worktrees = {worktree("/t/1", "/w/old", "fix"), worktree("/t/idle", "/w/none", "idle")};
    s.sessions = {in_folder("x", "/t/1"), in_folder("y", "/loose")};
    cases.push_back({"sessions of an unlisted project's worktree are kept", s,
                     "/w/old 'old' - [] {/t/1 'fix' + [x,]; }; /loose 'loose' - [y,]; "});
  }
  for (const auto& c : cases) EXPECT_EQ(layout(sidebar(c.snapshot, 0)), c.expected) << c.name;
}

TEST(SidebarProjection, ProjectNames) {
  Snapshot s;
  // The path "/w/a" is present twice so that the empty title comes first and has to be passed over
  // for "Second".
  s.workspaces = {workspace("/w/a", ""), workspace("/w/a", "Second"), workspace("/w/b", "Bee")};
  EXPECT_EQ(project_name(s, "/w/a"), "Second");
  EXPECT_EQ(project_name(s, "/w/b"), "Bee");
  // No workspace matches this path, so the name comes from its last component, with the trailing
  // slash ignored.
  EXPECT_EQ(project_name(s, "/w/c/"), "c");
  EXPECT_EQ(project_name(s, "/"), "/");
}

TEST(SidebarProjection, WorktreesKeyOnlyWhenThereAreAny) {
  Snapshot s;
  s.workspaces = {workspace("/w/a"), workspace("/w/b")};
  s.worktrees = {worktree("/t/1", "/w/a", "fix")};
  const auto groups = sidebar(s, 0);
  // Stops the test if the number of groups is wrong, since both are indexed below.
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(
      json::to_text(groups[0]),
      R"({"cwd":"/w/a","title":"a","rows":[],"folded":[],"worktrees":[)"
      R"({"cwd":"/t/1","title":"fix","rows":[],"folded":[],"can_start":true}],"can_start":true})");
  // A project without worktrees leaves the key out altogether and does not write an empty list,
  // unlike rows and folded, which are written even when empty.
  EXPECT_EQ(json::to_text(groups[1]),
            R"({"cwd":"/w/b","title":"b","rows":[],"folded":[],"can_start":true})");
}

}  // namespace
}  // namespace tarv::display
