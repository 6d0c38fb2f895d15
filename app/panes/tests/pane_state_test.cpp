/*
 * Drives PaneState against a fake window that records selections, notices, saves, dropped views
 * and log lines. PaneState owns the layouts, one board per project folder and one wall across
 * projects, while the window owns the selection; most operations change both, and render_pass
 * brings them back together when the selection moved by itself. Tests therefore set the boards
 * directly, call one operation and compare whole layouts, including the focused pane. Time is the
 * window's clock field, so timers are tested by setting it.
 */
#include "panes/pane_state.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"
#include "panes/empty_wall.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;
using Ids = std::vector<std::string>;

// Runs a, b, c in /p; x, y in /q; old (archived) in /p.
FakeWindow window(std::optional<std::string> selected = "a") {
  FakeWindow w;
  for (const char* id : {"a", "b", "c"}) w.add(id, "/p");
  for (const char* id : {"x", "y"}) w.add(id, "/q");
  // The archive tests edit the list by position: old comes last, so pop_back removes it, and y is
  // at index 4.
  w.add("old", "/p", true);
  w.selected = std::move(selected);
  return w;
}

// ---- splitting ----

TEST(PaneSplit, SplitWithMakesABoardAndFocusesTheNewPane) {
  FakeWindow w = window();
  PaneState s;
  // The selected run a is what gets split, so it keeps the first place and b goes after it.
  s.split_with(w, "b", Axis::Row);
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("a"), leaf("b")), "b"));
  EXPECT_EQ(w.selected, "b");
  EXPECT_TRUE(w.focus_request);
  // Already shown: only focused.
  s.split_with(w, "a", Axis::Column);
  EXPECT_EQ(s.boards.board("/p")->len(), 2u);
  EXPECT_EQ(w.selected, "a");
}

TEST(PaneSplit, SplitWithRefusesSilently) {
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"itself", "a"}, {"archived", "old"}, {"other project", "x"}, {"unknown", "zz"}};
  // The four targets fail for different reasons, but none may leave a board behind, not even one
  // holding a alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow w = window();
    PaneState s;
    s.split_with(w, c.target, Axis::Row);
    EXPECT_TRUE(s.boards.layouts.empty());
    EXPECT_EQ(w.notice_text, "");
  }
}

TEST(PaneSplit, SizeCheck) {
  struct Case {
    float width;
    bool allowed;
  };
  // The height is the same in both cases, so the width alone decides: 320 is too little for two
  // panes side by side, 328 is enough.
  for (const Case& c : {Case{320, false}, Case{328, true}}) {
    SCOPED_TRACE(c.width);
    FakeWindow w = window();
    w.area = {0, 0, c.width, 800};
    PaneState s;
    s.split_with(w, "b", Axis::Row);
    EXPECT_EQ(s.boards.layouts.size(), c.allowed ? 1u : 0u);
    EXPECT_EQ(
        w.notice_text,
        c.allowed
            ? ""
            : "这一格已经太小，再分就看不清了；可以先拖缝把它拉大，或放大它（Ctrl+Shift+W）。");
  }
  // The selected pane's share counts, except when zoomed.
  FakeWindow w = window();
  w.area = {0, 0, 600, 800};
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  // Half of the 600 px area leaves a about 300 px, less than the 320 refused above. Once zoomed, a
  // has the whole 600 and may be split.
  EXPECT_TRUE(s.split_refused(w, Axis::Row));
  s.boards.board("/p")->zoomed = true;
  EXPECT_FALSE(s.split_refused(w, Axis::Row));
  // The board is still zoomed, so size is no longer a reason to refuse and the settings page alone
  // must be. The notice is cleared first because the refusal above may have left its text there.
  w.settings = true;
  w.notice_text.clear();
  EXPECT_TRUE(s.split_refused(w, Axis::Row));
  EXPECT_EQ(w.notice_text, "");
}

TEST(PaneSplit, SplitWithOffTheBoardStartsANewBoard) {
  FakeWindow w = window("c");
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  // c is selected but is not on the stored board, so the split starts from c alone. The new row of
  // c and a replaces the old board, and b loses its place in it.
  s.split_with(w, "a", Axis::Row);
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("c"), leaf("a")), "a"));
}

