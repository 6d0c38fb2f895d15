#pragma once
// Whole seconds since the user's last input anywhere on the desktop, for
// the presence reports: the session's org.freedesktop.ScreenSaver (KDE
// and most Wayland desktops answer there), else GNOME's
// org.gnome.Mutter.IdleMonitor, else the X server's screen-saver
// extension; none where none answers. Blocking: call off the UI thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tarv::platform {

// `bus_address` empty: the user's session bus.
std::optional<std::uint64_t> idle_seconds(const std::string& bus_address = {});

}  // namespace tarv::platform
