#pragma once
// Where the window goes when it leaves a folder that stops being a place
// to work in (a project removed, a bare folder let go).

#include <optional>
#include <span>
#include <string>

#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::app::operations {

// The folder the window moves to when it leaves `folder`: none while the
// window is elsewhere already, or when no other place exists. The selected
// session's folder comes first (when the session is not archived), then
// the first other project, then the first other synced session's folder.
std::optional<std::string> folder_after_leaving(const std::string& folder, const std::string& cwd,
                                                const protocol::Session* selected,
                                                std::span<const protocol::Workspace> projects,
                                                std::span<const protocol::Session> sessions);

}  // namespace tarv::app::operations
