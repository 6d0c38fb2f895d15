// The archived page's model: paging by 32, the range text, stepping back
// from an emptied last page, picks, the row words and the removal request.
#include "archived/archived_page.hpp"

#include <gtest/gtest.h>

namespace tarv::app::archived {
namespace {

// Archived by default, since still_shown turns down a record that is not.
protocol::Session record(std::string id, std::string launch, bool archived = true) {
  protocol::Session s;
  s.session_id = std::move(id);
  s.launch_id = std::move(launch);
  s.details.archived = archived;
  return s;
}

// Ids count from s0 and l0 whatever the offset, and the three numbers are not checked against each
// other, so a test can set up any mix of them.
ArchivedPage page_of(std::uint64_t offset, std::size_t rows, std::uint64_t total) {
  ArchivedPage p;
  p.offset = offset;
  p.total = total;
  for (std::size_t i = 0; i < rows; ++i)
    p.rows.push_back(record("s" + std::to_string(i), "l" + std::to_string(i)));
  return p;
}

TEST(ArchivedPaging, FooterRangeAndButtonsFollowTheOffsetRowsAndTotal) {
  struct Case {
    std::uint64_t offset;
    std::size_t rows;
    std::uint64_t total;
    bool footer, previous, next;
    std::string range;
    std::uint64_t previous_offset;
  };
  // 32 of 32 fits on one page and has no footer; one record more, 33, brings the footer and the
  // next button. At 64 with 6 rows the range runs from 64 + 1 to 64 + 6, which reaches the total
  // of 70, so there is no next page. Offset 20 is less than a page from the start, so the page
  // before it begins at 0. An empty list reads 0–0, not 1–0.
  const Case cases[] = {
      {0, 0, 0, false, false, false, "0–0 / 0", 0},
      {0, 32, 32, false, false, false, "1–32 / 32", 0},
      {0, 32, 33, true, false, true, "1–32 / 33", 0},
      {32, 32, 70, true, true, true, "33–64 / 70", 0},
      {64, 6, 70, true, true, false, "65–70 / 70", 32},
      {20, 5, 25, true, true, false, "21–25 / 25", 0},
  };
  for (const auto& c : cases) {
    const auto p = page_of(c.offset, c.rows, c.total);
    // Serves as the label that tells which case failed.
    const auto name = range_text(p);
    EXPECT_EQ(has_footer(p), c.footer) << name;
    EXPECT_EQ(has_previous(p), c.previous) << name;
    EXPECT_EQ(has_next(p), c.next) << name;
    EXPECT_EQ(range_text(p), c.range);
    EXPECT_EQ(previous_offset(c.offset), c.previous_offset) << name;
  }
}

TEST(ArchivedPaging, ALoadedPageReplacesRowsEmptiesPicksAndStepsBackWhenEmptied) {
  struct Case {
    std::uint64_t requested, total;
    std::optional<std::uint64_t> step_back;
  };
  // With 40 records the page at 32 still holds some, so nothing more is loaded. With 32 left it
  // holds none and the step goes back to 0; a request for 64 with 40 left goes back to 32. An
  // empty page at 0 has nowhere to step back to.
  const Case cases[] = {{0, 0, {}}, {32, 40, {}}, {32, 32, 0}, {64, 40, 32}, {20, 10, 0}};
  for (const auto& c : cases) {
    auto p = page_of(0, 3, 3);
    p.picks = {"s1"};
    protocol::ArchivedSessions loaded;
    loaded.total = c.total;
    // One row comes back in every case, even where the total puts the page past the end, so the
    // step back has to follow from the requested offset and the total, not from an empty list.
    loaded.sessions = {record("x", "lx")};
    EXPECT_EQ(apply_page(p, loaded, c.requested), c.step_back) << c.requested << "/" << c.total;
    // The page takes the requested offset even when a step back is returned; the load that follows
    // is what moves it.
    EXPECT_EQ(p.offset, c.requested);
    EXPECT_EQ(p.total, c.total);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_TRUE(p.picks.empty());
  }
}

TEST(ArchivedPicks, ToggleTwiceLeavesThemAsBeforeAndPickPageTakesExactlyThePage) {
  auto p = page_of(0, 3, 3);
  toggle_pick(p, "s1");
  EXPECT_EQ(p.picks, (std::set<std::string>{"s1"}));
  toggle_pick(p, "s1");
  EXPECT_TRUE(p.picks.empty());
  // A pick that names no row shows that pick_page replaces the set instead of adding to it.
  p.picks = {"gone"};
  pick_page(p);
  EXPECT_EQ(p.picks, (std::set<std::string>{"s0", "s1", "s2"}));
  // Picking the page again keeps the picks; unlike toggle_pick it does not undo itself.
  pick_page(p);
  EXPECT_EQ(p.picks.size(), 3u);
  p.picks = {"s2", "s0"};
  const auto picked = picked_rows(p);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0].session_id, "s0");
  EXPECT_EQ(picked[1].session_id, "s2");
}

