/*
 * Checks which project the sidebar has in view, how many sessions it counts for a project and
 * which tone it gives it. In all three a worktree's sessions belong to the project that owns the
 * worktree. The tests put sessions into a shared World, take Inputs from it and pass these to the
 * functions under test.
 */
#include "sidebar/project_view.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

using app::testing::finished;
using app::testing::session;
using app::testing::working;

// Projects /p and /q; /wt is a worktree of /p.
struct World {
  std::vector<protocol::Session> sessions;
  std::vector<protocol::Workspace> workspaces;
  std::vector<protocol::Worktree> worktrees;
  World() {
    for (const char* path : {"/p", "/q"}) {
      protocol::Workspace w;
      // The id equals the path, so the worktree's workspace_id "/p" below names this workspace.
      w.id = w.path = path;
      workspaces.push_back(w);
    }
    protocol::Worktree wt;
    wt.path = "/wt";
    wt.workspace_id = "/p";
    worktrees.push_back(wt);
  }
  // Builds new Inputs on each call, so a test sets the sessions before it calls this.
  Inputs inputs() const {
    Inputs in;
    in.sessions = sessions;
    in.workspaces = workspaces;
    in.worktrees = worktrees;
    in.cwd = "/p";
    in.synced = true;
    return in;
  }
};

TEST(SidebarProjectInView, BrowsedThenSelectedThenFirst) {
  World world;
  world.sessions = {session("a", "/q"), session("w", "/wt")};
  struct Case {
    const char* name;
    // The selection is a launch id, which for these helper sessions is "l-" before the session id;
    // browsing names a project's path.
    std::optional<std::string> selected, browsing;
    std::string cwd;
    // The two results part when a project is browsed: in_view follows the browsing, holds stays
    // with the selected session. With "l-a" selected and "/p" browsed they are "/p" and "/q".
    std::optional<std::string> in_view, holds;
  } cases[] = {
      {"the current folder's project", {}, {}, "/p", "/p", "/p"},
      {"the selected session's project", "l-a", {}, "/p", "/q", "/q"},
      {"a worktree session counts as its project", "l-w", {}, "/q", "/p", "/p"},
      {"a browsed project wins over the selection", "l-a", "/p", "/p", "/p", "/q"},
      {"a browsed folder no longer listed", {}, "/gone", "/q", "/q", "/q"},
      {"the current folder is listed as its own group",
       {},
       {},
       "/elsewhere",
       "/elsewhere",
       "/elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = world.inputs();
    in.selected_launch = c.selected;
    in.cwd = c.cwd;
    State st;
    st.browsing_project = c.browsing;
    const auto all = groups(in);
    EXPECT_EQ(project_in_view(in, st, all), c.in_view);
    EXPECT_EQ(terminal_project_root(in, all), c.holds);
  }
  // Nothing at all: no group, nothing in view.
  Inputs empty;
  // The current folder alone makes no group here, unlike the "/elsewhere" case above, whose inputs
  // are synced.
  empty.cwd = "/p";
  EXPECT_EQ(project_in_view(empty, {}, groups(empty)), std::nullopt);
}

// The larger count is taken per folder and then summed. Locally /p has 3 and /wt has 2; a service
// count of 5 for /p gives 5 + 2 = 7, and a count of 1 leaves 3 + 2 = 5. Comparing the totals
// instead would give 5 in both cases.
TEST(SidebarProjectCount, AddsWorktreesAndTakesTheLargerCount) {
  World world;
  world.sessions = {session("1", "/p"), session("2", "/p"), session("3", "/p"), session("4", "/wt"),
                    session("5", "/wt")};
  auto archived = session("6", "/p");
  // Archived sessions are not counted; otherwise the local total would be 6.
  archived.details.archived = true;
  world.sessions.push_back(archived);
  struct Case {
    const char* name;
    std::optional<std::uint64_t> service_p;
    std::uint64_t count;
  } cases[] = {
      {"local counts only", {}, 5},
      {"the service counts more", 5, 7},
      {"the service counts fewer", 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    protocol::FolderSessionCounts counts;
    if (c.service_p) counts.set("/p", *c.service_p);
    EXPECT_EQ(project_session_count(world.inputs(), counts, "/p"), c.count);
  }
  EXPECT_EQ(project_session_count(world.inputs(), {}, "/q"), 0u);
}

TEST(SidebarProjectTone, TheMostUrgentAmongTheProjectAndItsWorktrees) {
  struct Case {
    const char* name;
    std::vector<protocol::Session> sessions;
    std::optional<protocol::Tone> tone;
  } cases[] = {
      {"no sessions", {}, std::nullopt},
      {"idle only", {session("a", "/p")}, std::nullopt},
      {"working", {session("a", "/p"), working("b", "/p")}, protocol::Tone::Working},
      {"a worktree's finished turn beats working",
       {working("b", "/p"), finished("c", "/wt", true)},
       protocol::Tone::Done},
      {"another project's sessions do not count", {working("b", "/q")}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.sessions = c.sessions;
    EXPECT_EQ(project_tone(world.inputs(), {}, "/p", 1000), c.tone);
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
