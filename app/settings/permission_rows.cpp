/*
 * Turns service status, folder access, notification permission and the probed desktop services
 * into badge rows of text and tone. The row functions only read their arguments, and each tests
 * its cases in order of priority, so the first match decides what is shown. probe_linux_services
 * is the part that touches the machine: it searches PATH and makes blocking D-Bus calls, and its
 * result is what portal_row and keep_awake_row take later. An empty optional means not known yet,
 * which is kept apart from a negative answer.
 */
#include "settings/permission_rows.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "tarv/client/settings_texts.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::app::settings {

namespace {

using integrations::Tone;

std::string_view mode_label(std::string_view mode) {
  if (mode == "in_bundle") return "应用内直接运行";
  if (mode == "development") return "开发版本";
  if (mode == "external_runtime") return "独立运行副本";
  return "未知运行方式";
}

// Looks for an executable without starting a process, taking the PATH entries from left to right.
bool on_search_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  // An unset and an empty PATH both fall back to the usual system folders.
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    // For the last entry `colon` is npos, and substr then takes all that remains.
    const auto dir = rest.substr(0, colon);
    // An empty entry, as in "/usr/bin::/bin", is skipped, not taken as the current directory.
    if (!dir.empty()) {
      const auto candidate = std::filesystem::path(dir) / program;
      if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Closing is right here because bus_offers opens a connection of its own, not the shared default
// one.
struct BusUnref {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};

// Whether a name is owned on the session bus or can be started there.
enum class Bus { Session, System };

// Asks the bus two questions: whether the name has an owner now, and if not, whether the bus could
// start it. The second matters for services that run on demand, which have no owner until first
// used. A bus that can't be opened counts as not offering the name.
bool bus_offers(Bus which, const char* name) {
  sd_bus* raw = nullptr;
  if ((which == Bus::Session ? sd_bus_open_user(&raw) : sd_bus_open_system(&raw)) < 0) return false;
  std::unique_ptr<sd_bus, BusUnref> bus(raw);
  // sd-bus writes a "b" value through an int pointer, so this must not become a bool.
  int owned = 0;
  {
    sd_bus_message* reply = nullptr;
    // A failed call leaves `owned` at 0 and the second question is still asked.
    if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                           name) >= 0) {
      std::unique_ptr<sd_bus_message, MessageUnref> r(reply);
      if (sd_bus_message_read(reply, "b", &owned) < 0) owned = 0;
    }
  }
  if (owned) return true;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListActivatableNames", nullptr, &reply, "") < 0)
    return false;
  std::unique_ptr<sd_bus_message, MessageUnref> r(reply);
  // The reply is one array of strings; it has to be entered before its items can be read one by
  // one.
  if (sd_bus_message_enter_container(reply, 'a', "s") < 0) return false;
  const char* each = nullptr;
  // The read gives 0 at the end of the array and a negative value on error, and both end the loop.
  // `each` points into the message, so it is valid only while `r` lives.
  while (sd_bus_message_read(reply, "s", &each) > 0)
    if (std::string_view(each) == name) return true;
  return false;
}

}  // namespace

// An unknown status advises nothing. The three conditions are the ones for which service_row shows
// a warning while connected.
bool restart_advised(const std::optional<protocol::CoreStatusResult>& status) {
  return status && (status->image_health == "stale" || status->image_health == "severed" ||
                    status->stale_holders > 0);
}

std::string service_head(const protocol::CoreStatusResult& s) {
  // An empty version and "0.1.0" leave the version part out: "PID 42 · 开发版本 · 3 个运行中会话" instead of
  // "PID 42 · v1.2.0 · 开发版本 · 3 个运行中会话".
  if (s.version.empty() || s.version == "0.1.0")
    return fmt::format("PID {} · {} · {} 个运行中会话", s.pid, mode_label(s.runtime_mode),
                       s.live_sessions);
  return fmt::format("PID {} · v{} · {} · {} 个运行中会话", s.pid, s.version,
                     mode_label(s.runtime_mode), s.live_sessions);
}

// A lost connection outranks any status still held from before. While a new check loads, an
// earlier status stays on show; "检查中" appears only when there is none.
BadgeRow service_row(bool connected, bool loading,
                     const std::optional<protocol::CoreStatusResult>& status) {
  if (!connected)
    return {"未连接", Tone::Warning, "后台服务当前未连接；可点击「重启后台服务」恢复连接。"};
  if (!status && loading)
    return {"检查中", Tone::Muted, "正在检查后台服务运行副本、镜像状态与托管会话…"};
  if (!status)
    return {"尚未确认", Tone::Muted, "尚未读取到后台服务状态；请点击右上角刷新或重新检查。"};
  const auto head = service_head(*status);
  // The image state is tested before the stale holders, so a stale image with two stale holders
  // shows "有新副本" and the holders go unmentioned. The service's own image_detail replaces the
  // built-in sentence when present.
  if (status->image_health == "stale")
    return {
        "有新副本", Tone::Warning,
        fmt::format("{}。{}", head,
                    status->image_detail.value_or(
                        "应用安装包已更新，后台服务仍在运行旧版本副本；重启后台服务后即可切换。"))};
  if (status->image_health == "severed")
    return {
        "需要重启", Tone::Warning,
        fmt::format(
            "{}。{}", head,
            status->image_detail.value_or(
                "后台服务所在的应用文件已被覆盖或移走，可能导致目录权限失效；请重启后台服务。"))};
  if (status->stale_holders == 0)
    return {"正常运行", Tone::Success,
            fmt::format("{}。关闭窗口后后台服务会继续托管运行中的会话；如需彻底释放后台进程，"
                        "可点击「完全退出」。",
                        head)};
  return {"旧会话需重启", Tone::Warning,
          fmt::format("{}。其中 {} 个运行中会话的旧运行副本已失效，可能遇到目录权限受限；点击「重启"
                      "后台服务」并选择「重启并停止会话」即可刷新权限（支持官方恢复的 Agent "
                      "再次打开会自动接续）。",
                      head, status->stale_holders)};
}