TEST(PaneSplit, SplitNewWaitsForTheNewSession) {
  FakeWindow w = window();
  PaneState s;
  s.split_new(w, Axis::Column);
  // Nothing is split yet: the anchor a and the axis are stored until a new session can take the
  // second place.
  ASSERT_TRUE(s.pending_split);
  EXPECT_EQ(*s.pending_split, (PendingSplit{"/p", "a", "/p", Axis::Column}));
  EXPECT_EQ(w.palettes, Ids{"/p"});
  // Still choosing: it waits.
  s.render_pass(w, true, true, false);
  // The third argument of render_pass is what makes the split wait here; the later calls pass
  // false.
  EXPECT_TRUE(s.pending_split);
  // The new session starts and is selected: the split completes.
  w.add("n", "/p");
  w.selected = "n";
  s.render_pass(w, true, false, false);
  // The pass finds n selected instead of the anchor a and uses it as the second pane, with the
  // axis stored earlier.
  EXPECT_FALSE(s.pending_split);
  EXPECT_EQ(*s.boards.board("/p"), layout(col(leaf("a"), leaf("n")), "n"));
  // Without anything to wait for, a pending split is dropped.
  s.split_new(w, Axis::Row);
  s.render_pass(w, true, false, false);
  // The selection is still the anchor n and the choosing is over, so no session can come to fill
  // the split. Keeping it would split on some later, unrelated selection.
  EXPECT_FALSE(s.pending_split);

  FakeWindow none = window(std::nullopt);
  s.split_new(none, Axis::Row);
  EXPECT_EQ(none.notice_text, "先打开一个会话，再分屏。");
  // With no selection there is nothing to split in either view, but the wall is filled by dragging
  // sessions in, so it has its own advice.
  s.boards.wall_open = true;
  s.split_new(none, Axis::Row);
  EXPECT_EQ(none.notice_text, "多项目分屏还没有会话；先从左侧拖动会话进来，再分屏。");
}

// ---- closing, zoom, focus ----

TEST(PaneClose, ClosingOneOfTwoRemovesTheBoard) {
  FakeWindow w = window();
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  s.close_pane(w, "a");
  // A board left with one pane is removed rather than kept, and the project shows its selected run
  // alone. The wall differs: it may hold a single pane.
  EXPECT_TRUE(s.boards.layouts.empty());
  EXPECT_EQ(w.selected, "b");
  EXPECT_EQ(w.dropped_views, Ids{"a"});
  // The last pane of a project without a board is not closed.
  s.close_pane(w, "b");
  EXPECT_EQ(w.selected, "b");
}

TEST(PaneClose, TheWindowCloseCommandClosesTheFocusedPane) {
  FakeWindow w = window();
  PaneState s;
  EXPECT_FALSE(s.close_action(w));  // no layout: the window's close guard decides
  // The layout's focus is b while the window still has a selected, so the result shows which of
  // the two close_action goes by.
  s.boards.layouts.set("/p", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "b"));
  // While the settings are shown the command is not taken, although a layout exists; otherwise it
  // would close a pane hidden behind them.
  w.settings = true;
  EXPECT_FALSE(s.close_action(w));
  w.settings = false;
  EXPECT_TRUE(s.close_action(w));
  // The closed pane held the layout's focus: it passes to the next pane.
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("a"), leaf("c")), "c"));
  // The closed run was not the selected one, so the selection has no reason to move.
  EXPECT_EQ(w.selected, "a");
}

TEST(PaneClose, ClosingTheOnlyWallPaneLeavesTheWall) {
  FakeWindow w = window("x");
  PaneState s;
  s.boards.wall = Layout::single("x");
  s.boards.wall_open = true;
  // wall_return is the run to select on leaving the wall. x is closed, so without it the window
  // would be left on a pane that is gone.
  s.boards.wall_return = "a";
  s.close_pane(w, "x");
  EXPECT_FALSE(s.boards.wall);
  EXPECT_FALSE(s.boards.wall_open);
  EXPECT_EQ(w.selected, "a");
}

