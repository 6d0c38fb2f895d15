// Which program opens the desktop's notification settings, by the desktop
// session's variables.
#include "activity/notification_settings.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tarv::app::activity {
namespace {

using Argv = std::vector<std::string>;

// Feeds each case's variables through the lookup parameter, so the desktop that runs the test has
// no influence.
TEST(NotificationSettings, TheProgramByTheDesktopSession) {
  const Argv gnome{"gnome-control-center", "notifications"};
  const Argv kde{"systemsettings", "kcm_notifications"};
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // None stands for a desktop without a known settings page.
    std::optional<Argv> command;
  } cases[] = {
      {"GNOME", {{"XDG_CURRENT_DESKTOP", "GNOME"}}, gnome},
      {"Ubuntu's GNOME", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, gnome},
      {"GNOME classic", {{"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}}, gnome},
      {"KDE Plasma", {{"XDG_CURRENT_DESKTOP", "KDE"}}, kde},
      {"only the session name", {{"DESKTOP_SESSION", "plasma"}}, kde},
      {"only the session desktop", {{"XDG_SESSION_DESKTOP", "gnome"}}, gnome},
      {"only KDE's own flag", {{"KDE_FULL_SESSION", "true"}}, kde},
      {"the current desktop wins over the session name",
       {{"XDG_CURRENT_DESKTOP", "KDE"}, {"DESKTOP_SESSION", "gnome"}},
       kde},
      {"Xfce", {{"XDG_CURRENT_DESKTOP", "XFCE"}}, std::nullopt},
      {"a desktop whose name only contains gnome",
       {{"XDG_CURRENT_DESKTOP", "notgnome"}},
       std::nullopt},
      {"nothing set", {}, std::nullopt},
  };
  // Values keep the upper case that sessions really use, so the lowering is covered too. With KDE
  // in the first variable and gnome in DESKTOP_SESSION, the search returns before it reads the
  // second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      // The map's default comparison needs a std::string key, so the view is copied for the
      // search.
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      // The copy leaves the table unchanged, so each case stays independent.
      return it->second;
    };
    EXPECT_EQ(notification_settings_command(env), c.command);
  }
}

}  // namespace
}  // namespace tarv::app::activity