BadgeRow folder_row(std::string_view folder, bool loading,
                    const std::optional<std::string>& cwd_access) {
  const auto p = protocol::tilde(folder);
  if (loading && !cwd_access)
    return {"检查中", Tone::Muted, fmt::format("正在检查后台服务对 {} 的读取权限…", p)};
  // Comparing an empty optional with a text is false, so a missing answer passes all three tests
  // and ends, like an unknown value, at "尚未检查".
  if (cwd_access == "granted")
    return {"可正常访问", Tone::Success, fmt::format("后台服务可正常读取当前项目 {}。", p)};
  if (cwd_access == "denied")
    return {"无访问权限", Tone::Warning,
            fmt::format("后台服务无法读取 {}。请检查这个目录的所有者与权限（例如 ls -ld），"
                        "改好后回到本窗口，状态会自动更新。",
                        p)};
  if (cwd_access == "missing")
    return {"目录不存在", Tone::Muted, fmt::format("{} 当前不存在或已被移动。", p)};
  return {"尚未检查", Tone::Muted,
          fmt::format("尚未检查后台服务对 {} 的访问权限，请确认后台已连接后点击“重新检查”。", p)};
}

BadgeRow notification_row(const std::optional<protocol::Permission>& permission) {
  const std::string status = permission ? permission->status : std::string();
  BadgeRow row;
  // A non-empty status implies that `permission` is set, which makes reading its alert valid. Only
  // these three states look at alert; "available" counts as on without it.
  if (status == "authorized" || status == "provisional" || status == "ephemeral")
    row = permission->alert == "disabled" ? BadgeRow{"未开横幅", Tone::Warning, {}}
                                          : BadgeRow{"已开启", Tone::Success, {}};
  else if (status == "available")
    row = {"已开启", Tone::Success, {}};
  else if (status == "notdetermined")
    row = {"未申请", Tone::Muted, {}};
  else if (status == "denied")
    row = {"未开启", Tone::Warning, {}};
  else
    row = {"尚未确认", Tone::Muted, {}};
  // Filled in last because each branch above assigns the whole row and would clear it. Without a
  // permission the description stays empty.
  if (permission) row.description = api::notification_permission_summary(*permission);
  return row;
}

LinuxServices probe_linux_services() {
  // systemd-inhibit asks logind on the system bus; where none runs (a
  // container, a bare session) the program is there and every call fails.
  return {bus_offers(Bus::Session, "org.freedesktop.portal.Desktop"),
          on_search_path("systemd-inhibit") && bus_offers(Bus::System, "org.freedesktop.login1")};
}

BadgeRow portal_row(const std::optional<LinuxServices>& found, bool loading) {
  if (!found)
    return {loading ? "检查中" : "尚未确认", Tone::Muted,
            "桌面门户（xdg-desktop-portal）负责文件选择器和用默认应用打开文件。"};
  if (found->portal)
    return {
        "可用", Tone::Success,
        "会话总线上有桌面门户（xdg-desktop-portal），文件选择器和用默认应用打开文件经由它完成。"};
  return {"未找到", Tone::Warning,
          "会话总线上没有桌面门户（xdg-desktop-portal）；选择文件夹、用默认应用打开文件可能失败。"
          "可安装 xdg-desktop-portal 及与桌面环境配套的后端后重新登录。"};
}

// A missing inhibitor is reported before the preference is looked at, so "已关闭" appears only where
// turning it on would have an effect.
BadgeRow keep_awake_row(const std::optional<LinuxServices>& found, bool loading, bool wanted) {
  if (!found)
    return {loading ? "检查中" : "尚未确认", Tone::Muted,
            "Agent 工作时，后台服务经 systemd-inhibit 阻止系统空闲休眠。"};
  if (!found->inhibitor)
    return {"不可用", Tone::Warning,
            "systemd-inhibit 无法使用（没有找到它，或系统总线上没有 systemd-logind）：Agent "
            "工作时无法阻止系统空闲休眠，长任务可能因休眠中断。"};
  if (!wanted)
    return {
        "已关闭", Tone::Muted,
        "systemd-inhibit 可用，但「外观与终端」里的保持唤醒已关闭：Agent 工作时系统仍可能休眠。"};
  return {"可用", Tone::Success,
          "Agent 工作时（以及之后一分钟），后台服务经 systemd-inhibit 阻止系统空闲休眠。"};
}

}  // namespace tarv::app::settings
