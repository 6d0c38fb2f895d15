#pragma once
// Moving a project in the list and removing it with its session records:
// the new order sent to the service, what a removal would take (counted
// before the user is asked and again after), and the question's words.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::operations {

inline constexpr std::string_view projects_changed_text = "项目列表已经变化，请同步后重新选择。";

// Every project id in list order with project `id` moved `step` places
// (-1 up, +1 down), or the refusal when it is not listed or at that end.
std::expected<std::vector<std::string>, std::string> moved_order(
    const std::vector<protocol::Workspace>& projects, std::string_view id, int step);

// What removing a project takes: its sessions (the larger of the
// service's count and the synced ones in its folder) and how many of
// them run now.
struct WorkspaceRemoval {
  std::uint64_t sessions = 0;
  std::uint64_t live = 0;
  friend bool operator==(const WorkspaceRemoval&, const WorkspaceRemoval&) = default;
};
// Refused while the service has not counted the project's sessions.
std::expected<WorkspaceRemoval, std::string> workspace_removal(
    const protocol::Workspace& project, const std::vector<protocol::Session>& sessions);

// Whether the project took more than the user agreed to remove.
bool removal_grew(const WorkspaceRemoval& agreed, const WorkspaceRemoval& now);

// The question before removing: a critical one when records go with it.
struct RemovalPrompt {
  std::string message;
  std::string detail;
  bool critical = false;
  friend bool operator==(const RemovalPrompt&, const RemovalPrompt&) = default;
};
RemovalPrompt removal_prompt(const WorkspaceRemoval& removal, std::string_view project_name);

}  // namespace tarv::app::operations
