// Archiving picked sessions together: the pick rule, which picks may be
// archived by their plans, the confirmation's words, the result sentence,
// and the undo offer's expiry, eligibility and words.
#include "operations/batch_archive.hpp"

#include <gtest/gtest.h>

#include "operations/archive_undo.hpp"

namespace tarv::app::operations {
namespace {

using domain::LaunchPhase;
using L = std::vector<std::string>;

// Picks holds the picked ids and then the anchor, the row a later range starts from. A range and a
// plain click replace the picks, while a toggle edits them. A range keeps an existing anchor; a
// toggle and a plain click move it to the clicked row.
TEST(Pick, RangeToggleAndPlainClicksChangeThePicksAndTheAnchor) {
  const L visible{"a", "b", "c", "d"};
  struct Case {
    const char* name;
    Picks before;
    std::optional<std::string> selected;
    std::string clicked;
    unsigned modifiers;
    Picks after;
  };
  // A range starts at the anchor, else at the selection, else at the clicked row itself. With
  // anchor c and a click on a, the earlier pick x is dropped and a, b, c come out in list order.
  // Rows that are not visible cannot take part: a range to z changes nothing, and a toggle on a
  // with z selected picks a alone.
  const Case cases[] = {
      {"range without anchor or selection", {}, {}, "c", pick_range, {{"c"}, "c"}},
      {"range from the selection", {}, "b", "d", pick_range, {{"b", "c", "d"}, "b"}},
      {"range from the anchor backwards",
       {{"x"}, "c"},
       "a",
       "a",
       pick_range,
       {{"a", "b", "c"}, "c"}},
      {"range to a hidden row", {{"a"}, "a"}, {}, "z", pick_range, {{"a"}, "a"}},
      {"toggle adds the selection first", {}, "b", "d", pick_toggle, {{"b", "d"}, "d"}},
      {"toggle the only pick off", {{"c"}, "c"}, "c", "c", pick_toggle, {{}, "c"}},
      {"toggle with a hidden selection", {}, "z", "a", pick_toggle, {{"a"}, "a"}},
      {"plain click", {{"a", "b"}, "a"}, "a", "c", 0, {{}, "c"}},
  };
  // The picks are edited in place, so each case works on its own copy.
  for (const auto& c : cases) {
    auto picks = c.before;
    pick(visible, picks, c.selected, c.clicked, c.modifiers);
    EXPECT_EQ(picks, c.after) << c.name;
  }
}

// Every text derives from the id, so session 2 has launch l2 and title t2. The provider id is what
// tells an agent from a plain terminal.
protocol::Session session(std::string id, LaunchPhase phase, bool agent) {
  protocol::Session s;
  s.session_id = id;
  s.launch_id = "l" + id;
  s.title = "t" + id;
  s.phase = phase;
  if (agent) s.details.provider_id = "claude";
  return s;
}

// An empty `can` stands for a plan that reached no decision, which is different from one that says
// no.
client::Result<protocol::RecoveryPlan> plan(const protocol::Session& s, std::optional<bool> can) {
  protocol::RecoveryPlan p;
  p.session = s;
  p.can_archive = can;
  return p;
}

// A pick is ready only when its plan arrived, clearly allows archiving and still describes the
// picked run. The run kind records what archiving would stop: 0 for an ended run, 1 for a live
// agent, 2 for a live terminal.
TEST(BatchPlan, BlockedPicksAreNamedAndReadyOnesCarryWhatArchivingStops) {
  const auto ended = session("1", LaunchPhase::Exited, true);
  const auto agent = session("2", LaunchPhase::Running, true);
  const auto shell = session("3", LaunchPhase::Running, false);
  const auto unverified = session("4", LaunchPhase::Running, true);
  const auto failed = session("5", LaunchPhase::Exited, false);
  // Its plan allows archiving but reports launch "other" instead of l6, so the answer belongs to a
  // different run and the pick must be blocked.
  auto moved = session("6", LaunchPhase::Exited, false);
  auto moved_plan = plan(moved, true);
  moved_plan->session.launch_id = "other";
  // Picks, names and plans are matched by position, so the three lists must keep one order and one
  // length.
  const std::vector<protocol::Session> picked{ended, agent, shell, unverified, failed, moved};
  const std::vector<client::Result<protocol::RecoveryPlan>> plans{
      plan(ended, true),    plan(agent, true),      plan(shell, true),
      plan(unverified, {}), client::fail("closed"), moved_plan};
  const auto got = batch_plan(picked, {"甲", "乙", "丙", "丁", "戊", "己"}, plans);
  ASSERT_EQ(got.ready.size(), 3u);
  EXPECT_EQ(got.ready[0].run_kind, 0);
  EXPECT_EQ(got.ready[1].run_kind, 1);
  EXPECT_EQ(got.ready[2].run_kind, 2);
  EXPECT_EQ(got.ready[1].params, (protocol::ArchiveParams{"2", "l2", false}));
  // Blocked in pick order: the fourth plan is undecided, the fifth failed to arrive and the sixth
  // names another run.
  EXPECT_EQ(got.blocked, (L{"丁", "戊", "己"}));
  EXPECT_EQ(blocked_text(got.blocked),
            "选中的会话都暂不能归档（丁、戊、己）；没有停止或归档。可以逐个打开核对原运行。");
}

// No body means no question is asked, which holds when every ready item has already ended.
TEST(BatchConfirmation, AsksOnlyWhenSomethingLiveStopsAndSaysWhat) {
  const auto item = [](std::uint8_t kind) {
    BatchItem b;
    b.run_kind = kind;
    return b;
  };
  const std::string agents2 =
      "其中 2 个 Agent 正在运行，会先停止 CLI；之后可以撤销，打开时用 Agent 的官方恢复接上原对话。";
  const std::string files = "项目文件和 Agent 自己的历史不会删除。";
  struct Case {
    const char* name;
    BatchPlan plan;
    std::optional<std::string> body;
  };
  // The opening words depend on what comes first: one terminal after two agents is introduced as a
  // further one, but a terminal alone takes the opening the agents would have had. Blocked
  // sessions are appended after a blank line.
  const Case cases[] = {
      {"three ended", {{item(0), item(0), item(0)}, {}}, {}},
      {"two agents and a terminal",
       {{item(1), item(1), item(2)}, {}},
       agents2 + "另有 1 个终端正在运行，里面的程序会被结束；撤销后终端只读，需要重新运行。" +
           files},
      {"one terminal, one left alone",
       {{item(2)}, {"甲"}},
       "其中 1 个终端正在运行，里面的程序会被结束；撤销后终端只读，需要重新运行。" + files +
           "\n\n1 个暂不能归档，会保持原样：甲"},
  };
  for (const auto& c : cases) EXPECT_EQ(batch_confirmation(c.plan), c.body) << c.name;
  EXPECT_EQ(batch_result_text(3, 0), "已归档 3 个会话");
  EXPECT_EQ(batch_result_text(2, 1), "已归档 2 个会话；1 个没有归档，保持原样");
}

// An offer is recognised by its words, so a timer set for an earlier offer cannot clear a newer
// one. One session back in the list, here s2, withdraws the whole offer, and an offer without
// sessions never applies.
TEST(ArchiveUndoOffer, ExpiresOnlyItsOwnOfferAndAppliesOnlyWhileNoneIsListed) {
  const ArchiveUndo held{{{"s1", 1}, {"s2", 0}}, "已归档 2 个会话"};
  EXPECT_TRUE(undo_expires(held, "已归档 2 个会话"));
  EXPECT_FALSE(undo_expires(held, "已归档“旧的”"));
  EXPECT_FALSE(undo_expires(std::nullopt, "已归档 2 个会话"));
  EXPECT_TRUE(undo_applies(held, {"s3"}));
  EXPECT_FALSE(undo_applies(held, {"s3", "s2"}));
  EXPECT_FALSE(undo_applies(ArchiveUndo{}, {}));
}

// Equal texts are not enough: an offer with empty words would match an empty status line, yet must
// stay hidden.
TEST(ArchiveUndoOffer, TheButtonShowsOnlyWhileTheStatusLineReadsTheOffer) {
  const ArchiveUndo held{{{"s1", 1}}, "已归档“甲”"};
  struct Case {
    const char* name;
    std::optional<ArchiveUndo> held;
    std::string_view status;
    bool shown;
  };
  const Case cases[] = {
      {"the offer's own words", held, "已归档“甲”", true},
      {"another message replaced them", held, "正在撤销归档…", false},
      {"an emptied status line", held, "", false},
      {"no offer held", std::nullopt, "已归档“甲”", false},
      {"an offer without words", ArchiveUndo{{{"s1", 0}}, ""}, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(undo_offered(c.held, c.status), c.shown) << c.name;
}

// Parts with a zero count are left out of the sentence. When nothing was restored, the text says
// only that the undo did not finish, without counting the two failures.
TEST(UndoText, CountsRestoredAgentsTerminalsAndFailures) {
  struct Case {
    std::size_t restored, agents, terminals, failed;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, 0, 2, "撤销没有完成，会话仍在“已归档”里，可以从那里恢复。"},
      {3, 2, 1, 0,
       "已撤销，3 个会话回到列表；原来在运行的 2 个 Agent，打开时会用官方恢复接上原对话；1 "
       "个终端已经结束，打开后可以重新运行"},
      {1, 0, 0, 1, "已撤销，1 个会话回到列表；1 个没有撤销成功，仍在“已归档”里"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(undo_text(c.restored, c.agents, c.terminals, c.failed), c.text) << c.text;
}

}  // namespace
}  // namespace tarv::app::operations
