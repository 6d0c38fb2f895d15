#pragma once
// The notification permission control of the notifications section: its
// caption and whether a click asks the system or only checks again. The
// service owns the permission; the window only reads it and asks.

#include <string_view>

#include "tarv/protocol/permissions.hpp"

namespace tarv::app::settings {

inline constexpr std::string_view checking_permission_text = "正在检查系统通知权限…";

// "denied" and the granted group are decided: a click only checks again.
bool permission_granted(const protocol::Permission& permission);
std::string_view notification_permission_label(const protocol::Permission& permission);
// The `request` flag a click sends.
bool notification_permission_request(const protocol::Permission& permission);

}  // namespace tarv::app::settings
