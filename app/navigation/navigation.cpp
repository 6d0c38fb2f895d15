/*
 * Checks a navigation target against one host and a list of records, yielding a copy of the record
 * or a reason for failure_text to wrap.
 */
#include "navigation/navigation.hpp"

namespace tarv::app::navigation {

std::expected<protocol::Session, std::string> exact_target(
    std::string_view host_id, const protocol::NavigationTarget& target,
    std::span<const protocol::Session> sessions) {
  // Two empty host ids would compare equal, so an empty one is refused first.
  if (host_id.empty() || host_id != target.host_id)
    return std::unexpected(std::string(other_host_text));
  // The session id alone is not enough: a restarted session has another launch.
  for (const auto& s : sessions)
    if (s.session_id == target.session_id && s.launch_id == target.launch_id) return s;
  return std::unexpected(std::string(stale_run_text));
}

std::string failure_text(std::string_view reason) {
  return "无法定位原运行：" + std::string(reason) + "；未恢复或启动其他 CLI。";
}

std::string reread_failure_text(std::string_view reason) {
  return "通知跳转未能重新读取：" + std::string(reason);
}

bool complete(const protocol::Navigation& n) {
  return !n.nonce.empty() && !n.target.host_id.empty() && !n.target.session_id.empty() &&
         !n.target.launch_id.empty();
}

}  // namespace tarv::app::navigation
