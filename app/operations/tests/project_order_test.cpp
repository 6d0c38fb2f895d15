// Moving and removing projects: the order sent, the refusals at the ends,
// what a removal counts and the question asked before it.
#include "operations/project_order.hpp"

#include <gtest/gtest.h>

namespace tarv::app::operations {
namespace {

using L = std::vector<std::string>;

// Leaving count out gives a project whose records the service has not counted, which is different
// from a count of 0.
protocol::Workspace project(std::string id, std::optional<std::uint64_t> count = std::nullopt) {
  protocol::Workspace w;
  w.id = id;
  w.path = id;
  w.title = id;
  w.session_count = count;
  return w;
}

protocol::Session in(std::string cwd, domain::LaunchPhase phase) {
  protocol::Session s;
  s.cwd = std::move(cwd);
  s.phase = phase;
  return s;
}

TEST(MovedOrder, SwapsWithTheNeighbourAndRefusesAtTheEndsOrWhenGone) {
  const std::vector<protocol::Workspace> list{project("/a"), project("/b"), project("/c")};
  struct Case {
    const char* id;
    int step;
    std::expected<L, std::string> want;
  };
  // step is -1 for up and 1 for down. From /a, /b, /c, moving "/b" by -1 swaps it with "/a" and
  // gives /b, /a, /c. The whole order is returned, not just the pair. An id that is not in the
  // list gets the text for changed projects and not one of the end refusals.
  const Case cases[] = {
      {"/b", -1, L{"/b", "/a", "/c"}},
      {"/b", 1, L{"/a", "/c", "/b"}},
      {"/a", -1, std::unexpected(std::string("该项目已在最上方。"))},
      {"/c", 1, std::unexpected(std::string("该项目已在最下方。"))},
      {"/z", 1, std::unexpected(std::string(projects_changed_text))},
  };
  for (const auto& c : cases) EXPECT_EQ(moved_order(list, c.id, c.step), c.want) << c.id << c.step;
}

TEST(WorkspaceRemoval, CountsTheLargerOfTheServiceAndTheListAndTheLiveOnes) {
  using P = domain::LaunchPhase;
  // "/a" has three sessions here, of which Running and Starting count as live and Exited does not;
  // the one in "/b" must not be counted for it.
  const std::vector<protocol::Session> sessions{in("/a", P::Running), in("/a", P::Exited),
                                                in("/a", P::Starting), in("/b", P::Running)};
  struct Case {
    const char* name;
    protocol::Workspace project;
    std::expected<WorkspaceRemoval, std::string> want;
  };
  // The first number is the records, the second the live runs. With a service count of 1 the
  // list's 3 wins; with 9 the service's wins, and the live number stays 2 because it comes from
  // the list. Without a service count the removal is refused, although the list does hold
  // sessions.
  const Case cases[] = {
      {"the list holds more", project("/a", 1), WorkspaceRemoval{3, 2}},
      {"the service counts archived ones too", project("/a", 9), WorkspaceRemoval{9, 2}},
      {"an empty project", project("/c", 0), WorkspaceRemoval{0, 0}},
      {"not counted yet", project("/a"),
       std::unexpected(
           std::string("项目的会话记录尚未同步，请先同步后再移除；当前运行和项目文件保持原样。"))},
  };
  for (const auto& c : cases) EXPECT_EQ(workspace_removal(c.project, sessions), c.want) << c.name;
  // Growth in either number is enough, 2 to 3 records or 0 to 1 live; a run that ended in between
  // is not growth.
  EXPECT_TRUE(removal_grew({2, 0}, {3, 0}));
  EXPECT_TRUE(removal_grew({2, 0}, {2, 1}));
  EXPECT_FALSE(removal_grew({2, 1}, {2, 0}));
}

TEST(RemovalPrompt, AnEmptyProjectAWarningOneWithRecordsCriticalWithWhatStops) {
  const auto tail = "AI 助手自己的历史和磁盘上的项目文件不会删除。此操作不能撤销。";
  struct Case {
    WorkspaceRemoval removal;
    RemovalPrompt want;
  };
  // The last value of a prompt marks it as critical. It is false just for the project without
  // records, whose title also leaves out the name passed in.
  const Case cases[] = {
      {{0, 0},
       {"从 TARV 移除这个空项目？",
        "此项目没有会话记录。这里只移除项目入口，不会删除磁盘目录或项目文件。", false}},
      {{4, 0},
       {"从 TARV 移除项目「网站」？",
        std::string("会删除它的全部 4 条会话记录（含已归档）。") + tail, true}},
      {{4, 2},
       {"从 TARV 移除项目「网站」？",
        std::string("会停止其中 2 个正在运行的会话，并删除它的全部 4 条会话记录（含已归档）。") +
            tail,
        true}},
  };
  for (const auto& c : cases) EXPECT_EQ(removal_prompt(c.removal, "网站"), c.want);
}

}  // namespace
}  // namespace tarv::app::operations
