// What a recovery plan turns into: the offered archive or restore with its
// prompt, or the refusal shown instead; and how a fetched plan is applied.
#include "operations/recovery_plan.hpp"

#include <gtest/gtest.h>

namespace tarv::app::operations {
namespace {

using domain::LaunchPhase;
using protocol::RecoveryPurpose;

// The facts a plan can vary in, shared by the tests below so that a row shows just what matters to
// it; plan_of turns them into a full plan.
struct PlanCase {
  const char* name;
  LaunchPhase phase;
  // Becomes a provider_id in plan_of. A session without one is treated as a plain command, with
  // its own wording and its own way back.
  bool agent;
  bool can_resume;
  // Unset is not the same as false: the running agent of unknown identity leaves it unset and can
  // still be archived when asked for.
  std::optional<bool> can_archive;
  std::optional<bool> can_picker;
  // Whether the plan carries open_params at all. Resuming needs them in addition to can_resume.
  bool open_params;
};

// The ids are fixed at s1 and l1, which is why the expected parameters and requests below name the
// same two.
protocol::RecoveryPlan plan_of(const PlanCase& c) {
  protocol::RecoveryPlan p;
  p.session.session_id = "s1";
  p.session.launch_id = "l1";
  p.session.phase = c.phase;
  if (c.agent) p.session.details.provider_id = "claude";
  p.can_resume = c.can_resume;
  p.can_archive = c.can_archive;
  p.can_picker = c.can_picker;
  // Default contents are enough, since the tests depend on their presence and not on what they
  // hold.
  if (c.open_params) p.open_params.emplace();
  return p;
}

TEST(PlannedAction, ArchiveAsksOnlyForALiveRunAndStopsUnresumableOnesOnlyWhenAsked) {
  struct Case {
    PlanCase plan;
    // Also the expected value of the parameter with that name: true permits stopping a run whose
    // conversation can't be picked up again afterwards.
    std::optional<bool> stop_unresumable;  // none: refused
    std::optional<std::string> confirm;
    std::string text;  // the detail, or the refusal
  };
  const std::string agent_body =
      "这会停止当前 CLI 运行，并将 TARV-vezu 记录放入“已归档”。之后可以撤销，打开时用 Agent "
      "的官方恢复接上原对话。项目文件和 Agent 自己的历史不会删除。";
  const std::string shell_body =
      "这会结束这个终端里正在运行的程序，并将记录放入“已归档”。撤销后终端只读，需要重新运行。"
      "项目文件不会删除。";
  // An ended agent needs no confirmation but still gets the title and detail. The running agent of
  // unknown identity is the one row with stop_unresumable true, and its detail warns that the
  // conversation can't be continued. An unknown phase is refused because nothing shows that the
  // run has ended.
  const Case cases[] = {
      {{"ended agent", LaunchPhase::Exited, true, true, true, {}, true}, false, {}, agent_body},
      {{"running agent", LaunchPhase::Running, true, true, true, {}, true},
       false,
       "停止并归档",
       agent_body},
      {{"running shell", LaunchPhase::Starting, false, false, true, {}, true},
       false,
       "停止并归档",
       shell_body},
      {{"running, identity unknown", LaunchPhase::Running, true, false, {}, {}, false},
       true,
       "停止并归档",
       "TARV-vezu 还没拿到这个 Agent 的官方会话身份（比如还没发过消息），归档会停止它，之后不能"
       "在这里接回原对话。项目文件和 Agent 自己的历史不会删除。"},
      {{"unknown phase", LaunchPhase::Unknown, true, false, false, {}, false},
       {},
       {},
       "原运行尚未确认结束，请先同步并核对原运行；没有停止或归档。"},
      {{"stopped, not archivable", LaunchPhase::Stopped, true, false, false, {}, false},
       {},
       {},
       "尚无足够依据确认原运行已结束，暂不能归档。请先同步并核对原运行；记录和项目文件会保留。"},
  };
  for (const auto& c : cases) {
    auto got = planned_action(false, plan_of(c.plan));
    // A refused row ends here, because got then holds an error and reading its value would be
    // undefined.
    if (!c.stop_unresumable) {
      ASSERT_FALSE(got) << c.plan.name;
      EXPECT_EQ(got.error(), c.text) << c.plan.name;
      continue;
    }
    ASSERT_TRUE(got) << c.plan.name;
    // std::get throws if the plan became a restore, so this line also checks that false as the
    // first argument leads to an archive.
    const auto& params = std::get<protocol::ArchiveParams>(got->planned);
    // The outer parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(params, (protocol::ArchiveParams{"s1", "l1", *c.stop_unresumable})) << c.plan.name;
    EXPECT_EQ(got->title, "停止并归档此会话？") << c.plan.name;
    EXPECT_EQ(got->detail, c.text) << c.plan.name;
    EXPECT_EQ(got->confirm, c.confirm) << c.plan.name;
  }
}

TEST(PlannedAction, RestoreAlwaysAsksAndPrefersARerunForCommandsThenResumeThenPicker) {
  struct Case {
    PlanCase plan;
    std::optional<RecoveryPurpose> purpose;  // none: refused
    std::string text;                        // the title, or the refusal
    std::string confirm;
  };
  // The order of choice, traced: a live run is refused whatever else it could do. The shell has
  // can_resume and open_params but is run again. The agent without open_params can't resume, so
  // can_picker decides. The last agent has open_params but no can_resume, and its picker is false,
  // so nothing is left and it is refused.
  const Case cases[] = {
      {{"live", LaunchPhase::Running, true, true, true, true, true},
       {},
       "该会话仍在运行，请选择现有会话继续使用；没有新建运行。",
       ""},
      {{"shell that could resume", LaunchPhase::Exited, false, true, {}, {}, true},
       RecoveryPurpose::Fresh,
       "在原项目重新运行此命令？",
       "重新运行"},
      {{"agent", LaunchPhase::Stopped, true, true, {}, {}, true},
       RecoveryPurpose::Resume,
       "恢复原 Agent 会话？",
       "恢复会话"},
      {{"agent without open params", LaunchPhase::Exited, true, true, {}, true, false},
       RecoveryPurpose::Picker,
       "打开 Agent 的历史会话选择器？",
       "选择历史会话"},
      {{"agent with nothing", LaunchPhase::Exited, true, false, {}, false, true},
       {},
       "该 Agent 暂未提供可用的恢复方式。当前记录仍保留，可查看终端历史；没有新建运行。",
       ""},
  };
  for (const auto& c : cases) {
    auto got = planned_action(true, plan_of(c.plan));
    if (!c.purpose) {
      ASSERT_FALSE(got) << c.plan.name;
      EXPECT_EQ(got.error(), c.text) << c.plan.name;
      continue;
    }
    ASSERT_TRUE(got) << c.plan.name;
    // The ids come from the plan's session, and the purpose is the way back that was chosen.
    EXPECT_EQ(std::get<protocol::RecoveryParams>(got->planned),
              (protocol::RecoveryParams{"s1", "l1", *c.purpose}))
        << c.plan.name;
    EXPECT_EQ(got->title, c.text) << c.plan.name;
    EXPECT_EQ(got->confirm, c.confirm) << c.plan.name;
  }
}

TEST(PlannedArchive, NeverStopsAnUnverifiedAgentAndSaysWhetherItStopsARun) {
  const std::string refused =
      "官方会话身份尚未核实，不能直接归档运行中的 Agent。可继续使用当前会话；确认不再需要该运行"
      "时，再明确停止。";
  // planned_action accepts this same plan with stop_unresumable true. planned_archive has no such
  // consent to pass on, so it refuses.
  auto unverified =
      planned_archive(plan_of({"", LaunchPhase::Running, true, false, {}, {}, false}));
  ASSERT_FALSE(unverified);
  EXPECT_EQ(unverified.error(), refused);
  auto running = planned_archive(plan_of({"", LaunchPhase::Running, true, true, true, {}, true}));
  ASSERT_TRUE(running);
  // live tells the caller that archiving will stop a run; it is false for the ended session below.
  EXPECT_TRUE(running->live);
  EXPECT_FALSE(running->params.stop_unresumable);
  auto ended = planned_archive(plan_of({"", LaunchPhase::Exited, true, true, true, {}, true}));
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->live);
  auto unknown =
      planned_archive(plan_of({"", LaunchPhase::Unknown, true, false, false, {}, false}));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "原运行尚未确认结束，请先同步并核对原运行；没有停止或归档。");
}

