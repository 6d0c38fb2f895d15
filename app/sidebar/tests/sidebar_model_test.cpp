/*
 * Checks the sidebar's model without drawing: which project groups exist, how their rows are
 * ordered and capped, and how folders are named. Most tests build sessions, projects and
 * worktrees, wrap them in Inputs and compare the ids or names that come out. Grouping is checked
 * both by scanning the sessions and through a folder index, which must agree. The order test also
 * passes State from call to call, since a held order lives there.
 */
#include "sidebar/sidebar_model.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

using app::testing::session;
using app::testing::working;

// Rows holds pointers into the session list; copying the ids out makes order and content
// comparable as text.
std::vector<std::string> ids(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto* s : rows) out.push_back(s->session_id);
  return out;
}

// The spans are stored, not the elements, so the caller's vectors must outlive the result and must
// not grow while it is in use.
Inputs inputs(std::span<const protocol::Session> sessions, std::span<const protocol::Workspace> ws,
              std::span<const protocol::Worktree> wts, std::string cwd) {
  Inputs in;
  in.sessions = sessions;
  in.workspaces = ws;
  in.worktrees = wts;
  in.cwd = std::move(cwd);
  return in;
}

protocol::Workspace project(std::string path, std::int64_t pos, std::string title = "") {
  protocol::Workspace w;
  w.id = w.path = std::move(path);
  w.position = pos;
  w.title = std::move(title);
  return w;
}

// Five sessions give three groups: /p leads because it is in the catalogue, /x appears once for a
// and c, and /cur closes the list. /wt has no group of its own since its worktree belongs to /p,
// and /arch is left out because its only session is archived.
TEST(SidebarGroups, CatalogueThenSessionFoldersThenCurrentFolder) {
  std::vector<protocol::Session> sessions{session("a", "/x"), session("b", "/p"),
                                          session("c", "/x"), session("d", "/wt")};
  auto archived = session("e", "/arch");
  archived.details.archived = true;
  sessions.push_back(archived);
  std::vector<protocol::Workspace> ws{project("/p", 0, "Proj")};
  protocol::Worktree wt;
  wt.path = "/wt";
  wt.workspace_id = "/p";
  std::vector<protocol::Worktree> wts{wt};
  Inputs in = inputs(sessions, ws, wts, "/cur");
  auto g = groups(in);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0], (ProjectGroup{"/p", "Proj"}));
  EXPECT_EQ(g[1], (ProjectGroup{"/x", "x"}));
  EXPECT_EQ(g[2], (ProjectGroup{"/cur", "cur"}));
  // Through the folder index the same groups come out, and each folder's
  // rows are the same.
  const auto index = index_folders(sessions);
  Inputs indexed_in = in;
  // The index points into the sessions vector, which is why it is built only after the last
  // push_back.
  indexed_in.by_folder = &index;
  EXPECT_EQ(groups(indexed_in), g);
  // Also covers a worktree folder, one with only an archived session and one that does not occur,
  // where both ways must still agree.
  for (const auto* folder : {"/x", "/p", "/wt", "/arch", "/none"})
    EXPECT_EQ(ids(group_rows(indexed_in, State{}, folder, 0).shown),
              ids(group_rows(in, State{}, folder, 0).shown))
        << folder;

  // A current folder alone makes no group; it takes launch_workspace to list it when there is
  // nothing else.
  Inputs empty = inputs({}, {}, {}, "/cur");
  EXPECT_TRUE(groups(empty).empty());
  empty.launch_workspace = true;
  EXPECT_EQ(groups(empty).size(), 1u);
}

