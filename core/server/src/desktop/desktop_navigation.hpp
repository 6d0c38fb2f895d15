#pragma once
// The service's own hand-over of a navigation to the desktop: the pending
// navigation kept in "pending-navigation.json" until the desktop
// acknowledges its nonce, "desktop.navigate" to the watching windows, and
// the desktop program started when none watches.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "tarv/phone/pending_navigation_file.hpp"
#include "tarv/server/desktop_link.hpp"
#include "tarv/server/services.hpp"

namespace tarv::server {

class FileNavigator final : public Navigator {
 public:
  using Connected = std::function<bool()>;
  using Start = std::function<Result<void>(const protocol::NavigationTarget&)>;

  // `connected` tells whether a desktop window watches; `start` starts the
  // desktop program when none does.
  FileNavigator(std::filesystem::path data_dir, std::shared_ptr<EventBroadcast> events,
                Connected connected, Start start);

  Result<protocol::Navigation> activate(const protocol::NavigationTarget& target) override;
  Result<std::optional<protocol::Navigation>> pending() override;
  Result<bool> acknowledge(std::string_view nonce) override;

 private:
  phone::PendingNavigationFile file_;
  std::shared_ptr<EventBroadcast> events_;
  Connected connected_;
  Start start_;
  // Each write-and-rename and each check-and-remove of the file is whole
  // with respect to the others.
  std::mutex mutex_;
};

// The navigator a service installs by default: the desktop program is
// started with start_desktop, and the windows counted by `link`.
std::shared_ptr<Navigator> default_navigator(const std::filesystem::path& data_dir,
                                             std::shared_ptr<EventBroadcast> events,
                                             const std::shared_ptr<DesktopLink>& link);

}  // namespace tarv::server
