/*
 * Works out a new project order, what a removal would take and the words of its question, purely
 * from the lists passed in. The same count is taken before the question and after the answer, and
 * `removal_grew` compares the two.
 */
#include "operations/project_order.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "operations/recovery_plan.hpp"

namespace tarv::app::operations {

std::expected<std::vector<std::string>, std::string> moved_order(
    const std::vector<protocol::Workspace>& projects, std::string_view id, int step) {
  auto it = std::ranges::find(projects, id, &protocol::Workspace::id);
  if (it == projects.end()) return std::unexpected(std::string(projects_changed_text));
  const auto i = static_cast<long>(it - projects.begin());
  // Signed positions let a step above the top show as -1 instead of wrapping. With three projects,
  // index 0 moved by -1 and index 2 moved by +1 (giving 3) are both refused.
  const auto j = i + step;
  if (j < 0 || j >= static_cast<long>(projects.size()))
    return std::unexpected(std::string(step < 0 ? "该项目已在最上方。" : "该项目已在最下方。"));
  std::vector<std::string> ids;
  for (const auto& p : projects) ids.push_back(p.id);
  std::swap(ids[static_cast<std::size_t>(i)], ids[static_cast<std::size_t>(j)]);
  return ids;
}

std::expected<WorkspaceRemoval, std::string> workspace_removal(
    const protocol::Workspace& project, const std::vector<protocol::Session>& sessions) {
  if (!project.session_count)
    return std::unexpected(
        std::string("项目的会话记录尚未同步，请先同步后再移除；当前运行和项目文件保持原样。"));
  WorkspaceRemoval r;
  std::uint64_t listed = 0;
  for (const auto& s : sessions) {
    // Sessions belong to a project by an exact match of folder, not by project id.
    if (s.cwd != project.path) continue;
    ++listed;
    if (is_live(s)) ++r.live;
  }
  // Either count may lag behind the other, so the larger is used: a service count of 5 with 3
  // listed gives 5, and 2 with 3 listed gives 3.
  r.sessions = std::max(*project.session_count, listed);
  return r;
}

// Each count is compared by itself: 3 sessions with 1 running, after agreeing to 3 with none
// running, has grown. Shrinking is accepted.
bool removal_grew(const WorkspaceRemoval& agreed, const WorkspaceRemoval& now) {
  return now.sessions > agreed.sessions || now.live > agreed.live;
}

RemovalPrompt removal_prompt(const WorkspaceRemoval& removal, std::string_view project_name) {
  if (removal.sessions == 0)
    return {"从 TARV 移除这个空项目？",
            "此项目没有会话记录。这里只移除项目入口，不会删除磁盘目录或项目文件。", false};
  const auto stopping = removal.live > 0
                            ? fmt::format("会停止其中 {} 个正在运行的会话，并", removal.live)
                            : std::string("会");
  return {fmt::format("从 TARV 移除项目「{}」？", project_name),
          fmt::format("{}删除它的全部 {} 条会话记录（含已归档）。AI "
                      "助手自己的历史和磁盘上的项目文件不会删除。此操作不能撤销。",
                      stopping, removal.sessions),
          true};
}

}  // namespace tarv::app::operations