TEST(PaneZoom, ZoomTogglesOrWidens) {
  FakeWindow w = window();
  PaneState s;
  // No board exists yet, so there is no pane to enlarge among others and the toggle goes to the
  // window's own wide mode.
  s.toggle_zoom(w);
  EXPECT_EQ(w.wide_toggles, 1);
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  s.toggle_zoom(w);
  EXPECT_TRUE(s.boards.board("/p")->zoomed);
  // Zooming hides b from the visible panes but leaves it in the layout, so undoing the zoom needs
  // no rebuilding.
  EXPECT_EQ(s.visible_panes(w, false), Ids{"a"});
  // Zoomed: focus moves stay put.
  s.move_focus(w, Direction::Right);
  EXPECT_EQ(w.selected, "a");
  s.toggle_zoom(w);
  EXPECT_FALSE(s.boards.board("/p")->zoomed);
  s.move_focus(w, Direction::Right);
  EXPECT_EQ(w.selected, "b");
  // The render pass moves the board's focus after the selection.
  EXPECT_TRUE(s.render_pass(w, true, false, false));
  EXPECT_EQ(s.boards.board("/p")->focus, "b");
}

TEST(PaneGap, DragSavesOnlyWhenItEnds) {
  FakeWindow w = window();
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  // The empty braces are the path to the split inside the layout; here it is the root, whose ratio
  // is read below.
  s.begin_drag(w, BoardKey::of("/p"), {});
  ASSERT_TRUE(s.split_drag);
  // A pointer far outside the area must not push b out of sight, so the ratio stops at 0.95 at
  // most. The last argument is true while the drag goes on, and such moves are not saved.
  s.drag_move(w, 1e6f, 0, true);
  EXPECT_EQ(w.saves, 0);
  EXPECT_LE(s.boards.board("/p")->root.as_split()->ratio, 0.95f);
  // The false argument ends the drag, and this is the point where the one save happens.
  s.drag_move(w, 0, 0, false);
  EXPECT_FALSE(s.split_drag);
  EXPECT_EQ(w.saves, 1);
  // A double-click equalises and cancels a drag.
  s.begin_drag(w, BoardKey::of("/p"), {});
  s.equalize(w, BoardKey::of("/p"), {});
  EXPECT_FALSE(s.split_drag);
  EXPECT_FLOAT_EQ(s.boards.board("/p")->root.as_split()->ratio, 0.5f);
}

// ---- rename and flash ----

TEST(PaneRename, EveryLayoutFollowsTheNewLaunch) {
  FakeWindow w = window();
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  s.boards.wall = layout(col(leaf("x"), leaf("a")), "a");
  s.boards.wall_return = "a";
  // The run appears in three places: the board, the wall and wall_return. One left on the old id
  // would point to a launch that is gone. The new id takes over both the position and the focus.
  s.rename_pane(w, "a", "a2");
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("a2"), leaf("b")), "a2"));
  EXPECT_EQ(*s.boards.wall, layout(col(leaf("x"), leaf("a2")), "a2"));
  EXPECT_EQ(s.boards.wall_return, "a2");
  EXPECT_EQ(w.dropped_views, Ids{"a"});
  // Three places changed, but they are written in a single save.
  EXPECT_EQ(w.saves, 1);
}

TEST(PaneFlash, ClearsNineHundredMillisecondsAfterTheLastFlash) {
  FakeWindow w = window();
  PaneState s;
  s.flash_pane(w, "a");
  w.clock = 500;
  s.flash_pane(w, "b");
  w.clock = 900;  // the first flash's timer
  // The first timer fires at 900, but the flash of b at 500 lasts until 1400. expire_flash
  // therefore has to compare the clock with the latest flash instead of clearing on each timer.
  s.expire_flash(w);
  EXPECT_EQ(s.flash, "b");
  w.clock = 1400;
  s.expire_flash(w);
  EXPECT_EQ(s.flash, std::nullopt);
  // Each flash sets its own timer, 0 + 900 and 500 + 900, and the earlier one is not withdrawn.
  EXPECT_EQ(w.flash_timers, (std::vector<std::int64_t>{900, 1400}));
}

// ---- the wall ----

