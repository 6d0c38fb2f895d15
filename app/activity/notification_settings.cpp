/*
 * Picks the desktop's notification settings program from the session's variables and starts it.
 * desktop_of classifies the desktop, notification_settings_command maps that to an argument list,
 * and open_notification_settings supplies the process environment and spawns the result. An empty
 * optional means opposite things in the two public functions: no known program in the first,
 * success in the second.
 */
#include "activity/notification_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tarv/platform/open_with_system.hpp"

namespace tarv::app::activity {

namespace {

enum class Desktop { Unknown, Gnome, Kde };

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower takes a value in unsigned char range, so the parameter type keeps bytes above 0x7F
  // from arriving negative.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME"); the
// older session name and KDE's own flag stand in when it is unset.
Desktop desktop_of(const EnvLookup& env) {
  auto read = [&](std::string_view name) {
    // Calling an empty std::function throws, so without a lookup every variable counts as unset.
    auto v = env ? env(name) : std::nullopt;
    return v ? lower(*v) : std::string();
  };
  // The order is the precedence; a value naming no known desktop falls through to the next
  // variable.
  for (const auto name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
    const auto value = read(name);
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto part = rest.substr(0, colon);
      // Whole parts are compared, after lowering: "ubuntu:GNOME" matches at "ubuntu", "notgnome"
      // does not match.
      if (part == "gnome" || part == "gnome-classic" || part == "gnome-xorg" || part == "ubuntu")
        return Desktop::Gnome;
      if (part == "kde" || part == "plasma" || part == "plasmawayland") return Desktop::Kde;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (read("KDE_FULL_SESSION") == "true") return Desktop::Kde;
  return Desktop::Unknown;
}

}  // namespace

std::optional<std::vector<std::string>> notification_settings_command(const EnvLookup& env) {
  switch (desktop_of(env)) {
    case Desktop::Gnome: return std::vector<std::string>{"gnome-control-center", "notifications"};
    case Desktop::Kde: return std::vector<std::string>{"systemsettings", "kcm_notifications"};
    case Desktop::Unknown: break;
  }
  return std::nullopt;
}

std::optional<std::string> open_notification_settings() {
  const auto command =
      notification_settings_command([](std::string_view name) -> std::optional<std::string> {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
      });
  if (!command) return std::string(notification_settings_elsewhere);
  if (auto opened = platform::spawn_reaped(*command); !opened)
    return std::string(notification_settings_failed) + opened.error();
  return std::nullopt;
}

}  // namespace tarv::app::activity