TEST(PlanPurpose, CloseToArchiveResumeForAgentsFreshForCommands) {
  // Just the session of the plan is needed, because the purpose is chosen before any plan has been
  // fetched.
  auto shell = plan_of({"", LaunchPhase::Exited, false, false, {}, {}, false}).session;
  auto agent = shell;
  agent.details.provider_id = "codex";
  // Archiving asks for Close for either kind of session; the kind matters just for a restore.
  EXPECT_EQ(plan_purpose(false, agent), RecoveryPurpose::Close);
  EXPECT_EQ(plan_purpose(false, shell), RecoveryPurpose::Close);
  EXPECT_EQ(plan_purpose(true, agent), RecoveryPurpose::Resume);
  EXPECT_EQ(plan_purpose(true, shell), RecoveryPurpose::Fresh);
}

TEST(ApplyPlan, StaleRepliesErrorsMovedRunsAndAutomaticAttemptsEachEndTheirWay) {
  const auto resume = plan_of({"", LaunchPhase::Exited, true, true, {}, true, true});
  const auto picker = plan_of({"", LaunchPhase::Exited, true, false, {}, true, false});
  // Same session with another launch id: the run was replaced between the request, which names l1,
  // and the reply.
  auto moved = resume;
  moved.session.launch_id = "l2";
  protocol::RpcError rpc;
  rpc.message = "nothing known";
  const client::Result<protocol::RecoveryPlan> transport = client::fail("closed");
  const client::Result<protocol::RecoveryPlan> refused = std::unexpected(client::Error(rpc));
  // The two requests differ in the last value alone, which marks an attempt made without the user
  // asking.
  const PlanRequest manual{1, 1, "l1", true, false};
  const PlanRequest automatic{1, 1, "l1", true, true};
  struct Case {
    const char* name;
    client::Result<protocol::RecoveryPlan> fetched;
    PlanRequest request;
    bool current;
    std::string status;
    std::optional<RecoveryPurpose> action;
  };
  // Being stale is decided before the reply is looked at, so even a transport error gets the text
  // for a changed plan. An accepted plan leaves the status empty. The picker needs the user to
  // choose, so the automatic request drops it without a text, while the manual one offers it.
  const Case cases[] = {
      {"stale", resume, manual, false, std::string(plan_changed_text), {}},
      {"stale error", transport, manual, false, std::string(plan_changed_text), {}},
      {"transport",
       transport,
       manual,
       true,
       "暂时无法核对会话操作条件，请先恢复连接并同步；没有执行归档或恢复。",
       {}},
      {"refused without a code",
       refused,
       manual,
       true,
       "后台拒绝了这次操作，未执行。请先同步当前记录，再核对所选目标。",
       {}},
      {"moved run", moved, manual, true, "目标运行已经变化，请同步后重新选择；未执行操作。", {}},
      {"resume", resume, manual, true, "", RecoveryPurpose::Resume},
      {"picker", picker, manual, true, "", RecoveryPurpose::Picker},
      {"automatic resume", resume, automatic, true, "", RecoveryPurpose::Resume},
      {"automatic picker is dropped", picker, automatic, true, "", {}},
  };
  for (const auto& c : cases) {
    auto got = apply_plan(c.fetched, c.request, c.current);
    EXPECT_EQ(got.status, c.status) << c.name;
    // Stops the test on a mismatch, so the action read below is known to exist.
    ASSERT_EQ(got.action.has_value(), c.action.has_value()) << c.name;
    if (c.action) {
      EXPECT_EQ(std::get<protocol::RecoveryParams>(got.action->planned).purpose, c.action)
          << c.name;
    }
  }
  // A refusal of an automatic attempt clears the text silently.
  auto live = resume;
  // The launch id is still l1, so this is not the moved run from the table. The restore is refused
  // because the session is live, and a user's own request would have a sentence to show for that.
  live.session.phase = LaunchPhase::Running;
  EXPECT_EQ(apply_plan(live, automatic, true).status, "");
}

