#pragma once
// What the "系统权限与后台" section says, apart from drawing it: the badge,
// its colour role and the description of each row, from the service's
// status, its folder check, its notification permission and what the
// desktop found on this machine. On Linux there is no privacy database and
// no system pane to open: the rows report what Linux has (the service's
// own health, the project folder's file permissions, the notification
// server on the session bus, the desktop portal and systemd-inhibit).

#include <optional>
#include <string>
#include <string_view>

#include "integrations/card_presentation.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::settings {

struct BadgeRow {
  std::string badge;
  integrations::Tone tone = integrations::Tone::Muted;
  std::string description;
  friend bool operator==(const BadgeRow&, const BadgeRow&) = default;
};

// A restart helps: the service runs an old or removed copy of itself, or
// sessions of an old copy still run.
bool restart_advised(const std::optional<protocol::CoreStatusResult>& status);

// "PID … · v… · mode · N 个运行中会话".
std::string service_head(const protocol::CoreStatusResult& status);
BadgeRow service_row(bool connected, bool loading,
                     const std::optional<protocol::CoreStatusResult>& status);

// The project folder as the service can read it; `folder` is shown with
// the home folder as "~".
BadgeRow folder_row(std::string_view folder, bool loading,
                    const std::optional<std::string>& cwd_access);

// The badge of the notification permission.
BadgeRow notification_row(const std::optional<protocol::Permission>& permission);

// What the desktop found on this machine, read on a background thread.
struct LinuxServices {
  bool portal = false;     // org.freedesktop.portal.Desktop on the session bus
  bool inhibitor = false;  // systemd-inhibit on the search path and logind on the system bus
  friend bool operator==(const LinuxServices&, const LinuxServices&) = default;
};
LinuxServices probe_linux_services();

BadgeRow portal_row(const std::optional<LinuxServices>& found, bool loading);
BadgeRow keep_awake_row(const std::optional<LinuxServices>& found, bool loading, bool wanted);

inline constexpr std::string_view file_access_text =
    "TARV-vezu 与后台服务按你的用户身份读写文件，能否访问由目录本身的权限决定，"
    "下面检查当前项目目录。";

}  // namespace tarv::app::settings
