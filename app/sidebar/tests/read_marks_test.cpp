/*
 * Checks the memory of finished turns the user has read. A turn that is due gets marked, which
 * clears the unread flag in the window's list at once; the marks are then applied to fresh lists,
 * and a failed send takes its mark back. Marks are kept by launch id together with the turn's
 * sequence, so a later turn of the same run counts as new.
 */
#include "sidebar/read_marks.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"

namespace tarv::app::status {
namespace {

using app::testing::finished;

// A run whose agent finished turn `sequence` and which the user has not seen.
protocol::Session finished_turn(std::string id, std::uint64_t sequence, bool unread = true) {
  auto s = finished(std::move(id), "/p", unread);
  domain::Attention a;
  // The token repeats the session's own launch id, so that the turn and the record name the same
  // run.
  a.turn_token.launch_id = s.launch_id;
  a.turn_token.sequence = sequence;
  a.reason = domain::AttentionReason::turn_finished(domain::Outcome::completed());
  a.event_id = "E";
  a.occurred_at = 1000;
  s.details.attention = a;
  return s;
}

// A turn is due when it is both finished and unread; the result is its sequence number.
TEST(ReadMarks, EachTurnIsDueOnceAndAppliesAtOnce) {
  struct Case {
    const char* name;
    protocol::Session record;
    std::optional<std::uint64_t> due;
  } cases[] = {
      {"finished unread turn", finished_turn("a", 4), 4},
      {"already read", finished_turn("a", 4, false), std::nullopt},
      {"still working", app::testing::working("a", "/p"), std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadMarks marks;
    EXPECT_EQ(marks.due(c.record), c.due);
  }

  std::vector<protocol::Session> list{finished_turn("a", 4), finished_turn("b", 2)};
  ReadMarks marks;
  // Changes the passed list in place, and just the session with that launch id: "b" stays unread.
  marks.mark(list, "l-a", 4);
  EXPECT_FALSE(list[0].details.unread);
  EXPECT_TRUE(list[1].details.unread);
  // The same turn again, even from an older unread record, is not sent twice.
  auto stale = finished_turn("a", 4);
  EXPECT_EQ(marks.due(stale), std::nullopt);
  // A new finished turn of the run is due again.
  EXPECT_EQ(marks.due(finished_turn("a", 5)), std::optional<std::uint64_t>(5));
}

TEST(ReadMarks, FreshListsKeepEveryMark) {
  std::vector<protocol::Session> list{finished_turn("a", 4), finished_turn("b", 2)};
  ReadMarks marks;
  marks.mark(list, "l-a", 4);
  marks.mark(list, "l-b", 2);
  // These records still say unread, as a list fetched before the marks took effect would. Both
  // marks must hold, so marking "b" may not replace "a", and "c" without a mark stays unread.
  std::vector<protocol::Session> fresh{finished_turn("a", 4), finished_turn("b", 2),
                                       finished_turn("c", 1)};
  marks.apply(fresh);
  EXPECT_FALSE(fresh[0].details.unread);
  EXPECT_FALSE(fresh[1].details.unread);
  EXPECT_TRUE(fresh[2].details.unread);
}

TEST(ReadMarks, AFailedSendForgetsOnlyTheTurnItSent) {
  struct Case {
    const char* name;
    std::uint64_t marked, failed;
    bool kept;
  } cases[] = {
      {"failure of the marked turn", 4, 4, false},
      {"late failure of an older turn", 5, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<protocol::Session> list{finished_turn("a", c.marked)};
    ReadMarks marks;
    marks.mark(list, "l-a", c.marked);
    // The sequence is compared before the mark is dropped. If turn 5 is marked while the send for
    // turn 4 is still open, the late failure of 4 must not remove the mark of 5.
    marks.forget("l-a", c.failed);
    EXPECT_EQ(marks.marks().contains("l-a"), c.kept);
  }
}

}  // namespace
}  // namespace tarv::app::status
