/*
 * Checks the folder and run choices of the selection functions, and
 * operations::folder_after_leaving, which SelectionFlow uses to move off a folder. The tests build
 * small lists of sessions, projects and worktrees, then compare the chosen launch id or folder.
 * List order matters in many cases: the expected run is often placed after one that a weaker rule
 * would take. Expected launch ids are the session id with l- in front, as the session helper makes
 * them.
 */
#include "navigation/selection.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "operations/leave_folder.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app::selection {
namespace {

using app::testing::session;

// A session that is not running is given the Exited phase; the rules under test only ask whether
// the phase is Running.
protocol::Session at(std::string id, std::string cwd, bool running, bool archived = false) {
  auto s = session(std::move(id), std::move(cwd));
  s.phase = running ? domain::LaunchPhase::Running : domain::LaunchPhase::Exited;
  s.details.archived = archived;
  return s;
}

// The id is what a worktree's workspace_id refers to, and the path is what folders are compared
// with.
protocol::Workspace project(std::string id, std::string path) {
  protocol::Workspace w;
  w.id = std::move(id);
  w.path = std::move(path);
  return w;
}

TEST(Selection, ProjectFolderOfAWorktree) {
  const std::vector<protocol::Workspace> projects{project("p", "/p")};
  std::vector<protocol::Worktree> worktrees(1);
  worktrees[0].path = "/wt/feature";
  worktrees[0].workspace_id = "p";
  // Places holds spans, so the two vectors have to be locals that outlive it.
  const Places places{projects, worktrees};
  EXPECT_EQ(project_folder(places, "/wt/feature"), "/p");
  EXPECT_EQ(project_folder(places, "/p"), "/p");
  // A folder that is neither a project nor a worktree comes back unchanged.
  EXPECT_EQ(project_folder(places, "/other"), "/other");
}

// A session starts without asking for a project in a project's folder and
// in a worktree's; anywhere else the window asks first.
TEST(Selection, KnownPlacesAreProjectsAndTheirWorktrees) {
  const std::vector<protocol::Workspace> projects{project("p", "/p")};
  std::vector<protocol::Worktree> worktrees(1);
  worktrees[0].path = "/p-wt/fix";
  worktrees[0].workspace_id = "p";
  const Places places{projects, worktrees};
  struct Case {
    std::string folder;
    bool known;
  };
  // Only exact paths are known: /p-wt is merely the parent of a worktree, and /p/sub lies inside a
  // project, yet neither counts.
  for (const auto& c : std::vector<Case>{{"/p", true},
                                         {"/p-wt/fix", true},
                                         {"/p-wt", false},
                                         {"/p/sub", false},
                                         {"/elsewhere", false},
                                         {"", false}})
    EXPECT_EQ(known_place(places, c.folder), c.known) << c.folder;
  // With nothing registered, even a folder known a moment ago is unknown.
  EXPECT_FALSE(known_place(Places{}, "/p"));
}

// A window started for a session (--cwd, --command) may start one in any
// folder; otherwise only in a known place.
TEST(Selection, AnyFolderWhenTheWindowWasStartedForASession) {
  const std::vector<protocol::Workspace> projects{project("p", "/p")};
  const Places places{projects, {}};
  struct Case {
    bool any_folder;
    std::string folder;
    bool may;
  };
  // /elsewhere appears with the flag both off and on, so the flag alone changes the answer.
  for (const auto& c : std::vector<Case>{{false, "/p", true},
                                         {false, "/elsewhere", false},
                                         {true, "/elsewhere", true},
                                         {true, "/p", true}})
    EXPECT_EQ(may_start_in(c.any_folder, places, c.folder), c.may) << c.folder << c.any_folder;
}

// Returning to a project: the first rule that finds a session decides.
TEST(Selection, WorkspaceTargetRules) {
  const std::vector<protocol::Workspace> projects{project("p", "/p")};
  std::vector<protocol::Worktree> worktrees(1);
  worktrees[0].path = "/wt";
  worktrees[0].workspace_id = "p";
  const Places places{projects, worktrees};
  struct Case {
    std::string name;
    std::vector<protocol::Session> sessions;
    // last holds a session id and focus a launch id, which is why the rows write old for one and
    // l-run for the other.
    std::optional<std::string> last, focus;
    std::optional<std::string> target;
  };
  // In the first row old wins by session id, though run is running, earlier in the list and
  // focused. In the second, old is archived and never becomes a candidate, so the focus decides.
  // In the fourth, wt is running and listed first, but the folder's own ended session ranks above
  // a worktree's. In the last, x matches both last and focus, but its folder /x belongs to another
  // place, so nothing is chosen.
  const std::vector<Case> cases = {
      {"last selected, even ended",
       {at("run", "/p", true), at("old", "/p", false)},
       "old",
       "l-run",
       "l-old"},
      {"last selected archived: the board's focus",
       {at("run", "/p", true), at("old", "/p", false, true), at("focus", "/p", false)},
       "old",
       "l-focus",
       "l-focus"},
      {"a running one of the folder itself",
       {at("ended", "/p", false), at("wt", "/wt", true), at("run", "/p", true)},
       std::nullopt,
       std::nullopt,
       "l-run"},
      {"any of the folder before a worktree's running one",
       {at("wt", "/wt", true), at("ended", "/p", false)},
       std::nullopt,
       std::nullopt,
       "l-ended"},
      {"a worktree's running one",
       {at("a", "/wt", false), at("b", "/wt", true), at("x", "/x", true)},
       std::nullopt,
       std::nullopt,
       "l-b"},
      {"none of its own", {at("x", "/x", true)}, "x", "l-x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(workspace_target(c.sessions, places, "/p", c.last, c.focus), c.target) << c.name;
}

TEST(Selection, LeavingARemovedFolder) {
  const std::vector<protocol::Workspace> one{project("p", "/p")};
  const std::vector<protocol::Workspace> two{project("p", "/p"), project("q", "/q")};
  const auto elsewhere = at("e", "/e", true);
  const auto here = at("h", "/p", true);
  const auto archived = at("a", "/a", true, true);
  // The session in the folder being left comes first, so the search has to pass over it to reach
  // /e.
  const std::vector<protocol::Session> listed{here, elsewhere};
  const std::vector<protocol::Session> only_here{here};
  struct Case {
    std::string name, cwd;
    const protocol::Session* selected;
    std::span<const protocol::Workspace> projects;
    std::span<const protocol::Session> sessions;
    std::optional<std::string> target;
  };
  // Leaving /p from /q changes nothing. From /p, an unarchived selection in another folder wins
  // with /e, even though project /q is there. An archived selection, or one in /p itself, gives
  // way to /q, and with no other project the session in /e decides. When nothing is left the
  // result is empty, and SelectionFlow::leave_folder then keeps the current folder.
  const Case cases[] = {
      {"not there", "/q", &elsewhere, two, listed, std::nullopt},
      {"the selected session's folder", "/p", &elsewhere, two, listed, "/e"},
      {"an archived selection does not count", "/p", &archived, two, listed, "/q"},
      {"another project", "/p", &here, two, listed, "/q"},
      {"a session elsewhere", "/p", nullptr, one, listed, "/e"},
      {"nowhere else", "/p", &here, one, only_here, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(operations::folder_after_leaving("/p", c.cwd, c.selected, c.projects, c.sessions),
              c.target)
        << c.name;
}

TEST(Selection, RestorePrefersTheRunningSessionOfTheFolder) {
  auto stopped = session("s", "/p");
  stopped.phase = domain::LaunchPhase::Stopped;
  auto archived = session("a", "/p");
  archived.details.archived = true;
  auto other = session("o", "/q");
  auto live = session("l", "/p");
  // The archived and stopped sessions come before the live one, so taking the first match of the
  // folder would fail.
  std::vector<protocol::Session> sessions{archived, stopped, other, live};
  EXPECT_EQ(restore_target(sessions, "/p"), "l-l");
  // Removes the live session, which leaves the stopped one as the fallback; the archived one ahead
  // of it is still passed over.
  sessions.pop_back();
  EXPECT_EQ(restore_target(sessions, "/p"), "l-s");
  EXPECT_EQ(restore_target(sessions, "/none"), std::nullopt);
}

}  // namespace
}  // namespace tarv::app::selection
