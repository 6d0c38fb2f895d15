#include "operations/leave_folder.hpp"

namespace tarv::app::operations {

std::optional<std::string> folder_after_leaving(const std::string& folder, const std::string& cwd,
                                                const protocol::Session* selected,
                                                std::span<const protocol::Workspace> projects,
                                                std::span<const protocol::Session> sessions) {
  if (cwd != folder) return std::nullopt;
  if (selected && !selected->details.archived && selected->cwd != folder) return selected->cwd;
  for (const auto& p : projects)
    if (p.path != folder) return p.path;
  for (const auto& s : sessions)
    if (!s.details.archived && s.cwd != folder) return s.cwd;
  return std::nullopt;
}

}  // namespace tarv::app::operations
