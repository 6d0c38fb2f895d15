// The sidebar column's own state as the saved view keeps it: what a start
// reads back is what the last save wrote, a save leaves the view's other
// fields as they were, and each step the window asks of the column changes
// its own mark and no other.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "sidebar/column_impl.hpp"

namespace tarv::app::sidebar {
namespace {

// No window is shown (the column reads as in a wide one); the wide
// terminal mode is the window's flag.
struct NoWindow {
  bool wide = false;
};

TEST(ColumnState, FoldedProjectsAndTheHiddenColumnGoRoundTheViewState) {
  struct Case {
    std::vector<std::string> collapsed;
    bool hidden;
  };
  const Case cases[] = {
      {{}, false},
      {{"/a"}, true},
      {{"/a", "/b/c"}, false},
  };
  const Column<NoWindow>::Host host{};
  for (const auto& c : cases) {
    options::ViewState saved;
    saved.collapsed = c.collapsed;
    saved.sidebar_hidden = c.hidden;
    Column<NoWindow> column(host);
    column.restore(saved);
    EXPECT_EQ(std::vector(column.state.collapsed.begin(), column.state.collapsed.end()),
              c.collapsed);
    EXPECT_EQ(column.state.hidden, c.hidden);

    // The user unfolds one and shows the column again.
    column.state.collapsed.erase("/a");
    column.state.collapsed.insert("/z");
    column.state.hidden = !c.hidden;
    options::ViewState next;
    next.launch_id = "l-1";
    column.save(next);
    EXPECT_EQ(std::vector(column.state.collapsed.begin(), column.state.collapsed.end()),
              next.collapsed);
    EXPECT_EQ(next.sidebar_hidden, !c.hidden);
    EXPECT_EQ(next.launch_id, "l-1");
  }
}

TEST(ColumnState, EachStepTheWindowAsksChangesItsOwnMarkOnly) {
  using Step = std::function<void(Column<NoWindow>&)>;
  struct Case {
    const char* name;
    Step step;
    std::set<std::string> collapsed;
    std::set<std::string> expanded;
    std::optional<std::string> browsing;
    bool narrow;
    float width;
  };
  const std::set<std::string> collapsed{"/a", "/b"};
  const std::set<std::string> expanded{"/c"};
  const Case cases[] = {
      {"unfold a folded group",
       [](auto& c) { c.unfold_group("/a"); },
       {"/b"},
       expanded,
       "/b",
       true,
       256},
      {"unfold an open group", [](auto& c) { c.unfold_group("/c"); }, collapsed, expanded, "/b",
       true, 256},
      {"show a group's every row",
       [](auto& c) { c.show_all_rows("/a"); },
       collapsed,
       {"/a", "/c"},
       "/b",
       true,
       256},
      {"stop browsing", [](auto& c) { c.stop_browsing(); }, collapsed, expanded, std::nullopt, true,
       256},
      {"close the overlay", [](auto& c) { EXPECT_TRUE(c.close_overlay()); }, collapsed, expanded,
       "/b", false, 256},
      {"take the width", [](auto& c) { c.take_width(312); }, collapsed, expanded, "/b", true, 312},
      {"open a folded project",
       [](auto& c) { c.open_project("/a"); },
       {"/b"},
       expanded,
       "/a",
       true,
       256},
      {"open the browsed project",
       [](auto& c) { c.open_project("/b"); },
       {"/a"},
       expanded,
       "/b",
       true,
       256},
      {"open an unfolded project", [](auto& c) { c.open_project("/c"); }, collapsed, expanded, "/c",
       true, 256},
  };
  const Column<NoWindow>::Host host{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Column<NoWindow> column(host);
    column.state.collapsed = collapsed;
    column.state.expanded_groups = expanded;
    column.state.browsing_project = "/b";
    column.narrow = true;
    c.step(column);
    EXPECT_EQ(column.state.collapsed, c.collapsed);
    EXPECT_EQ(column.state.expanded_groups, c.expanded);
    EXPECT_EQ(column.state.browsing_project, c.browsing);
    EXPECT_EQ(column.narrow, c.narrow);
    EXPECT_EQ(column.shown_width(), c.width);
  }
}

TEST(ColumnState, ShowingTheSidebarSaysWhetherTheUserHadHiddenIt) {
  Column<NoWindow>::Host host{};
  host.shown_window = [](const NoWindow&) -> ui::Window* { return nullptr; };
  host.terminal_wide = [](const NoWindow& w) { return w.wide; };
  struct Case {
    bool hidden, wide;
  };
  for (const auto& c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "hidden " << c.hidden << " wide " << c.wide);
    NoWindow w{c.wide};
    Column<NoWindow> column(host);
    column.state.hidden = c.hidden;
    // The wide terminal mode takes the column's room, whatever the flag.
    EXPECT_EQ(column.shown(w), !c.hidden && !c.wide);
    // Only a flag that changed is written to the view file again.
    EXPECT_EQ(column.show(w), c.hidden);
    EXPECT_EQ(column.shown(w), !c.wide);
    EXPECT_FALSE(column.show(w));
    options::ViewState saved;
    column.save(saved);
    EXPECT_FALSE(saved.sidebar_hidden);
  }
}

TEST(ColumnState, AClosedOverlayStaysClosed) {
  const Column<NoWindow>::Host host{};
  Column<NoWindow> column(host);
  EXPECT_FALSE(column.close_overlay());
  column.narrow = true;
  EXPECT_TRUE(column.close_overlay());
  EXPECT_FALSE(column.close_overlay());
  EXPECT_FALSE(column.narrow);
}

// Revealing the selection (or, with none, the current folder's project)
// brings its project back into the session column: a project browsed
// meanwhile is left as browsing away from it would leave it, its own and
// its worktrees' show-all and folded marks dropped.
TEST(ColumnState, RevealingTheSelectionLeavesABrowsedProjectsMarks) {
  std::vector<protocol::Session> sessions;
  for (const auto& [id, cwd] : {std::pair{"p1", "/p"}, {"q1", "/q"}, {"w1", "/wt"}}) {
    protocol::Session s;
    s.session_id = id;
    s.launch_id = std::string("l-") + id;
    s.cwd = cwd;
    s.phase = domain::LaunchPhase::Running;
    sessions.push_back(s);
  }
  std::vector<protocol::Workspace> workspaces;
  for (const char* path : {"/p", "/q"}) {
    protocol::Workspace w;
    w.id = w.path = path;
    w.position = static_cast<std::int64_t>(workspaces.size());
    workspaces.push_back(w);
  }
  protocol::Worktree worktree;
  worktree.path = "/wt";
  worktree.workspace_id = "/q";
  const std::vector<protocol::Worktree> worktrees{worktree};
  struct Case {
    const char* name;
    std::optional<std::string> selected;
    std::optional<std::string> browsing;
    std::set<std::string> marks_left;
  };
  const std::set<std::string> every{"/p", "/q", "/wt"};
  const Case cases[] = {
      {"a run of another project", "l-p1", "/q", {"/p"}},
      {"a run of the browsed project", "l-q1", "/q", every},
      {"nothing browsed", "l-p1", std::nullopt, every},
      {"no run: the folder's project", std::nullopt, "/q", {"/p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Column<NoWindow>::Host host{};
    host.inputs = [&](const NoWindow&) {
      Inputs in;
      in.sessions = sessions;
      in.workspaces = workspaces;
      in.worktrees = worktrees;
      in.cwd = "/p";
      in.synced = true;
      in.selected_launch = c.selected;
      return in;
    };
    Column<NoWindow> column(host);
    column.state.browsing_project = c.browsing;
    column.state.expanded_groups = every;
    column.state.unfolded_groups = every;
    NoWindow w;
    if (c.selected)
      column.show_selected_row(w);
    else
      column.show_project_row(w, "/p");
    EXPECT_EQ(column.state.expanded_groups, c.marks_left);
    EXPECT_EQ(column.state.unfolded_groups, c.marks_left);
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
