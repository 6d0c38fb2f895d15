#pragma once
// Which run the window selects on its own: after a snapshot with nothing
// selected, the running session of the current folder, else any of its
// sessions that is not archived; on returning to a project, the session
// last selected there; and where the window goes when its folder is
// removed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::selection {

std::optional<std::string> restore_target(std::span<const protocol::Session> sessions,
                                          std::string_view cwd);
const protocol::Session* find_launch(std::span<const protocol::Session> sessions,
                                     std::string_view launch_id);

// The registered projects and their git worktrees.
struct Places {
  std::span<const protocol::Workspace> projects;
  std::span<const protocol::Worktree> worktrees;
};
// The project folder a folder belongs to: the project of the worktree at
// that path, else the folder itself.
std::string project_folder(const Places& places, std::string_view folder);
// Whether a session may start in the folder without asking for a project:
// it is a project's folder or one of their worktrees'.
bool known_place(const Places& places, std::string_view folder);
// Whether a session may start there: a known place, or any folder when the
// window was started for a session (`any_folder`: --cwd, --command).
inline bool may_start_in(bool any_folder, const Places& places, std::string_view folder) {
  return any_folder || known_place(places, folder);
}

// The run to select on making a project current: among its sessions that
// are not archived (worktrees included), the session last selected there,
// the focused pane of its board, a running one of the folder itself, any
// of the folder itself, a running one of its worktrees, any of them.
std::optional<std::string> workspace_target(std::span<const protocol::Session> sessions,
                                            const Places& places, std::string_view folder,
                                            const std::optional<std::string>& last_session_id,
                                            const std::optional<std::string>& board_focus);

}  // namespace tarv::app::selection