TEST(Wall, AddToAHiddenWallKeepsItsFocusAndCounts) {
  FakeWindow w = window();
  PaneState s;
  // The first add creates the wall, so x becomes its focus and the later adds leave that alone.
  s.wall_add(w, "x");
  EXPECT_EQ(w.notice_text, "已加入多项目分屏；点工具栏的分屏按钮（Ctrl+Shift+W）打开。");
  s.wall_add(w, "y");
  s.wall_add(w, "b");
  s.wall_add(w, "c");
  EXPECT_EQ(s.boards.wall->len(), 4u);
  EXPECT_EQ(s.boards.wall->focus, "x");
  EXPECT_EQ(w.notice_text,
            "已加入多项目分屏，共 4 个会话；点工具栏的分屏按钮（Ctrl+Shift+W）打开。");
  // The wall is hidden, so adding to it must not pull the user away from a.
  EXPECT_EQ(w.selected, "a");
  // Unknown, archived, or already there while hidden: nothing.
  const int saves = w.saves;
  s.wall_add(w, "old");
  s.wall_add(w, "zz");
  s.wall_add(w, "x");
  EXPECT_EQ(w.saves, saves);

  // Opening the wall clears the wall-add notice and selects a live pane.
  s.toggle_wall(w);
  EXPECT_TRUE(s.boards.wall_open);
  EXPECT_EQ(w.notice_text, "");
  EXPECT_EQ(w.selected, "x");
  // a is not among the wall's x, y, b and c, so the wall's focus x was selected, and a is kept for
  // the way back.
  EXPECT_EQ(s.boards.wall_return, "a");
  // A run already on the shown wall is flashed and selected.
  s.wall_add(w, "c");
  EXPECT_EQ(w.selected, "c");
  EXPECT_EQ(s.flash, "c");
  // Leaving goes back to where the wall was opened from.
  s.toggle_wall(w);
  EXPECT_FALSE(s.boards.wall_open);
  EXPECT_EQ(w.selected, "a");
  // The return run is used up on leaving; kept longer, it could send a later visit back to an
  // outdated place.
  EXPECT_EQ(s.boards.saved_wall_return(), std::nullopt);
}

TEST(Wall, OtherNoticesStayWhenTheWallOpens) {
  FakeWindow w = window();
  // This text does not come from wall_add. Opening the wall may clear its own hint, which is then
  // out of date, but not a message set for another reason.
  w.notice_text = "别的提示";
  PaneState s;
  s.toggle_wall(w);
  EXPECT_EQ(w.notice_text, "别的提示");
  // No wall: it opens empty.
  EXPECT_TRUE(s.boards.wall_open);
  EXPECT_FALSE(s.boards.wall);
  // a is still selected, but an open wall without panes keeps none, so the selected run does not
  // count here.
  EXPECT_EQ(s.kept_panes(w), Ids{});
}

TEST(Wall, AWallOfEndedRunsOpensEmpty) {
  FakeWindow w = window();
  PaneState s;
  // One leaf is archived and the other is not a known run, so opening drops both. A wall without
  // leaves is stored as no wall at all, not as an empty layout.
  s.boards.wall = layout(row(leaf("old"), leaf("gone")), "old");
  s.toggle_wall(w);
  EXPECT_TRUE(s.boards.wall_open);
  EXPECT_FALSE(s.boards.wall);
}

TEST(Wall, ToggleWhileSettingsCoverTheWallOnlyUncoversIt) {
  FakeWindow w = window();
  PaneState s;
  s.boards.wall = Layout::single("a");
  s.boards.wall_open = true;
  w.settings = true;
  s.toggle_wall(w);
  EXPECT_TRUE(s.boards.wall_open);
  EXPECT_FALSE(w.settings);
  // Uncovering the wall changes no layout, so there is nothing to save.
  EXPECT_EQ(w.saves, 0);
}

TEST(Wall, OpenActiveTilesSixLiveRuns) {
  FakeWindow w = window();
  for (const char* id : {"d", "e", "f"}) w.add(id, "/r");
  PaneState s;
  // Walking the list gives a, b, c, x, y and d: the second a is a duplicate and old is archived.
  // That makes six, so e is cut off although it is live.
  const std::vector<std::string> candidates = {"a", "b", "a", "old", "c", "x", "y", "d", "e"};
  // What the empty wall's page offers for these runs.
  const EmptyWallOffer offer = empty_wall_offer(s.boards, "a", w.sessions(), candidates);
  // The offer had to be worked out before this call, which changes the boards it was computed
  // from.
  s.wall_open_active(w, candidates);
  ASSERT_TRUE(s.boards.wall);
  EXPECT_EQ(s.boards.wall->len(), 6u);
  // Its button stated the number the wall now shows.
  EXPECT_EQ(offer.candidates, s.boards.wall->len());
  EXPECT_FALSE(s.boards.wall->contains("old"));
  EXPECT_FALSE(s.boards.wall->contains("e"));
  EXPECT_EQ(w.notice_text, "已将 6 个活跃会话铺进多项目分屏。");
  EXPECT_TRUE(s.boards.wall_open);
  EXPECT_EQ(s.boards.wall_return, "a");
  EXPECT_EQ(w.selected, "a");

  FakeWindow empty = window();
  PaneState t;
  // None of these can be tiled, so a notice is shown and the wall stays closed rather than opening
  // empty.
  t.wall_open_active(empty, {"old", "zz"});
  EXPECT_EQ(empty.notice_text, "当前没有可铺进多项目分屏的活跃会话。");
  EXPECT_FALSE(t.boards.wall_open);
}

