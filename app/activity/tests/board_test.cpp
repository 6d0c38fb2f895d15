/*
 * Checks the board's state functions on plain values, without a window. The frozen list ties the
 * cases together: a changed filter, a reset or closing the board empties it, and opening a
 * finished run lets that run join it.
 */
#include "activity/board.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"

namespace tarv::app::activity {
namespace {

TEST(ActivityBoard, AnotherFilterEmptiesTheSeenEntriesTheSameOneChangesNothing) {
  struct Case {
    const char* name;
    StatusFilter status;
    std::optional<std::string> project;
    bool changed;
  } cases[] = {
      {"same status and project", StatusFilter::All, std::nullopt, false},
      {"another status", StatusFilter::Unread, std::nullopt, true},
      {"a project", StatusFilter::All, "/p", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.frozen = {"l-a"};
    bool changed = set_status(board, c.status);
    // The call stands left of || so that it runs even when the status has already changed.
    changed = set_project(board, c.project) || changed;
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(board.frozen.empty(), c.changed);
  }
  Board board;
  board.query = "x";
  board.project = "/p";
  board.status = StatusFilter::Working;
  board.frozen = {"l-a"};
  reset_filters(board);
  EXPECT_TRUE(board.query.empty());
  EXPECT_EQ(board.project, std::nullopt);
  EXPECT_EQ(board.status, StatusFilter::All);
  EXPECT_TRUE(board.frozen.empty());
}

TEST(ActivityBoard, NextPendingWrapsToTheFirst) {
  const std::vector<std::string> urgent{"a", "b", "c"};
  struct Case {
    std::vector<std::string> urgent;
    std::optional<std::string> selected, next;
  } cases[] = {
      {urgent, std::nullopt, "a"}, {urgent, "a", "b"},      {urgent, "c", "a"},
      {urgent, "zz", "a"},         {{}, "a", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected.value_or("-"));
    EXPECT_EQ(next_urgent(c.urgent, c.selected), c.next);
  }
}

TEST(ActivityBoard, TheKeyLeavesOnlyWhileTheSidebarShows) {
  struct Case {
    const char* name;
    bool open, shown;
    bool open_after;
  };
  // Only an open board beside a visible sidebar closes; the other three combinations end with the
  // board open.
  const Case cases[] = {
      {"opens", false, true, true},
      {"leaves", true, true, false},
      {"hidden sidebar comes back, board stays", true, false, true},
      {"opens and brings the sidebar back", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.open = c.open;
    board.frozen = {"l-a"};
    // The board stands in the sidebar's place: whenever it is open the
    // sidebar must show.
    EXPECT_EQ(toggle_activity(board, c.shown), c.open_after);
    EXPECT_EQ(board.open, c.open_after);
    // The frozen entries are checked only after closing; what happens to them while the board
    // stays open is left untested here.
    if (!board.open) {
      EXPECT_TRUE(board.frozen.empty());
    }
  }
}

TEST(ActivityBoard, OpeningAFinishedRunKeepsItInPlace) {
  using app::testing::finished;
  using app::testing::working;
  struct Case {
    const char* name;
    protocol::Session s;
    bool joins;
  } cases[] = {
      {"working", working("a", "/p"), false},
      {"finished", finished("a", "/p", true), true},
      {"plain idle", app::testing::session("a", "/p"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joins_frozen(c.s, true), c.joins);
  }
}

}  // namespace
}  // namespace tarv::app::activity
