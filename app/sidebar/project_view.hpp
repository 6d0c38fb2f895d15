#pragma once
// Which project the sidebar's session area shows, and what its project
// rows say about each project: the browsed project when it is listed, else
// the project holding the selected session (a worktree counts as its
// project), else the first. The session count of a project adds its
// worktrees' folders, each the larger of the local and the service's count;
// its tone is the most urgent one among its sessions and its worktrees'.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidebar/sidebar_model.hpp"
#include "tarv/protocol/session_update.hpp"

namespace tarv::app::sidebar {

// The project folder a folder belongs to among the groups: a worktree's
// folder stands for its project; none when no group has it.
std::optional<std::string> current_project_root(const Inputs& in, std::span<const ProjectGroup> all,
                                                std::string_view folder);

// The project of the selected session (or, with none, of the current folder).
std::optional<std::string> terminal_project_root(const Inputs& in,
                                                 std::span<const ProjectGroup> all);

// The project the session area shows.
std::optional<std::string> project_in_view(const Inputs& in, const State& st,
                                           std::span<const ProjectGroup> all);

// The recorded worktrees of a project, in worktree-list order.
std::vector<const protocol::Worktree*> project_worktrees(const Inputs& in,
                                                         std::string_view project);

// The sessions of a folder: the larger of the non-archived listed ones and
// the service's count for the folder.
std::uint64_t folder_count(const Inputs& in, const protocol::FolderSessionCounts& counts,
                           std::string_view folder);
// The project's own folder and every worktree folder of it.
std::uint64_t project_session_count(const Inputs& in, const protocol::FolderSessionCounts& counts,
                                    std::string_view project);

// The most urgent tone among the project's sessions (attention, failed,
// done, working; a later session wins a tie); none when idle or empty.
std::optional<protocol::Tone> project_tone(const Inputs& in, const State& st,
                                           std::string_view project, std::int64_t now);

}  // namespace tarv::app::sidebar
