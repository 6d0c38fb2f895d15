#include "commands/project_menu.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tarv::app::commands {

std::vector<Entry> project_entries(const std::string& folder, const sync::SessionData& data,
                                   std::span<const snippets::Snippet> snippets) {
  std::optional<ProjectPlace> place;
  const auto& projects = data.workspaces;
  if (auto it = std::ranges::find(projects, folder, &protocol::Workspace::path);
      it != projects.end())
    place = ProjectPlace{static_cast<std::size_t>(it - projects.begin()), projects.size()};
  const auto* counted = data.folder_session_counts.find(folder);
  const bool has_sessions = (counted && *counted > 0) ||
                            std::ranges::any_of(data.sessions, [&](const protocol::Session& s) {
                              return !s.details.archived && s.cwd == folder;
                            });
  const bool has_worktrees = place && std::ranges::any_of(data.worktrees, [&](const auto& w) {
                               return w.workspace_id == projects[place->index].id;
                             });
  std::vector<MenuSnippet> offered;
  for (const auto& s : snippets)
    if (s.project == folder) offered.push_back({s.id, s.title, s.kind == snippets::Kind::Text});
  return workspace_entries(folder, place, offered, has_sessions,
                           is_git_workspace(folder, has_worktrees));
}

std::vector<Entry> workspace_entries(const std::string& folder,
                                     const std::optional<ProjectPlace>& project,
                                     std::span<const MenuSnippet> snippets, bool has_sessions,
                                     bool git) {
  std::vector<Entry> out;
  out.push_back(item("在此项目新建会话…", "icons/plus.svg", NewSessionIn{folder}));
  out.push_back(item("重命名项目…", "icons/pencil.svg", RenameProject{folder}));
  if (has_sessions)
    out.push_back(item("归档已结束会话", "icons/archive.svg", ArchiveEnded{folder}));
  out.push_back(MenuSeparator{});
  // The first snippets in stored order: their commands, then their texts.
  const auto offered = snippets.first(std::min(snippets.size(), menu_snippet_limit));
  for (const auto& s : offered)
    if (!s.text)
      out.push_back(item(fmt::format("运行：{}", s.title), "icons/terminal.svg", RunSnippet{s.id}));
  for (const auto& s : offered)
    if (s.text)
      out.push_back(item(fmt::format("粘贴：{}", s.title), "icons/paste.svg", PasteSnippet{s.id}));
  out.push_back(item(snippets.empty() ? "添加常用命令…" : "管理常用命令和文字…",
                     "icons/settings.svg", ManageSnippets{folder}));
  out.push_back(MenuSeparator{});
  out.push_back(item("在文件管理器中显示", "icons/reveal.svg", RevealInFinder{folder}));
  out.push_back(item("复制路径", "icons/copy.svg", CopyProjectPath{folder}));
  if (git && project) {
    out.push_back(MenuSeparator{});
    out.push_back(item("新建工作副本…", "icons/branch.svg", StartWorktree{folder}));
    out.push_back(item("接入已有副本…", "icons/branch.svg", ForeignWorktrees{folder}));
    out.push_back(item("清理工作副本…", "icons/trash.svg", CleanWorktrees{folder}));
  }
  if (project) {
    out.push_back(MenuSeparator{});
    if (project->index > 0)
      out.push_back(item("上移", "icons/arrow-up.svg", MoveProject{folder, -1}));
    if (project->index + 1 < project->count)
      out.push_back(item("下移", "icons/arrow-down.svg", MoveProject{folder, 1}));
    out.push_back(danger_item("移除项目…", "icons/trash.svg", RemoveProject{folder}));
  } else if (!has_sessions) {
    out.push_back(MenuSeparator{});
    out.push_back(danger_item("移除项目…", "icons/trash.svg", LeaveFolder{folder}));
  }
  return out;
}

bool is_git_workspace(const std::filesystem::path& folder, bool has_worktrees) {
  if (has_worktrees) return true;
  std::error_code ec;
  for (auto dir = folder; !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / ".git", ec)) return true;
    if (dir == dir.parent_path()) break;
  }
  return false;
}

}  // namespace tarv::app::commands