TEST(AutoRecovery, OnlyAnAgentEndedFromOutsideOrJustUnarchivedAndOnlyOnce) {
  // Builds an ended, resumable agent that is not archived. The variants below each change one part
  // of it, so a differing answer can be traced to that part.
  const auto ended = [](domain::PhysicalEndReason reason, std::optional<int> exit_code) {
    protocol::Session s;
    s.session_id = "s1";
    s.launch_id = "l1";
    s.phase = LaunchPhase::Exited;
    s.exit_code = exit_code;
    s.details.provider_id = "claude";
    s.details.can_resume = true;
    s.details.physical_end = domain::PhysicalEnd{"l1", reason, 1};
    return s;
  };
  using R = domain::PhysicalEndReason;
  // Stopped by the user's archive and not from outside, so it becomes due just through undoing
  // that archive.
  auto stopped = ended(R::HolderExit, 0);
  stopped.phase = LaunchPhase::Stopped;
  // ProcessesAbsent alone would make this session due, and its row sets undone as well; the
  // missing resume has to outweigh both.
  auto unresumable = ended(R::ProcessesAbsent, std::nullopt);
  unresumable.details.can_resume = false;
  auto shell = ended(R::ProcessesAbsent, std::nullopt);
  shell.details.provider_id.reset();
  auto archived = ended(R::HostReboot, std::nullopt);
  archived.details.archived = true;
  auto running = ended(R::ProcessesAbsent, std::nullopt);
  running.phase = LaunchPhase::Running;
  struct Case {
    const char* name;
    protocol::Session s;
    bool tried, undone, due;
  };
  // An end from outside is due by itself, while HolderExit with exit code 0 is due just when
  // undone is true. tried cancels either reason, which keeps a session that ends again at once
  // from being restarted over and over.
  const Case cases[] = {
      {"holder and program gone", ended(R::ProcessesAbsent, std::nullopt), false, false, true},
      {"the computer restarted", ended(R::HostReboot, std::nullopt), false, false, true},
      {"already tried in this window", ended(R::HostReboot, std::nullopt), true, false, false},
      {"an ordinary exit", ended(R::HolderExit, 0), false, false, false},
      {"an ordinary exit after an undone archive", ended(R::HolderExit, 0), false, true, true},
      {"stopped by an archive, then undone", stopped, false, true, true},
      {"undone but tried already", stopped, true, true, false},
      {"no official resume", unresumable, false, true, false},
      {"a plain command", shell, false, true, false},
      {"still archived", archived, false, true, false},
      {"still running", running, false, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(auto_recovery_due(c.s, c.tried, c.undone), c.due) << c.name;
}

}  // namespace
}  // namespace tarv::app::operations
