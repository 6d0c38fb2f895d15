#pragma once
// Matching a notification's navigation target to one exact run: the same
// service host, the same session and the same launch. Never another run of
// the session, never a new one.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::navigation {

inline constexpr std::string_view other_host_text = "通知属于其他主机，未切换会话";
inline constexpr std::string_view stale_run_text =
    "通知对应的运行已经失效；未进入另一个运行，也未启动新 CLI";
inline constexpr std::string_view located_text = "已定位通知对应的原运行。";

// The first record that is exactly the target, or why there is none.
std::expected<protocol::Session, std::string> exact_target(
    std::string_view host_id, const protocol::NavigationTarget& target,
    std::span<const protocol::Session> sessions);

// Whether a navigation the service pushed or kept names a whole target
// with its nonce; an incomplete one is ignored, never acted on.
bool complete(const protocol::Navigation& navigation);

// "无法定位原运行：{E}；未恢复或启动其他 CLI。"
std::string failure_text(std::string_view reason);
// "通知跳转未能重新读取：{E}"
std::string reread_failure_text(std::string_view reason);

}  // namespace tarv::app::navigation