// The cached index is built again when the list's change count moves, or
// the list lies elsewhere or holds another number of sessions.
TEST(FolderIndexCache, BuiltAgainOnlyForAChangedList) {
  std::vector<protocol::Session> list{session("a", "/x"), session("b", "/y")};
  FolderIndexCache cache;
  EXPECT_EQ(cache.of(list, 1).order.size(), 2u);
  // The folder changes but the count stays at 1, so the cache still answers with two folders.
  // Callers have to move the count for an edit in place to be seen.
  list[1].cwd = "/x";
  EXPECT_EQ(cache.of(list, 1).order.size(), 2u);  // taken as it was
  EXPECT_EQ(cache.of(list, 2).order.size(), 1u);
  // Same count, but three sessions instead of two: the size alone triggers the rebuild, giving /x
  // and /z.
  list.push_back(session("c", "/z"));
  EXPECT_EQ(cache.of(list, 2).order.size(), 2u);
  std::vector<protocol::Session> other{session("d", "/w")};
  const auto& index = cache.of(other, 2);
  ASSERT_EQ(index.order.size(), 1u);
  // The pointer must lead into the new list, not the one indexed before.
  EXPECT_EQ(index.folders.at("/w").front(), &other[0]);
}

// The expected value is taken from groups itself, so the short count cannot drift from what is
// listed. Limits of 1, 2 and 5 try stopping early as well as counting to the end.
TEST(SidebarGroups, CountedUpToALimitAsListed) {
  std::vector<protocol::Session> one_folder{session("a", "/x"), session("b", "/x")};
  std::vector<protocol::Session> two_folders{session("a", "/x"), session("b", "/y")};
  std::vector<protocol::Session> in_worktree{session("a", "/wt")};
  auto archived = session("c", "/arch");
  archived.details.archived = true;
  std::vector<protocol::Session> only_archived{archived};
  std::vector<protocol::Workspace> one_project{project("/p", 0)};
  std::vector<protocol::Workspace> two_projects{project("/p", 0), project("/q", 1)};
  protocol::Worktree wt;
  wt.path = "/wt";
  wt.workspace_id = "/p";
  std::vector<protocol::Worktree> wts{wt};
  struct Case {
    const char* name;
    std::span<const protocol::Session> sessions;
    std::span<const protocol::Workspace> workspaces;
    std::string cwd;
  } cases[] = {
      {"nothing at all", {}, {}, "/cur"},
      {"the current folder is one of the sessions'", one_folder, {}, "/x"},
      {"one folder and the current one", one_folder, {}, "/cur"},
      {"two folders", two_folders, {}, "/x"},
      {"two projects", {}, two_projects, "/p"},
      {"a project and a worktree's session", in_worktree, one_project, "/p"},
      {"only archived sessions", only_archived, {}, "/cur"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in = inputs(c.sessions, c.workspaces, wts, c.cwd);
    const auto listed = groups(in).size();
    for (std::size_t limit : {1u, 2u, 5u})
      EXPECT_EQ(group_count_up_to(in, limit), std::min(listed, limit)) << limit;
  }
}

// With a limit of five, rows 1 to 5 stay, 7 stays because it is working and 8 because it is
// selected. Only 6 is hidden, so seven rows show although the limit is five.
TEST(SidebarCap, KeepsPinnedSelectedWorkingPastTheLimit) {
  std::vector<protocol::Session> s;
  for (int i = 1; i <= 8; ++i) s.push_back(session(std::to_string(i), "/p"));
  s[6] = working("7", "/p");
  Rows rows;
  // Pointers are taken once the vector is complete, as a later push_back could move the sessions.
  for (const auto& x : s) rows.push_back(&x);
  auto capped = cap_group_rows(rows, 5, false, std::string("l-8"), true);
  EXPECT_EQ(ids(capped.rows), (std::vector<std::string>{"1", "2", "3", "4", "5", "7", "8"}));
  EXPECT_EQ(capped.hidden, 1u);
  EXPECT_TRUE(capped.capped);
  // Lifting the cap hides nothing, yet capped stays true: that tells a list which can be folded
  // again from one that fits anyway, like the five rows below.
  auto open = cap_group_rows(rows, 5, true, std::string("l-8"), true);
  EXPECT_EQ(open.rows.size(), 8u);
  EXPECT_EQ(open.hidden, 0u);
  EXPECT_TRUE(open.capped);
  Rows five(rows.begin(), rows.begin() + 5);
  auto exact = cap_group_rows(five, 5, false, std::nullopt, true);
  EXPECT_EQ(exact.hidden, 0u);
  EXPECT_FALSE(exact.capped);
}

TEST(SidebarOrder, HeldOrderKeepsPositionsAndNewRowsGoUnderPinned) {
  std::vector<protocol::Session> s{session("p", "/g", 1), session("a", "/g", 30),
                                   session("b", "/g", 20), session("c", "/g", 10)};
  s[0].details.pinned = true;
  Inputs in = inputs(s, {}, {}, "/g");
  State st;
  EXPECT_EQ(ids(group_rows(in, st, "/g", 100).shown),
            (std::vector<std::string>{"p", "a", "b", "c"}));
  // From here on the order is held. The return value reports that the call changed something.
  ASSERT_TRUE(set_engaged(st, in, true, false, 100));
  // c becomes the most recent and a new session d arrives.
  s[3].details.started_at_ms = 50;
  // Growing the vector can move its storage, so the earlier Inputs is not used again and a new one
  // is made.
  s.push_back(session("d", "/g", 40));
  Inputs later = inputs(s, {}, {}, "/g");
  EXPECT_EQ(ids(group_rows(later, st, "/g", 100).shown),
            (std::vector<std::string>{"p", "d", "a", "b", "c"}));
  // Letting go sorts by start time again below the pinned row: c at 50, d at 40, a at 30, b at 20.
  ASSERT_TRUE(set_engaged(st, later, false, false, 100));
  EXPECT_EQ(ids(group_rows(later, st, "/g", 100).shown),
            (std::vector<std::string>{"p", "c", "d", "a", "b"}));
}

// Only a project in the side-by-side layout gets 15 rows; a worktree keeps 5 there, and a project
// drops to 5 when stacked. Badges show the number up to 9 and "9+" from 10 on.
TEST(SidebarOrder, RowLimitAndBadges) {
  protocol::Worktree wt;
  wt.path = "/wt";
  std::vector<protocol::Worktree> wts{wt};
  Inputs in = inputs({}, {}, wts, "/");
  in.layout = Layout::SideBySide;
  EXPECT_EQ(group_row_limit(in, "/p"), 15u);
  EXPECT_EQ(group_row_limit(in, "/wt"), 5u);
  in.layout = Layout::Stacked;
  EXPECT_EQ(group_row_limit(in, "/p"), 5u);
  EXPECT_EQ(badge_text(9), "9");
  EXPECT_EQ(badge_text(10), "9+");
  EXPECT_EQ(badge_text(250), "9+");
}

// A folder's display name: a worktree names its project and its purpose,
// a project its own title, anything else its last path component.
TEST(ProjectName, WorktreesProjectsAndPlainFolders) {
  // The second project has no title, so its last path component stands in, both for the project
  // itself and in front of its worktree's purpose.
  std::vector<protocol::Workspace> workspaces(2);
  workspaces[0].id = workspaces[0].path = "/home/u/app";
  workspaces[0].title = "应用";
  workspaces[1].id = workspaces[1].path = "/home/u/lib";
  std::vector<protocol::Worktree> worktrees(2);
  worktrees[0].path = "/home/u/.wt/app-fix";
  worktrees[0].workspace_id = "/home/u/app";
  worktrees[0].purpose = "修登录";
  worktrees[1].path = "/home/u/.wt/lib-docs";
  worktrees[1].workspace_id = "/home/u/lib";
  worktrees[1].purpose = "docs";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/home/u/.wt/app-fix", "应用 ⑂ 修登录"},
      {"/home/u/.wt/lib-docs", "lib ⑂ docs"},
      {"/home/u/app", "应用"},
      {"/home/u/lib", "lib"},
      {"/tmp/elsewhere", "elsewhere"},
  };
  for (const auto& [folder, name] : cases)
    EXPECT_EQ(project_name(workspaces, worktrees, folder), name) << folder;
}

}  // namespace
}  // namespace tarv::app::sidebar