TEST(Wall, SelectionOutsideTheOpenWallClosesIt) {
  FakeWindow w = window("x");
  PaneState s;
  s.boards.wall = layout(row(leaf("x"), leaf("a")), "x");
  s.boards.wall_open = true;
  s.boards.wall_return = "b";
  // The selection changes from outside, as when a run is picked elsewhere, and c is not on the
  // wall. render_pass is what notices the mismatch.
  w.selected = "c";
  s.render_pass(w, true, false, false);
  EXPECT_FALSE(s.boards.wall_open);
  // The selection has already gone elsewhere, so the stored way back is dropped, while the wall's
  // panes stay for the next opening.
  EXPECT_FALSE(s.boards.wall_return);
  EXPECT_TRUE(s.boards.wall);
}

TEST(Wall, RemoveFromAHiddenWall) {
  FakeWindow w = window();
  PaneState s;
  s.boards.wall = layout(row(leaf("x"), leaf("y")), "x");
  s.wall_remove(w, "x");
  // A wall with one pane left stays a wall, unlike a project board, which is removed at that
  // point.
  EXPECT_EQ(s.boards.wall, std::optional(Layout::single("y")));
  s.wall_remove(w, "zz");
  s.wall_remove(w, "y");
  EXPECT_FALSE(s.boards.wall);
}

// ---- dropping sessions ----

TEST(PaneDrop, Outcomes) {
  struct Case {
    const char* name;
    std::string selected, dragged;
    float x, y;
    bool wall_open;
    std::string notice;
    std::string log;
  };
  // Board row(a, b) over a 1200 x 800 area: a's pane is 600 x 800.
  const Case cases[] = {
      {"edge placed", "a", "c", 10, 400, false, "",
       R"(drop_pane {"launch":"c","target":"a","zone":"Left","outcome":"placed"})"},
      {"cross project", "a", "x", 10, 400, false,
       "项目里的分屏只放这个项目的会话；要并排看几个项目，用多项目分屏（Ctrl+Shift+W）。",
       R"(drop_pane {"launch":"x","target":"a","outcome":"cross_project"})"},
      {"archived", "a", "old", 10, 400, false, "",
       R"(drop_pane {"launch":"old","target":"a","outcome":"archived"})"},
      {"unknown", "a", "zz", 10, 400, false, "",
       R"(drop_pane {"launch":"zz","target":"a","outcome":"no_session"})"},
      {"no anchor", "", "c", 10, 400, false, "",
       R"(drop_pane {"launch":"c","target":"a","outcome":"no_anchor"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string in the table stands for no selection, which is what leads to the no_anchor
    // outcome.
    FakeWindow w = window(c.selected.empty() ? std::nullopt : std::optional(c.selected));
    PaneState s;
    s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
    s.boards.wall_open = c.wall_open;
    // The point is measured over a's 600 by 800 pane: x 10 is at the left edge and y 400 halfway
    // down, which gives the zone Left.
    s.drop_session(w, c.dragged, "a", c.x, c.y);
    EXPECT_EQ(w.notice_text, c.notice);
    // Comparing the whole list requires exactly one log line per drop, for refused drops too. The
    // zone appears only in the line of the placed one.
    EXPECT_EQ(w.perf, Ids{c.log});
  }
}

TEST(PaneDrop, TooSmallUnlessMovedWithinItsLayout) {
  FakeWindow w = window();
  w.area = {0, 0, 600, 800};  // each pane 300 wide
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  s.drop_session(w, "c", "a", 5, 400);
  EXPECT_EQ(w.notice_text, "这一格已经太小，再分就看不清了；可以放在中间替换它。");
  EXPECT_EQ(s.boards.board("/p")->len(), 2u);
  w.notice_text.clear();
  // b is already on this board, so the drop moves it and the number of panes stays at two. The
  // size check that refused c at the same point therefore does not apply.
  s.drop_session(w, "b", "a", 5, 400);
  EXPECT_EQ(w.notice_text, "");
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("b"), leaf("a")), "b"));
  EXPECT_EQ(w.selected, "b");
}

