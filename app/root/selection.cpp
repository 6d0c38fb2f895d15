/*
 * Both lookups are linear scans in list order that keep no state. The pointer find_launch returns
 * points into the caller's list, so it lasts only until that list changes.
 */
#include "root/selection.hpp"

namespace tarv::app::selection {

std::optional<std::string> restore_target(std::span<const protocol::Session> sessions,
                                          std::string_view cwd) {
  const protocol::Session* any = nullptr;
  for (const auto& s : sessions) {
    if (s.cwd != cwd || s.details.archived) continue;
    if (s.phase == domain::LaunchPhase::Running) return s.launch_id;
    // The scan goes on, since a running session may still follow.
    if (!any) any = &s;
  }
  if (any) return any->launch_id;
  return std::nullopt;
}

const protocol::Session* find_launch(std::span<const protocol::Session> sessions,
                                     std::string_view launch_id) {
  for (const auto& s : sessions)
    if (s.launch_id == launch_id) return &s;
  return nullptr;
}

}  // namespace tarv::app::selection
