/*
 * Picks runs by folder and maps a worktree's folder to its project, changing nothing it is given.
 * Folder strings are compared exactly, with no normalizing or prefix match. restore_target looks
 * at a session's own folder, while workspace_target goes through project_folder, so a worktree's
 * sessions count for the project too.
 */
#include "navigation/selection.hpp"

#include <algorithm>
#include <functional>
#include <vector>

namespace tarv::app::selection {

std::optional<std::string> restore_target(std::span<const protocol::Session> sessions,
                                          std::string_view cwd) {
  // The first unarchived session of the folder, kept as a fallback while the scan goes on looking
  // for a running one.
  const protocol::Session* any = nullptr;
  for (const auto& s : sessions) {
    if (s.cwd != cwd || s.details.archived) continue;
    if (s.phase == domain::LaunchPhase::Running) return s.launch_id;
    if (!any) any = &s;
  }
  if (any) return any->launch_id;
  return std::nullopt;
}

// The pointer goes into the caller's list and dies with it, so SelectionFlow::launch copies the
// session before recording it.
const protocol::Session* find_launch(std::span<const protocol::Session> sessions,
                                     std::string_view launch_id) {
  for (const auto& s : sessions)
    if (s.launch_id == launch_id) return &s;
  return nullptr;
}

std::string project_folder(const Places& places, std::string_view folder) {
  // A worktree whose workspace_id matches no listed project falls through, and the folder itself
  // is returned.
  for (const auto& w : places.worktrees) {
    if (w.path != folder) continue;
    for (const auto& p : places.projects)
      if (p.id == w.workspace_id) return p.path;
  }
  return std::string(folder);
}

bool known_place(const Places& places, std::string_view folder) {
  return std::ranges::any_of(places.projects,
                             [&](const protocol::Workspace& w) { return w.path == folder; }) ||
         std::ranges::any_of(places.worktrees,
                             [&](const protocol::Worktree& w) { return w.path == folder; });
}

std::optional<std::string> workspace_target(std::span<const protocol::Session> sessions,
                                            const Places& places, std::string_view folder,
                                            const std::optional<std::string>& last_session_id,
                                            const std::optional<std::string>& board_focus) {
  std::vector<const protocol::Session*> own;
  for (const auto& s : sessions)
    if (!s.details.archived && project_folder(places, s.cwd) == folder) own.push_back(&s);
  auto running = [](const protocol::Session* s) {
    return s->phase == domain::LaunchPhase::Running;
  };
  auto here = [&](const protocol::Session* s) { return s->cwd == folder; };
  // Strongest rule first. Rules are the outer loop, so a weaker one is tried only after the
  // stronger has failed for every session; within a rule, list order decides.
  const std::function<bool(const protocol::Session*)> rules[] = {
      [&](const protocol::Session* s) {
        return last_session_id && s->session_id == *last_session_id;
      },
      [&](const protocol::Session* s) { return board_focus && s->launch_id == *board_focus; },
      [&](const protocol::Session* s) { return here(s) && running(s); },
      here,
      running,
      [](const protocol::Session*) { return true; },
  };
  for (const auto& rule : rules)
    for (const auto* s : own)
      if (rule(s)) return s->launch_id;
  return std::nullopt;
}

}  // namespace tarv::app::selection
