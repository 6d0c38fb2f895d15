/*
 * Sends commands through run_command to a pane state and a fake window. The returned bool says
 * whether the command belongs to the pane area; the state and the window then show what it did.
 */
#include "panes/pane_commands.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;

// Both runs are in /p because a project's board takes runs of its own project, and a is selected
// so that a split has a pane to start from.
FakeWindow two_runs() {
  FakeWindow w;
  for (const char* id : {"a", "b"}) w.add(id, "/p");
  w.selected = "a";
  return w;
}

TEST(PaneCommands, TheAreasOwnCommandsAreCarriedOutAndNoOther) {
  struct Case {
    const char* name;
    commands::Command command;
    bool pane_command;
  };
  const Case cases[] = {
      {"split new", commands::SplitNew{true}, true},
      {"split with", commands::SplitWith{"b", false}, true},
      {"close pane", commands::ClosePane{"b"}, true},
      {"zoom pane", commands::ZoomPane{}, true},
      {"focus pane", commands::FocusPane{commands::PaneDirection::Left}, true},
      {"toggle wall", commands::ToggleWall{}, true},
      {"wall add", commands::WallAdd{"b"}, true},
      {"wall remove", commands::WallRemove{"b"}, true},
      {"select session", commands::SelectSession{"b"}, false},
      {"toggle files", commands::ToggleFiles{}, false},
      {"open settings", commands::OpenSettings{}, false},
  };
  for (const auto& c : cases) {
    // A fresh window and state for each case keep an earlier command, such as ToggleWall, from
    // showing up in a later one's checks.
    FakeWindow w = two_runs();
    PaneState s;
    // True means the command was taken, not that something changed: WallRemove is expected to
    // return true although no wall exists yet.
    EXPECT_EQ(run_command(s, w, c.command), c.pane_command) << c.name;
    if (!c.pane_command) {
      // Nothing of the panes or the window moved.
      EXPECT_FALSE(s.boards.wall_open) << c.name;
      EXPECT_EQ(w.selected, "a") << c.name;
      EXPECT_EQ(w.saves, 0) << c.name;
    }
  }
}

TEST(PaneCommands, SplitWithSplitsAcrossOrDownAndTheWallToggles) {
  FakeWindow across = two_runs();
  PaneState s;
  // The flag picks the axis: false puts b beside a, true puts it below. In both cases b gets the
  // focus.
  ASSERT_TRUE(run_command(s, across, commands::SplitWith{"b", false}));
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("a"), leaf("b")), "b"));
  FakeWindow down = two_runs();
  PaneState t;
  ASSERT_TRUE(run_command(t, down, commands::SplitWith{"b", true}));
  EXPECT_EQ(*t.boards.board("/p"), layout(col(leaf("a"), leaf("b")), "b"));
  ASSERT_TRUE(run_command(s, across, commands::ToggleWall{}));
  EXPECT_TRUE(s.boards.wall_open);
  ASSERT_TRUE(run_command(s, across, commands::ToggleWall{}));
  EXPECT_FALSE(s.boards.wall_open);
}

}  // namespace
}  // namespace tarv::app::panes