TEST(PaneDrop, CentreOnAProjectShownAloneSelectsTheDraggedRun) {
  FakeWindow w = window();
  PaneState s;
  // The point is the middle of the 1200 by 800 area, which a fills alone. A drop in the centre
  // replaces the pane, and with no board that comes down to selecting b.
  s.drop_session(w, "b", "a", 600, 400);
  EXPECT_TRUE(s.boards.layouts.empty());
  EXPECT_EQ(w.selected, "b");
  // The hint is taken by the drop.
  s.drop_hint = DropHint{"b", Zone::Bottom};
  // The point is again the centre of b's pane, yet c ends up below b. The hint's zone wins over
  // the one the point would give, so the run lands where the mark was shown.
  s.drop_session(w, "c", "b", 600, 400);
  EXPECT_FALSE(s.drop_hint);
  EXPECT_EQ(*s.boards.board("/p"), layout(col(leaf("b"), leaf("c")), "c"));
  // A session of another project goes in while the wall is open.
  FakeWindow v = window("x");
  PaneState t;
  t.boards.wall = Layout::single("x");
  t.boards.wall_open = true;
  // x 1190 of 1200 is at the right edge, so a goes after x. The two belong to different projects,
  // which a project board would refuse.
  t.drop_session(v, "a", "x", 1190, 400);
  EXPECT_EQ(*t.boards.wall, layout(row(leaf("x"), leaf("a")), "a"));
}

// ---- archived runs ----

TEST(Archive, AfterArchive) {
  const Ids order{"a", "b", "c", "d"};
  // The search goes down the order from the given run and then up, skipping archived ones. From b
  // it finds c; with c and d archived too it turns back to a.
  EXPECT_EQ(after_archive(order, "b", {"b"}), "c");
  EXPECT_EQ(after_archive(order, "b", {"b", "c", "d"}), "a");
  EXPECT_EQ(after_archive(order, "d", {"d"}), "c");
  // zz is not in the order, so there is no place to search from and the first run that is not
  // archived is taken: a is skipped, leaving b.
  EXPECT_EQ(after_archive(order, "zz", {"a"}), "b");
  EXPECT_EQ(after_archive({"a"}, "a", {"a"}), std::nullopt);
}

TEST(Archive, SelectedRunOfAThreePaneBoardGivesWayToTheNextPane) {
  FakeWindow w = window("b");
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "b"));
  w.archive("b");
  s.drop_archived(w, "b");
  s.move_off_archived(w, {"b"});
  // Taking b out leaves the inner row with c alone, so c moves up into its place and no split with
  // one child remains.
  EXPECT_EQ(*s.boards.board("/p"), layout(row(leaf("a"), leaf("c")), "a"));
  EXPECT_EQ(w.selected, "a");
  EXPECT_EQ(w.dropped_views, Ids{"b"});
}

TEST(Archive, TwoPaneBoardGoesAndTheOtherRunIsSelected) {
  FakeWindow w = window("a");
  PaneState s;
  s.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  w.archive("a");
  // One pane would be left, so the board goes as it does in close_pane, and this call already
  // selects b without help from move_off_archived.
  s.drop_archived(w, "a");
  EXPECT_TRUE(s.boards.layouts.empty());
  EXPECT_EQ(w.selected, "b");
}

TEST(Archive, OnlyPaneOfAnOpenWallLeavesTheWall) {
  FakeWindow w = window("x");
  PaneState s;
  s.boards.wall = Layout::single("x");
  s.boards.wall_open = true;
  s.boards.wall_return = "a";
  w.archive("x");
  // Archiving the last wall pane leaves the wall the same way as closing it, back to wall_return.
  s.drop_archived(w, "x");
  EXPECT_FALSE(s.boards.wall);
  EXPECT_FALSE(s.boards.wall_open);
  EXPECT_EQ(w.selected, "a");
}

