/*
 * Works out whether the panel can show the count, from two facts: whether the user's session bus
 * opens and what the first matching desktop entry says. read_badge_permission gathers both and
 * leaves the verdict to badge_state, which touches neither bus nor disk. Nothing is cached, so
 * each call reads the current state.
 */
#include "settings/badge_permission.hpp"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tarv/text/white_space.hpp"

namespace tarv::app::settings {

namespace fs = std::filesystem;

// The order matters: without a bus the entry is not considered, so a missing bus outranks a
// missing or hidden entry.
BadgePermission badge_state(bool session_bus, std::optional<DesktopEntry> entry) {
  if (!session_bus) return BadgePermission::Unavailable;
  if (!entry) return BadgePermission::NotRequested;
  return entry->hidden ? BadgePermission::Off : BadgePermission::Allowed;
}

// A file that yields no lines gives the default, an entry that is not hidden.
DesktopEntry read_desktop_entry(const fs::path& file) {
  DesktopEntry out;
  std::ifstream in(file);
  std::string line;
  bool main_group = false;
  while (std::getline(in, line)) {
    const auto trimmed = text::trim_white_space(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      // Any other group header switches reading off again, so a Hidden key under "[Desktop Action
      // New]" has no effect.
      main_group = trimmed == "[Desktop Entry]";
      continue;
    }
    if (!main_group) continue;
    const auto eq = trimmed.find('=');
    if (eq == trimmed.npos) continue;
    const auto key = text::trim_white_space(trimmed.substr(0, eq));
    const auto value = text::trim_white_space(trimmed.substr(eq + 1));
    // Only the exact value "true" counts, and a later "false" does not undo it.
    if ((key == "NoDisplay" || key == "Hidden") && value == "true") out.hidden = true;
  }
  return out;
}

namespace {

// The user's folder comes first because the search stops at the first hit. A variable set to an
// empty string is treated as unset.
std::vector<fs::path> application_folders() {
  std::vector<fs::path> out;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home && *data_home)
    out.emplace_back(fs::path(data_home) / "applications");
  else if (home && *home)
    out.emplace_back(fs::path(home) / ".local/share/applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  // Empty parts are skipped: "/a::/b" gives two folders.
  while (!list.empty()) {
    const auto colon = list.find(':');
    const auto one = list.substr(0, colon);
    if (!one.empty()) out.emplace_back(fs::path(one) / "applications");
    if (colon == list.npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace

std::optional<DesktopEntry> find_desktop_entry(std::string_view file_name) {
  for (const auto& folder : application_folders()) {
    std::error_code ec;
    const auto file = folder / file_name;
    // The error code overload keeps a missing or unreadable folder from throwing. A user's own
    // copy of the entry hides the system's, even when only the user's is marked hidden.
    if (fs::is_regular_file(file, ec)) return read_desktop_entry(file);
  }
  return std::nullopt;
}

BadgePermission read_badge_permission() {
  sd_bus* bus = nullptr;
  const bool reachable = sd_bus_open_user(&bus) >= 0;
  // The connection was opened only to see whether it can be, so it is released at once.
  if (bus) sd_bus_flush_close_unref(bus);
  return badge_state(reachable, find_desktop_entry(badge_desktop_entry));
}

std::string badge_text(BadgePermission state) {
  switch (state) {
    case BadgePermission::Unavailable:
      return "没有会话总线，面板收不到角标；窗口标题前照样显示数字。";
    case BadgePermission::NotRequested:
      return "没找到桌面启动项 tarv-vezu.desktop；装好后，跟随 Unity "
             "角标的面板会在图标上显示数字。";
    case BadgePermission::Allowed: return "已开启：面板图标上的数字和 Activity 一致。";
    case BadgePermission::Off:
      return "桌面启动项 tarv-vezu.desktop 设为隐藏，面板不显示它的图标，也就没有数字。";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

}  // namespace tarv::app::settings
