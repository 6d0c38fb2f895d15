#pragma once
// The notification driver: a thread of its own that, whenever the store
// writes an outbox entry or one falls due (and on a slow safety pass),
// reads the due entries of the store's notification outbox, offers each to
// the paired phones, applies the user's notification preferences, claims
// the entry, shows it as an in-app notice to connected desktops or as a
// system notification, and settles the outcome in the store. It also owns
// the click path (see navigation.hpp) and the two requests the settings
// window sends ("notification.permission", "notification.test").

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tarv/json/value.hpp"
#include "tarv/phone/delivery.hpp"
#include "tarv/phone/error.hpp"
#include "tarv/phone/settings.hpp"
#include "tarv/platform/desktop_notifications.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/permissions.hpp"

namespace tarv::repository {
class Repository;
}

namespace tarv::phone {

// What the phone link does with a delivery; an empty member pushes nothing.
struct PhonePushes {
  // A valid delivery, with the preferences it is decided under, whether a
  // desktop is connected and the wall time.
  std::function<void(const Delivery&, const settings::Settings&, bool desktop_connected,
                     std::int64_t now_ms)>
      deliver;
  // The withdrawal of a key's notification.
  std::function<void(const std::string& key, const protocol::NavigationTarget&,
                     std::int64_t now_ms)>
      cancel;
};

// The driver's neighbours. Every function member may be empty: it then
// falls back as its comment says.
struct NotificationParts {
  std::filesystem::path data_dir;
  std::shared_ptr<repository::Repository> repository;
  // A fresh copy of the preferences for each decision (empty: the defaults).
  std::function<settings::Settings()> preferences;
  // The system's notifications (null: none can be shown).
  std::shared_ptr<platform::NotificationCenter> center;
  // Sends one JSON notification to the watching desktops; false when no
  // connection receives it (empty: nobody does).
  std::function<bool(json::Value notification)> publish;
  // Desktop windows connected now (null: none).
  std::shared_ptr<std::atomic<std::size_t>> ui_registrations;
  PhonePushes pushes;
  // Whether the user looks at this session right now: an active desktop
  // window shows it (empty: never).
  std::function<bool(const std::string& session_id, bool desktop_connected)> in_view;
  // Starts the desktop program on `target` when no desktop is connected
  // (empty: no desktop can be started).
  std::function<Result<void>(const protocol::NavigationTarget& target)> start_desktop;
};

// Timings of the driver; replaceable so tests need not wait out the real ones.
struct NotificationTiming {
  // How soon a pass follows one that could not finish the outbox (a full
  // batch, or the store failed).
  std::chrono::milliseconds pass{400};
  // The longest sleep: entries written by another connection are found
  // no later than this.
  std::chrono::milliseconds safety_pass{30000};
  std::int64_t key_spacing_ms = 5000;
  std::int64_t sound_spacing_ms = 2000;
  std::chrono::seconds decision_lifetime{10};
  std::chrono::milliseconds platform_limit{3000};
};

class NotificationDriver {
 public:
  using Timing = NotificationTiming;

  // Starts the driver thread and installs the click route.
  explicit NotificationDriver(NotificationParts parts, Timing timing = {});
  NotificationDriver(const NotificationDriver&) = delete;
  NotificationDriver& operator=(const NotificationDriver&) = delete;
  // Stops the thread and waits for it and for the click routers.
  ~NotificationDriver();

  // Called whenever a session is opened: the next pass makes the one-time
  // authorization request (when notifications are on). Never blocks.
  void request_permission_once();

  // "notification.permission": the system's stand, asking first with `request`.
  Result<protocol::Permission> permission(bool request);
  // "notification.test": a system notification that touches no store.
  Result<protocol::TestSent> send_test(bool sound);

  // The click path and "desktop.navigate" (navigation.cpp).
  Result<protocol::Navigation> activate(protocol::NavigationTarget target);
  Result<std::optional<protocol::Navigation>> pending_navigation();
  Result<bool> acknowledge_navigation(const std::string& nonce);

  // The shared state of the driver, its thread and its click routers.
  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tarv::phone
