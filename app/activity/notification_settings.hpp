#pragma once
// Where the desktop keeps its notification settings: the program that
// opens that page on the desktops that have one, found from the session's
// variables, or what to tell the user elsewhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::app::activity {

// Reads one variable of the window's environment (none when unset).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The command that opens the notification settings: GNOME's control centre
// or KDE's system settings on its notifications page; none on a desktop
// this does not know.
std::optional<std::vector<std::string>> notification_settings_command(const EnvLookup& env);

// What the status line says on a desktop without a known settings page.
inline constexpr std::string_view notification_settings_elsewhere =
    "请在桌面环境的系统设置中打开通知";
// The start of what it says when the settings program could not be started.
inline constexpr std::string_view notification_settings_failed = "无法打开系统通知设置：";

// Opens the notification settings of the window's desktop; what the status
// line says instead when there is no such page or it did not open.
std::optional<std::string> open_notification_settings();

}  // namespace tarv::app::activity
