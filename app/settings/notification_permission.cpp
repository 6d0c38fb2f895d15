/*
 * Sorts a permission's status string into granted, denied or undecided, and picks the button
 * caption and the request flag from that.
 */
#include "settings/notification_permission.hpp"

namespace tarv::app::settings {

bool permission_granted(const protocol::Permission& permission) {
  const auto& s = permission.status;
  return s == "available" || s == "ephemeral" || s == "authorized" || s == "provisional";
}

std::string_view notification_permission_label(const protocol::Permission& permission) {
  if (permission.request_via_system_settings || permission.status == "denied")
    return "重新检查权限";
  return permission_granted(permission) ? "检查权限" : "请求通知权限";
}

bool notification_permission_request(const protocol::Permission& permission) {
  // An empty or unknown status counts as undecided, so it gives true unless
  // request_via_system_settings is set.
  if (permission.status == "denied" || permission_granted(permission)) return false;
  return !permission.request_via_system_settings;
}

}  // namespace tarv::app::settings
