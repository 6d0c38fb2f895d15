/*
 * Covers the sizing rules around the panes: how the sidebar is arranged for a window width, how
 * far each panel can be dragged, and which right panel is remembered where. The rules are free
 * functions over plain context and size structs, so no window is needed. A drag goes from
 * start_pane_drag through drag_pane_size to finish_pane_drag, which stores the result and returns
 * the effects the caller has to carry out, namely saving the view or writing settings.
 */
#include "panes/side_panels.hpp"

#include <gtest/gtest.h>

#include "tarv/json/json.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;
using Kind = SidebarArrangement::Kind;

// Two groups are the least that give the sidebar something to divide; with one it stays Single
// whatever the mode.
PanelContext two_groups(float width, SidebarLayoutMode mode) {
  PanelContext c;
  c.window_width = width;
  c.project_groups = 2;
  c.mode = mode;
  return c;
}

TEST(SidePanels, Arrangement) {
  const PanelSizes sizes;
  struct Case {
    const char* name;
    PanelContext ctx;
    SidebarArrangement want;
  };
  // 1400 px and SideBySide would be enough for two columns, so the single group alone decides this
  // case.
  PanelContext one_group = two_groups(1400, SidebarLayoutMode::SideBySide);
  one_group.project_groups = 1;
  // 1300 px is well above the 1005 that Auto needs by itself, so the result changes only through
  // the right panel's 380.
  PanelContext with_files = two_groups(1300, SidebarLayoutMode::Auto);
  with_files.right_panel_current = true;
  const Case cases[] = {
      // C = 0 + 160 + 1 + 228 + 52 + 24 = 465: Auto needs 1005, SideBySide 945.
      {"auto at 1000 stacks", two_groups(1000, SidebarLayoutMode::Auto), {Kind::Stacked, 256, 0}},
      {"side by side at 1000",
       two_groups(1000, SidebarLayoutMode::SideBySide),
       {Kind::SideBySide, 160, 228}},
      {"auto at 1005", two_groups(1005, SidebarLayoutMode::Auto), {Kind::SideBySide, 160, 228}},
      {"narrow window", two_groups(700, SidebarLayoutMode::SideBySide), {Kind::Stacked, 256, 0}},
      {"stacked chosen", two_groups(1600, SidebarLayoutMode::Stacked), {Kind::Stacked, 256, 0}},
      {"one group", one_group, {Kind::Single, 256, 0}},
      // Auto with a right panel of 380 needs 465 + 380 + 540 = 1385.
      {"right panel pushes to stacked", with_files, {Kind::Stacked, 256, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arrange_sidebar(c.ctx, sizes, std::nullopt), c.want);
  }
  // A narrow window clamps the stacked sidebar to 240-300.
  PanelSizes wide;
  wide.sidebar_width = 400;
  EXPECT_EQ(arrange_sidebar(two_groups(700, SidebarLayoutMode::Auto), wide, std::nullopt),
            (SidebarArrangement{Kind::Stacked, 300, 0}));
}

TEST(SidePanels, FilesMax) {
  PanelContext c;
  c.window_width = 1200;
  c.project_groups = 1;
  // The window gives up 76 px, the 256 px sidebar and 480 px for the middle: 1200 - 76 - 256 - 480
  // = 388.
  EXPECT_FLOAT_EQ(files_max(c, PanelSizes{}, std::nullopt), 388);
  c.window_width = 700;  // no sidebar counts: 700 - 76 - 480, at least 320
  EXPECT_FLOAT_EQ(files_max(c, PanelSizes{}, std::nullopt), 320);
  c.window_width = 3000;
  // The same sum gives 2188 here, so the upper limit of 800 applies.
  EXPECT_FLOAT_EQ(files_max(c, PanelSizes{}, std::nullopt), 800);
}

TEST(SidePanels, Notices) {
  // The chosen mode and the arrangement on screen differ, so the notice has to explain why nothing
  // seems to have happened.
  EXPECT_EQ(sidebar_mode_notice(SidebarLayoutMode::SideBySide, {Kind::Stacked, 256, 0}, true),
            "已设为左右双栏；当前窗口偏窄，先保持上下双区（拉宽窗口或收起右侧栏即展开）");
  EXPECT_EQ(sidebar_mode_notice(SidebarLayoutMode::SideBySide, {Kind::SideBySide, 160, 228}, true),
            "");
  EXPECT_EQ(sidebar_mode_notice(SidebarLayoutMode::Auto, {Kind::Stacked, 256, 0}, true),
            "侧栏布局已恢复自动（随窗口宽度与右侧栏自适应）");
  EXPECT_EQ(sidebar_mode_notice(SidebarLayoutMode::Stacked, {Kind::Stacked, 256, 0}, true), "");
  // In this view the choice has no visible effect, so the notice says where it will apply.
  EXPECT_EQ(sidebar_mode_notice(SidebarLayoutMode::Stacked, {Kind::Single, 256, 0}, false),
            "侧栏布局已设为「上下双区」（多项目视图下生效）");
  // The toggle goes by what is on screen, not by the stored mode: Auto showing two columns turns
  // into Stacked, and Auto showing a stack into SideBySide.
  EXPECT_EQ(toggled_mode(Kind::SideBySide, SidebarLayoutMode::Auto), SidebarLayoutMode::Stacked);
  EXPECT_EQ(toggled_mode(Kind::Stacked, SidebarLayoutMode::Auto), SidebarLayoutMode::SideBySide);
  // Single shows neither arrangement, so here the stored mode decides: Stacked is flipped, and
  // Auto becomes Stacked.
  EXPECT_EQ(toggled_mode(Kind::Single, SidebarLayoutMode::Stacked), SidebarLayoutMode::SideBySide);
  EXPECT_EQ(toggled_mode(Kind::Single, SidebarLayoutMode::Auto), SidebarLayoutMode::Stacked);
}

TEST(SidePanels, DraggingSizes) {
  PaneDrag sidebar{256, PaneDragTarget::Sidebar, false};
  drag_pane_size(sidebar, 1000, 0, 1200, 800, 160, 388);
  // The pointer at x 1000 asks for far more than the sidebar's limit, so the width stops at 420.
  EXPECT_FLOAT_EQ(sidebar.width, 420);
  PaneDrag thread{228, PaneDragTarget::ThreadColumn, false};
  // The thread column starts after 52, the 160 px projects column and a 1 px line, so this pointer
  // position means a width of 250.
  drag_pane_size(thread, 52 + 160 + 1 + 250, 0, 1200, 800, 160, 388);
  EXPECT_FLOAT_EQ(thread.width, 250);
  PaneDrag height{240, PaneDragTarget::ProjectsHeight, false};
  drag_pane_size(height, 0, 900, 1200, 800, 160, 388);
  // The width field carries a height for this target. y 900 is below the 800 px window, so the
  // result is the largest allowed, 562.
  EXPECT_FLOAT_EQ(height.width, 800 - 82 - 156);

  // The right panel collapses under 80 px and reopens beyond 104 px.
  PaneDrag right{380, PaneDragTarget::RightPanel, false};
  // The panel ends 12 px from the window's edge, so this pointer leaves 48 px, under the limit of
  // 80. The width keeps its 380 while collapsed.
  drag_pane_size(right, 1200 - 60, 0, 1200, 800, 160, 388);
  EXPECT_TRUE(right.collapsed);
  EXPECT_FLOAT_EQ(right.width, 380);
  // 100 px lies between the two limits, so the panel stays as it was. With one limit for both
  // directions it would flicker when the pointer rests near it.
  drag_pane_size(right, 1200 - 12 - 100, 0, 1200, 800, 160, 388);
  EXPECT_TRUE(right.collapsed);
  drag_pane_size(right, 1200 - 12 - 200, 0, 1200, 800, 160, 388);
  EXPECT_FALSE(right.collapsed);
  // 200 px is enough to reopen the panel but less than its minimum, so it opens at 320.
  EXPECT_FLOAT_EQ(right.width, 320);
  drag_pane_size(right, 0, 0, 1200, 800, 160, 388);
  EXPECT_FLOAT_EQ(right.width, 388);
  EXPECT_FLOAT_EQ(default_size(PaneDragTarget::ThreadColumn), 228);
}

TEST(SidePanels, SlotsAndPruning) {
  const SessionList list{{"a", "/p", false, "s1"}, {"b", "/p", false, "s2"}};
  Boards b;
  const SessionFacts* a = find_session(list, "a");
  // The key is built from the session id s1, not from the launch id a.
  EXPECT_EQ(right_panel_slot(b, "a", a, "/p"), "session:s1");
  // The selected session is in /p while the project asked for is /q, so neither key would fit and
  // there is no slot.
  EXPECT_EQ(right_panel_slot(b, "a", a, "/q"), std::nullopt);
  EXPECT_EQ(right_panel_slot(b, std::nullopt, nullptr, "/p"), "workspace:/p");
  EXPECT_EQ(right_panel_slot(b, std::nullopt, nullptr, std::nullopt), std::nullopt);
  b.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  // a is on the board of /p, so the board's shared slot comes before the slot of a's session.
  EXPECT_EQ(right_panel_slot(b, "a", a, "/p"), "split:/p");
  b.wall_open = true;
  // An open wall without panes has no slot at all; falling back to the split would change the
  // panel of a board that is not shown.
  EXPECT_EQ(right_panel_slot(b, "a", a, "/p"), std::nullopt);
  b.wall = Layout::single("a");
  EXPECT_EQ(right_panel_slot(b, "a", a, "/p"), "wall");

  RightPanels panels;
  // For each kind of key there is one whose owner still exists and, except for the wall, one whose
  // owner does not. The key "other" matches no known kind and is dropped as well.
  for (const char* key : {"wall", "split:/p", "split:/gone", "session:s1", "session:s9",
                          "workspace:/p", "workspace:/gone", "other"})
    panels.set(key, RightPanel::Files);
  const auto session_kept = [](std::string_view id) { return id == "s1"; };
  const auto workspace_kept = [](std::string_view folder) { return folder == "/p"; };
  EXPECT_TRUE(prune_right_panels(panels, b, session_kept, workspace_kept));
  EXPECT_EQ(json::to_text(panels),
            R"({"wall":"files","split:/p":"files","session:s1":"files","workspace:/p":"files"})");
  // A second pass finds nothing to remove and returns false, so a caller can save only after a
  // real change.
  EXPECT_FALSE(prune_right_panels(panels, b, session_kept, workspace_kept));
}

TEST(SidePanels, RememberingAndClosingRightPanels) {
  PanelState s;
  s.wide_terminal = true;
  EXPECT_TRUE(set_right_panel(s, "wall", RightPanel::Changes).save_view);
  // Showing a right panel ends the wide terminal.
  EXPECT_FALSE(s.wide_terminal);
  // The same panel twice saves once.
  EXPECT_FALSE(set_right_panel(s, "wall", RightPanel::Changes).save_view);
  EXPECT_TRUE(set_right_panel(s, "split:/p", RightPanel::Files).save_view);
  EXPECT_EQ(json::to_text(s.right_panels), R"({"wall":"changes","split:/p":"files"})");
  // No slot: only the flags change.
  s.files_widened = true;
  EXPECT_FALSE(set_right_panel(s, std::nullopt, std::nullopt).save_view);
  EXPECT_FALSE(s.files_widened);

  // A right panel released collapsed is closed for the slot.
  s.drag = PaneDrag{380, PaneDragTarget::RightPanel, true};
  EXPECT_TRUE(finish_pane_drag(s, "wall").save_view);
  EXPECT_EQ(json::to_text(s.right_panels), R"({"split:/p":"files"})");
  s.drag = PaneDrag{420, PaneDragTarget::RightPanel, false};
  // The width is returned as a setting to write, without a view save; the projects column below is
  // the opposite and goes with the view.
  EXPECT_EQ(finish_pane_drag(s, "split:/p"), (PanelEffects{false, {{"files_width", 420.0f}}}));
  s.drag = PaneDrag{200, PaneDragTarget::ProjectsColumn, false};
  EXPECT_EQ(finish_pane_drag(s, "split:/p"), (PanelEffects{true, {}}));
  EXPECT_FLOAT_EQ(s.sizes.projects_width, 200);
  // The previous call already used up the drag, so a second release has no effect.
  EXPECT_EQ(finish_pane_drag(s, "split:/p"), PanelEffects{});

  s.drag = PaneDrag{300, PaneDragTarget::Sidebar, false};
  EXPECT_EQ(reset_pane(s, PaneDragTarget::Sidebar),
            (PanelEffects{false, {{"sidebar_width", 256.0f}}}));
  // The reset also drops the drag going on; otherwise its release would store 300 over the default
  // just set.
  EXPECT_FALSE(s.drag);
  EXPECT_EQ(reset_pane(s, PaneDragTarget::ProjectsColumn), (PanelEffects{true, {}}));
  EXPECT_FLOAT_EQ(s.sizes.projects_width, 160);
}

TEST(SidePanels, APressStartsFromTheStoredSizeInItsRangeOrFromTheDragGoingOn) {
  using T = PaneDragTarget;
  struct Case {
    std::optional<PaneDrag> now;
    T target;
    float stored;
    float start;
  };
  const Case cases[] = {
      {std::nullopt, T::RightPanel, 380, 380},
      {std::nullopt, T::RightPanel, 9999, 800},
      {std::nullopt, T::RightPanel, 100, 320},
      {std::nullopt, T::Sidebar, 500, 420},
      {std::nullopt, T::ProjectsColumn, 100, 128},
      {std::nullopt, T::ThreadColumn, 400, 360},
      {std::nullopt, T::ProjectsHeight, 50, 116},
      {std::nullopt, T::ProjectsHeight, 5000, 5000},
      // Its own drag still going on: from where it stands, or from nothing
      // when it was dragged shut.
      {PaneDrag{450, T::RightPanel, false}, T::RightPanel, 380, 450},
      {PaneDrag{450, T::RightPanel, true}, T::RightPanel, 380, 0},
      // Another size's drag does not count.
      {PaneDrag{300, T::Sidebar, false}, T::RightPanel, 380, 380},
  };
  for (const auto& c : cases) {
    // A stored size is first brought into its range, so 9999 starts at 800 and 100 at 320. The
    // projects height has just a lower limit here, as 5000 stays; drag_pane_size, which is given
    // the window height, applies the upper one.
    const auto drag = start_pane_drag(c.now, c.target, c.stored);
    EXPECT_FLOAT_EQ(drag.width, c.start) << int(c.target) << " " << c.stored;
    EXPECT_EQ(drag.target, c.target);
    // A new press starts uncollapsed even when the drag going on was collapsed; that case shows in
    // the start width of 0 instead.
    EXPECT_FALSE(drag.collapsed);
  }
}

}  // namespace
}  // namespace tarv::app::panes
