#pragma once
// Which of Qt's platforms the window asks for: Wayland where the session
// offers a Wayland display (with X11 as the fallback when the compositor
// refuses), X11 otherwise. A QT_QPA_PLATFORM the user set is left alone;
// so is a session with neither display (Qt then says what is missing).

#include <optional>
#include <string>

namespace tarv::platform {

struct DisplayEnvironment {
  std::optional<std::string> qt_qpa_platform;
  std::optional<std::string> wayland_display;
  std::optional<std::string> display;
};

// The value to give QT_QPA_PLATFORM, or none to leave it as it is.
std::optional<std::string> platform_choice(const DisplayEnvironment& env);

// Reads the process's environment and sets QT_QPA_PLATFORM as chosen;
// before the application is made.
void choose_display_platform();

}  // namespace tarv::platform
