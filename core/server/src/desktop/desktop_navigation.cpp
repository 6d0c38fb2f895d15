#include "desktop/desktop_navigation.hpp"

#include "tarv/platform/random_uuid.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/server/desktop_program.hpp"

namespace tarv::server {

FileNavigator::FileNavigator(std::filesystem::path data_dir, std::shared_ptr<EventBroadcast> events,
                             Connected connected, Start start)
    : file_(std::move(data_dir)),
      events_(std::move(events)),
      connected_(std::move(connected)),
      start_(std::move(start)) {}

Result<protocol::Navigation> FileNavigator::activate(const protocol::NavigationTarget& target) {
  protocol::Navigation navigation{platform::random_uuid(), target};
  {
    std::lock_guard lock(mutex_);
    if (auto stored = file_.store(navigation); !stored) return fail(stored.error());
  }
  if (events_) events_->send(protocol::event<protocol::events::Navigate>(navigation));
  // A desktop that connects meanwhile finds the navigation as pending.
  if (!connected_ || !connected_()) {
    if (auto started = start_(target); !started) return std::unexpected(started.error());
  }
  return navigation;
}

Result<std::optional<protocol::Navigation>> FileNavigator::pending() {
  auto loaded = file_.load();
  if (!loaded) return fail(loaded.error());
  return std::move(*loaded);
}

Result<bool> FileNavigator::acknowledge(std::string_view nonce) {
  std::lock_guard lock(mutex_);
  auto loaded = file_.load();
  if (!loaded) return fail(loaded.error());
  if (!*loaded || (*loaded)->nonce != nonce) return false;
  if (auto removed = file_.remove(); !removed) return fail(removed.error());
  return true;
}

std::shared_ptr<Navigator> default_navigator(const std::filesystem::path& data_dir,
                                             std::shared_ptr<EventBroadcast> events,
                                             const std::shared_ptr<DesktopLink>& link) {
  std::weak_ptr<DesktopLink> weak = link;
  auto connected = [weak] {
    auto l = weak.lock();
    return l && l->connected();
  };
  auto start = [data_dir](const protocol::NavigationTarget& target) {
    return start_desktop(data_dir, target);
  };
  return std::make_shared<FileNavigator>(data_dir, std::move(events), std::move(connected),
                                         std::move(start));
}

}  // namespace tarv::server