TEST(ArchivedPicks, StillShownOnlyWhileEachPickIsTheSameArchivedRun) {
  const auto p = page_of(0, 2, 2);
  struct Case {
    const char* name;
    std::vector<protocol::Session> picked;
    bool shown;
  };
  // Same ids and launches as `p`, but s1 has left the archive. The table below varies the picks
  // against one page, so this change of the page is checked apart from it.
  auto restored = p;
  restored.rows[1].details.archived = false;
  // "another run" keeps the session id s1 but names launch l9 where the page has l1: a matching
  // session id alone is not enough.
  const Case cases[] = {
      {"same", {record("s0", "l0"), record("s1", "l1")}, true},
      {"another run", {record("s1", "l9")}, false},
      {"gone", {record("s7", "l7")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(still_shown(p, c.picked), c.shown) << c.name;
  EXPECT_FALSE(still_shown(restored, {record("s1", "l1")}));
}

TEST(ArchivedRows, HintAndRestoreLabelFollowTheAgentAndItsResume) {
  // No provider id is set here, which is what sets a plain shell apart from the two agent records;
  // those differ in can_resume.
  const auto shell = record("a", "la");
  auto resumable = record("b", "lb");
  auto unverified = record("c", "lc");
  resumable.details.provider_id = "claude";
  resumable.details.can_resume = true;
  unverified.details.provider_id = "codex";
  EXPECT_EQ(row_hint(shell), "重新运行会新建进程");
  EXPECT_EQ(restore_label(shell), "重新运行");
  EXPECT_EQ(row_hint(resumable), "使用 Agent 官方能力恢复");
  EXPECT_EQ(restore_label(resumable), "恢复会话");
  EXPECT_EQ(row_hint(unverified), "打开前核对官方恢复方式");
  EXPECT_EQ(restore_label(unverified), "恢复方式…");
}

TEST(RemovalParams, EveryPlanMustBeTheSameRunAndAllowRemoval) {
  // Picked out of id order, so the request can be seen to keep the order of the picks.
  const std::vector<protocol::Session> picked{record("s2", "l2"), record("s1", "l1")};
  auto plan = [](std::string id, std::string launch, std::optional<bool> can_remove) {
    protocol::RecoveryPlan p;
    p.session = record(std::move(id), std::move(launch));
    p.can_remove = can_remove;
    return p;
  };
  const std::string not_removable =
      "所选记录中有尚未确认可移除的运行，请同步后核对原运行；记录和项目文件会保留。";
  const std::string select_again = "请重新选择要移除的归档记录；本次未移除。";
  struct Case {
    const char* name;
    std::vector<protocol::Session> picked;
    std::vector<protocol::RecoveryPlan> plans;
    std::string refusal;  // empty: allowed
  };
  // "none" has equal lengths, 0 and 0, and is still refused: an empty pick never becomes a
  // request. "absent answer" leaves can_remove unset, which counts as a refusal, and one such plan
  // blocks the whole removal although s2 was allowed.
  const Case cases[] = {
      {"none", {}, {}, select_again},
      {"lengths differ", picked, {plan("s2", "l2", true)}, select_again},
      {"absent answer", picked, {plan("s2", "l2", true), plan("s1", "l1", {})}, not_removable},
      {"other run", picked, {plan("s2", "l9", true), plan("s1", "l1", true)}, not_removable},
      {"allowed", picked, {plan("s2", "l2", true), plan("s1", "l1", true)}, ""},
  };
  for (const auto& c : cases) {
    auto got = removal_params(c.picked, c.plans);
    if (!c.refusal.empty()) {
      // Stops the test here on an unexpected success, because error() may not be read from a
      // result that holds a value.
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.refusal) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_FALSE(got->session_id);
    EXPECT_EQ(got->session_ids, (std::vector<std::string>{"s2", "s1"}));
    // Pairs each session id with the launch it was picked with, so the request names the exact
    // runs.
    json::Map<std::string> expected;
    expected.set("s1", "l1");
    expected.set("s2", "l2");
    EXPECT_EQ(got->expected_launch_ids, expected);
  }
}

}  // namespace
}  // namespace tarv::app::archived
