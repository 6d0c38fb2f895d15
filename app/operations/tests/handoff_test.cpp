// Material handed to another agent: cleaning, titles, file material, the
// targets offered and the words of refusals and outcomes.
#include "operations/handoff.hpp"

#include <gtest/gtest.h>

namespace tarv::app::operations {
namespace {

// Both CRLF and a lone CR become one LF, and trailing breaks go, so a pasted command does not end
// in a line break. Tabs survive. Only the escape byte itself is dropped, so the rest of a colour
// sequence stays as plain text, and the two bytes C2 85 go together as one control character.
TEST(Clean, LineEndsControlsAndTrailingBreaks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\r\nb\rc\x1b[1md\n\n", "a\nb\nc[1md"},
      {"\tx\x7f\xc2\x85y", "\txy"},
      {"ls -la\n", "ls -la"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.in), c.out) << c.in;
}

// The limit counts characters, not bytes. The ellipsis is part of it: 25 characters become the
// first 23 plus the ellipsis, again 24.
TEST(ShortTitle, KeepsTwentyFourCharactersAndCutsLongerOnes) {
  EXPECT_EQ(short_title("一二三四五六七八九十一二三四五六七八九十一二三四"),
            "一二三四五六七八九十一二三四五六七八九十一二三四");
  EXPECT_EQ(short_title("一二三四五六七八九十一二三四五六七八九十一二三四五"),
            "一二三四五六七八九十一二三四五六七八九十一二三…");
}

// The fence must be longer than any backtick run in the text, or the text would close it early:
// five backticks inside give a fence of six. A range of one line is labelled with a single number.
TEST(FileMaterial, LabelsLinesNamesTheLanguageAndFencesPastEveryBacktickRun) {
  struct Case {
    std::string path;
    std::uint32_t first, last;
    std::string text, out;
  };
  // Known extensions match in any case, so RS gives rust. An unknown one is kept as written, as
  // with JSON, but an eleven-letter one is dropped, and a name without an extension gets a bare
  // fence.
  const Case cases[] = {
      {"src/a.RS", 3, 3, "fn a() {}", "src/a.RS:3\n```rust\nfn a() {}\n```"},
      {"x/Makefile", 1, 2, "a:\n\tb", "x/Makefile:1-2\n```\na:\n\tb\n```"},
      {"d.JSON", 1, 1, "{}", "d.JSON:1\n```JSON\n{}\n```"},
      {"d.abcdefghijk", 1, 1, "z", "d.abcdefghijk:1\n```\nz\n```"},
      {"r.md", 4, 9, "`````", "r.md:4-9\n``````markdown\n`````\n``````"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_material(c.path, c.first, c.last, c.text), c.out) << c.path;
}

// A live agent in folder /p; the tests below change one property at a time to make it unfit.
protocol::Session agent(std::string launch, std::string cwd = "/p") {
  protocol::Session s;
  s.session_id = "s" + launch;
  s.launch_id = std::move(launch);
  s.cwd = std::move(cwd);
  s.phase = domain::LaunchPhase::Running;
  s.details.provider_id = "claude";
  return s;
}

// Thirteen agents qualify: 0 to 11 and the waiting one. The preferred run 8 moves to the front,
// the others keep list order, and the cut to eight comes after that. The terminal, the ended run
// and the one in /q are left out.
TEST(SendTargets, LiveAgentsOfTheFolderPreferredFirstAtMostEight) {
  std::vector<protocol::Session> all;
  for (int i = 0; i < 12; ++i) all.push_back(agent(std::to_string(i)));
  auto shell = agent("shell");
  shell.details.provider_id.reset();
  auto ended = agent("ended");
  ended.phase = domain::LaunchPhase::Exited;
  all.insert(all.begin(), {shell, ended, agent("elsewhere", "/q")});
  auto waiting = agent("waiting");
  waiting.agent_state = domain::AgentState::Waiting;
  // Placed after the three unfit sessions but before run 0, which is why it is expected second.
  all.insert(all.begin() + 3, waiting);
  const auto got = send_targets(all, "/p", std::string("8"));
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0].session.launch_id, "8");
  EXPECT_EQ(got[1].session.launch_id, "waiting");
  // A waiting agent is still offered but marked blocked, so the user can see why it cannot take
  // the text.
  EXPECT_TRUE(got[1].blocked);
  EXPECT_EQ(got[2].session.launch_id, "0");
  EXPECT_FALSE(got[2].blocked);
}

// The label goes only to the choice whose launch id equals the reference. With reference l9 absent
// from the choices, l2 gets the ordinary wording, its 25-character title cut to 24. A blocked
// choice carries a note, and an empty list gives one entry without a launch id.
TEST(SendEntries, TheReferenceRunFirstWithItsLabelOthersByNameAndANoteWhenNone) {
  const std::string long_title = "一二三四五六七八九十一二三四五六七八九十一二三四五";
  struct Case {
    const char* name;
    std::vector<SendChoice> choices;
    std::optional<std::string> reference;
    std::string_view label;
    std::vector<SendEntry> want;
  };
  const Case cases[] = {
      {"a terminal source's own agent and another",
       {{"l1", "甲", "claude", "运行中", false, protocol::Tone::Working},
        {"l2", "乙", "codex", "空闲", false, protocol::Tone::Idle}},
       "l1",
       to_this_session,
       {{"发给本会话 · 甲", "l1", "claude", "运行中", std::nullopt, protocol::Tone::Working},
        {"发给 乙", "l2", "codex", "空闲", std::nullopt, protocol::Tone::Idle}}},
      {"a project source names the current session",
       {{"l1", "甲", "claude", "运行中", false, protocol::Tone::Done}},
       "l1",
       to_current_session,
       {{"发给当前会话 · 甲", "l1", "claude", "运行中", std::nullopt, protocol::Tone::Done}}},
      {"a target waiting for a permission",
       {{"l2", long_title, "claude", "等你确认", true, protocol::Tone::Attention}},
       "l9",
       to_this_session,
       {{"发给 一二三四五六七八九十一二三四五六七八九十一二三…", "l2", "claude", "等你确认",
         "等你确认中", protocol::Tone::Attention}}},
      {"no running agent",
       {},
       std::nullopt,
       to_this_session,
       {{"这个项目没有在运行的 Agent", std::nullopt, "", "", std::nullopt, protocol::Tone::Idle}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(send_entries(c.choices, c.reference, c.label), c.want) << c.name;
}

// Waiting alone does not decide: with an idle attention the agent can take text, with a permission
// attention it cannot. An archived session counts as ended even though its phase still reads
// Running. Both texts end in a comma, as clauses to be continued.
TEST(TargetBlocker, EndedOrWaitingForTheUser) {
  auto live = agent("a");
  EXPECT_EQ(target_blocker(live), std::nullopt);
  auto idle = live;
  idle.agent_state = domain::AgentState::Waiting;
  idle.details.attention.emplace();
  idle.details.attention->reason = domain::AttentionReason::idle();
  EXPECT_EQ(target_blocker(idle), std::nullopt);
  auto asking = idle;
  asking.details.attention->reason = domain::AttentionReason::permission();
  EXPECT_EQ(target_blocker(asking), "目标 Agent 正在等你确认或选权限，先在它的终端里处理，");
  auto archived = live;
  archived.details.archived = true;
  EXPECT_EQ(target_blocker(archived), "目标会话已经不在运行，");
}

// A null state leaves the error without data, as when the service says nothing about the
// operation's outcome.
client::Error rpc_error(std::string message, const char* state) {
  protocol::RpcError rpc;
  rpc.message = std::move(message);
  if (state) {
    json::Object data;
    data.set("operation_state", state);
    rpc.data = json::Value(std::move(data));
  }
  return client::Error(std::move(rpc));
}

// The same message reads differently by state: on commit, "rejected" proves nothing was pasted,
// while "failed" leaves that open and asks the user to look first. Before the commit nothing can
// have been pasted, so a time-out says so; on commit it gives no text at all.
TEST(HandoffError, RefusalsSayNothingWasPastedAndUnsureCommitsSayLook) {
  const std::string unsure = "不确定是否已经送到，请先看一眼目标终端，不要重复发送。";
  struct Case {
    const char* name;
    client::Error error;
    bool committing;
    std::optional<std::string> text;
  };
  // The first message has a suffix after the code and the second has none; the code must be
  // recognised in the first all the same.
  const Case cases[] = {
      {"changed preview refused", rpc_error("handoff_preview_changed: x", "rejected"), true,
       "目标终端的运行或连接刚刚变了，请再发一次，没有粘贴。"},
      {"changed preview failed", rpc_error("handoff_preview_changed", "failed"), true, unsure},
      {"unsafe on prepare", rpc_error("handoff_unsafe_control_character", nullptr), false,
       "内容里有不能安全粘贴的控制字符，没有粘贴。"},
      {"time-out on prepare", client::Error("timeout"), false,
       "暂时发不过去，等目标终端显示出来再试，没有粘贴。"},
      {"time-out on commit", client::Error("timeout"), true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(handoff_error(c.error, c.committing), c.text) << c.name;
}

// Success needs all three: a succeeded operation, a confirmed delivery and no submission. A
// delivery that was also submitted gets the unsure wording, although its operation succeeded.
TEST(DeliveryFeedback, OnlyASureUnsubmittedDeliveryIsASuccess) {
  protocol::Handoff ok;
  ok.operation_state = protocol::OperationState::Succeeded;
  ok.delivery = "forwarded_to_holder";
  EXPECT_EQ(delivery_feedback(ok), "已送到输入框，没有自动按回车；核对后自己发送。");
  auto submitted = ok;
  submitted.submitted = true;
  EXPECT_EQ(delivery_feedback(submitted), "不确定是否已经送到，请先看一眼目标终端，不要重复发送。");
  auto unconfirmed = ok;
  unconfirmed.delivery = "unconfirmed";
  EXPECT_FALSE(delivered(unconfirmed));
}

}  // namespace
}  // namespace tarv::app::operations
