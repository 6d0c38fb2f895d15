#include "shell/display_platform.hpp"

#include <cstdlib>

namespace tarv::platform {
namespace {

bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

std::optional<std::string> variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

std::optional<std::string> platform_choice(const DisplayEnvironment& env) {
  if (set(env.qt_qpa_platform)) return std::nullopt;
  // Qt's own order depends on how it was built and, on GNOME, ignores the
  // Wayland session: the window says which it wants.
  if (set(env.wayland_display)) return set(env.display) ? "wayland;xcb" : "wayland";
  if (set(env.display)) return "xcb";
  return std::nullopt;
}

void choose_display_platform() {
  const DisplayEnvironment env{variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"),
                               variable("DISPLAY")};
  if (auto choice = platform_choice(env)) ::setenv("QT_QPA_PLATFORM", choice->c_str(), 1);
}

}  // namespace tarv::platform
