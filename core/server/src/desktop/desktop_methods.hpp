#pragma once
// The desktop's own methods of the services dispatcher: the preferences
// ("settings.get", "settings.update"), the desktop's presence and theme
// ("desktop.presence") and the hand-over of one exact run
// ("desktop.navigate", "desktop.navigation.pending",
// "desktop.navigation.ack"). Every other method goes on to the dispatcher
// it wraps.

#include <functional>
#include <memory>
#include <string_view>

#include "tarv/server/desktop_link.hpp"
#include "tarv/server/services.hpp"

namespace tarv::phone {
class SettingsStore;
}

namespace tarv::server {

struct DesktopMethodParts {
  std::shared_ptr<phone::SettingsStore> settings;
  std::shared_ptr<DesktopLink> desktop;
  std::shared_ptr<repository::Repository> repository;
  // Applies a theme name as the desktop theme; unknown names are ignored.
  std::function<void(std::string_view)> set_desktop_theme;
};

std::shared_ptr<ServicesDispatcher> with_desktop_methods(std::shared_ptr<ServicesDispatcher> next,
                                                         DesktopMethodParts parts);

}  // namespace tarv::server