TEST(Archive, WithoutABoardTheSidebarOrderDecides) {
  FakeWindow w = window("c");
  w.list.pop_back();  // the sidebar shows a, b, c
  PaneState s;
  w.archive("c");
  s.drop_archived(w, "c");
  s.move_off_archived(w, {"c"});
  EXPECT_EQ(w.selected, "b");  // c was last in the project: the one above

  FakeWindow alone = window("x");
  alone.list.erase(alone.list.begin() + 4);  // only x is left in /q
  alone.archive("x");
  s.move_off_archived(alone, {"x"});
  // No run is left in /q, and the selection does not jump to a run of /p. It is cleared, while the
  // project stays where the user was.
  EXPECT_EQ(alone.selected, std::nullopt);
  EXPECT_EQ(alone.current_project, "/q");
}

TEST(Archive, BatchMessages) {
  FakeWindow w = window();
  PaneState s;
  // Three replies are true and two false; the message counts them apart, and a single success is
  // enough to offer the undo.
  const std::vector<ArchiveReply> some{
      {"a", true}, {"b", true}, {"c", true}, {"x", false}, {"y", false}};
  const auto m = s.finish_batch_archive(w, some);
  EXPECT_EQ(m.text, "已归档 3 个会话；2 个没有归档，保持原样");
  EXPECT_TRUE(m.offer_undo);
  const auto none = s.finish_batch_archive(w, {{"a", false}});
  EXPECT_EQ(none.text, "归档没有完成，请核对上次操作回执和当前记录。");
  EXPECT_FALSE(none.offer_undo);
  const auto all = s.finish_batch_archive(w, {{"a", true}});
  EXPECT_EQ(all.text, "已归档 1 个会话");
}

}  // namespace
}  // namespace tarv::app::panes

namespace tarv::app::panes {
namespace {

using namespace testing;

TEST(PaneDrag, HintFollowsThePointerAndRepaintsOnlyOnChange) {
  PaneState s;
  const Rect card{0, 0, 400, 400};
  // The result says whether a repaint is needed. At x 350 of 400 the pointer is near the right
  // edge, and 200, 200 further down is the centre.
  EXPECT_TRUE(s.drag_over_pane("b", "a", card, 350, 200));
  EXPECT_EQ(s.drop_hint, (DropHint{"a", Zone::Right}));
  // Same zone of the same pane: no repaint.
  EXPECT_FALSE(s.drag_over_pane("b", "a", card, 360, 210));
  EXPECT_TRUE(s.drag_over_pane("b", "a", card, 200, 200));
  EXPECT_EQ(s.drop_hint, (DropHint{"a", Zone::Center}));
  // Outside the card: nothing changes.
  EXPECT_FALSE(s.drag_over_pane("b", "a", card, 500, 200));
  // A pane dragged over itself shows no hint.
  EXPECT_TRUE(s.drag_over_pane("a", "a", card, 10, 200));
  EXPECT_EQ(s.drop_hint, std::nullopt);
}

TEST(PaneDrag, ADragThatEndsElsewhereClearsTheHintAndTheMark) {
  PaneState s;
  EXPECT_FALSE(s.drag_finished());
  s.drag_over_pane("b", "a", {0, 0, 400, 400}, 10, 200);
  // The first call sets the mark and asks for a repaint; the second finds it set and returns
  // false.
  EXPECT_TRUE(s.drag_over_empty_wall());
  EXPECT_FALSE(s.drag_over_empty_wall());
  // This returns true because something was cleared, whereas the call at the top had nothing to
  // clear.
  EXPECT_TRUE(s.drag_finished());
  EXPECT_EQ(s.drop_hint, std::nullopt);
  EXPECT_FALSE(s.empty_wall_mark);
}

TEST(PaneDrag, DropOnTheEmptyWallAddsTheRun) {
  FakeWindow w = window();
  PaneState s;
  s.boards.wall_open = true;
  // The mark is set first so that the check below shows the drop taking it away.
  s.drag_over_empty_wall();
  s.drop_on_empty_wall(w, "x");
  EXPECT_FALSE(s.empty_wall_mark);
  EXPECT_EQ(s.boards.wall, std::optional(Layout::single("x")));
  EXPECT_EQ(w.selected, "x");
  // There is no pane to aim at, so the log names "empty-wall" as the target and Center as the
  // zone.
  EXPECT_EQ(
      w.perf,
      (Ids{
          R"(drop_pane {"launch":"x","target":"empty-wall","zone":"Center","outcome":"placed"})"}));
}

}  // namespace
}  // namespace tarv::app::panes
