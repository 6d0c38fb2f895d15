#pragma once
// Whether the count of sessions that need the user can reach the panel's
// icon of the desktop program. Linux asks no permission for it: the window
// broadcasts the count on the session bus (the Unity launcher signal),
// and a panel or dock that follows the signal matches it to the program's
// desktop entry. So the state is read, never granted: no session bus, no
// entry installed, an entry marked hidden, or all in place. The window
// title carries the count in every case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::app::settings {

enum class BadgePermission : unsigned char { Unavailable, NotRequested, Allowed, Off };

inline constexpr std::string_view badge_desktop_entry = "tarv-vezu.desktop";

// What was found of the desktop entry: none, or whether it is hidden
// (NoDisplay or Hidden set to true in its main group).
struct DesktopEntry {
  bool hidden = false;
};

BadgePermission badge_state(bool session_bus, std::optional<DesktopEntry> entry);

// The desktop entry in the user's and the system's application folders
// (XDG_DATA_HOME, then XDG_DATA_DIRS), the first one found counting.
std::optional<DesktopEntry> find_desktop_entry(std::string_view file_name);
// The entry's main group read from one file.
DesktopEntry read_desktop_entry(const std::filesystem::path& file);

// Blocking: opens the session bus; run it off the UI thread.
BadgePermission read_badge_permission();

// The row's description and the button's caption.
std::string badge_text(BadgePermission state);
inline constexpr std::string_view badge_title = "面板角标";
inline constexpr std::string_view badge_button_text = "重新检查";

}  // namespace tarv::app::settings
