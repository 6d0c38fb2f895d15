/*
 * Builds the notification driver from the parts the service has, then exposes it in two ways: as
 * request methods in the dispatcher chain and as the desktop's navigator. Startup fills a set of
 * callbacks for preferences, publishing, phone pushes and starting the desktop, and moves them
 * into the driver. These callbacks hold shared pointers to what they use, so they stay usable
 * after startup returns. The dispatcher wrapper is added in a second step, which depends on the
 * driver made in the first.
 */
#include "desktop/notification_methods.hpp"

#include <algorithm>
#include <cstdio>

#include "tarv/display/sidebar_projection.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/notification_driver.hpp"
#include "tarv/phone/push.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/platform/desktop_notifications.hpp"
#include "tarv/platform/main_loop.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/server/desktop_link.hpp"
#include "tarv/server/desktop_program.hpp"

namespace tarv::server {

namespace {

// The server names the notification backend of this platform.
constexpr std::string_view kBackend = "freedesktop";
// Bounds the main-loop probe, so that a stuck loop turns into an error answer and not an endless
// wait.
constexpr auto kProbeLimit = std::chrono::seconds(2);
// The server ids of shown notifications, kept across restarts.
constexpr std::string_view kShownIdsFile = "notification-ids";

// Flattens the phone error into one text, whereas the navigator's conversion below keeps code and
// cause apart.
Result<json::Value> from_phone(const phone::Error& e) { return fail(e.text()); }

class NotificationMethods final : public ServicesDispatcher {
 public:
  NotificationMethods(std::shared_ptr<ServicesDispatcher> next,
                      std::shared_ptr<phone::NotificationDriver> driver,
                      std::shared_ptr<phone::SettingsStore> settings, platform::MainLoop* loop)
      : next_(std::move(next)),
        driver_(std::move(driver)),
        settings_(std::move(settings)),
        loop_(loop) {}

  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    if (method == "notification.runtime") {
      if (auto r = platform::probe(loop_, kProbeLimit); !r) return fail(r.error().message);
      json::Object answer;
      answer.set("backend", json::Value(kBackend));
      // Only reached when the probe succeeded; a loop that does not respond gives an error, never
      // a false here.
      answer.set("callback_loop_ready", json::Value(true));
      return json::Value(std::move(answer));
    }
    if (method == "notification.permission") {
      auto p = json::from_value<protocol::PermissionParams>(params);
      if (!p) return fail(protocol::parameter_refusal(p.error()));
      auto answer = driver_->permission(p->request);
      if (!answer) return from_phone(answer.error());
      return json::to_value(*answer);
    }
    if (method == "notification.test") {
      // Without a settings store the test is sent silently.
      const bool sound = settings_ && settings_->get().notification_sound;
      auto answer = driver_->send_test(sound);
      if (!answer) return from_phone(answer.error());
      return json::to_value(*answer);
    }
    return next_->run(method, params);
  }

 private:
  std::shared_ptr<ServicesDispatcher> next_;
  std::shared_ptr<phone::NotificationDriver> driver_;
  std::shared_ptr<phone::SettingsStore> settings_;
  platform::MainLoop* loop_;
};

// The driver's hand-over as the desktop methods see it.
class DriverNavigator final : public Navigator {
 public:
  explicit DriverNavigator(std::shared_ptr<phone::NotificationDriver> driver)
      : driver_(std::move(driver)) {}

  Result<protocol::Navigation> activate(const protocol::NavigationTarget& target) override {
    auto navigation = driver_->activate(target);
    if (!navigation) return from_phone_error(navigation.error());
    return std::move(*navigation);
  }
  Result<std::optional<protocol::Navigation>> pending() override {
    auto pending = driver_->pending_navigation();
    if (!pending) return from_phone_error(pending.error());
    return std::move(*pending);
  }
  Result<bool> acknowledge(std::string_view nonce) override {
    auto done = driver_->acknowledge_navigation(std::string(nonce));
    if (!done) return from_phone_error(done.error());
    return *done;
  }

 private:
  // The code becomes the error itself and a non-empty cause is appended to its chain, so a caller
  // can still match on the bare code.
  static std::unexpected<Error> from_phone_error(const phone::Error& e) {
    Error error(e.code);
    if (!e.cause.empty()) error.causes.push_back(e.cause);
    return std::unexpected(std::move(error));
  }

  std::shared_ptr<phone::NotificationDriver> driver_;
};

// Deliveries and withdrawals also go to the paired phones, with the number
// of sessions that need the user as the badge (none without push targets).
phone::PhonePushes phone_pushes(std::shared_ptr<phone::Remote> remote,
                                std::shared_ptr<repository::Repository> repo) {
  // Without a remote neither callback is set.
  if (!remote) return {};
  // One tracker is shared by both callbacks, so a withdrawal works with the same record as the
  // delivery before it.
  auto tracker = std::make_shared<phone::PushTracker>();
  auto badge = [remote, repo]() -> std::optional<std::uint32_t> {
    // Checked before the snapshot, so the sessions are not read when there is no phone to push to.
    if (remote->push_targets().empty() || !repo) return std::nullopt;
    auto snapshot = repo->snapshot();
    if (!snapshot) return std::nullopt;
    const auto count = std::count_if(snapshot->sessions.begin(), snapshot->sessions.end(),
                                     [](const auto& s) { return display::needs_you(s); });
    // Capped at 999: 1200 waiting sessions give 999, while 3 give 3. No waiting session gives 0,
    // which is a known badge and differs from the empty result above.
    return static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(count, 999));
  };
  phone::PhonePushes pushes;
  pushes.deliver = [remote, tracker, badge](const phone::Delivery& d,
                                            const phone::settings::Settings& prefs,
                                            bool desktop_connected, std::int64_t now_ms) {
    const phone::PushAlert alert{d.key, d.delivery_id, d.kind, d.title, d.body, d.target};
    const auto count = badge();
    // The flag tells an unknown badge from a zero one: no snapshot passes false and 0, no waiting
    // session passes true and 0.
    phone::dispatch_delivery(*remote, *tracker, alert, prefs, desktop_connected, count.has_value(),
                             count.value_or(0), now_ms);
  };
  pushes.cancel = [remote, tracker, badge](const std::string& key,
                                           const protocol::NavigationTarget& target,
                                           std::int64_t now_ms) {
    const auto count = badge();
    phone::dispatch_cancel(*remote, *tracker, key, target, count.has_value(), count.value_or(0),
                           now_ms);
  };
  return pushes;
}

}  // namespace

// The desktop link must already be set, since it is dereferenced here without a check. The event
// channel and the phone remote are captured as they are now; replacing them in the services later
// does not reach the driver.
void start_notifications(Services& services, const std::filesystem::path& data_dir,
                         std::shared_ptr<repository::Repository> repo,
                         platform::MainLoop* main_loop) {
  if (!services.settings) {
    if (auto opened = phone::SettingsStore::open(data_dir))
      services.settings = std::shared_ptr<phone::SettingsStore>(std::move(*opened));
    else
      std::fprintf(stderr, "preferences unavailable, notifications use the defaults: %s\n",
                   opened.error().text().c_str());
  }
  phone::NotificationParts parts;
  parts.data_dir = data_dir;
  parts.repository = std::move(repo);
  // The store is asked on every call, so the driver sees later changes to the preferences. With no
  // store the callback stays unset.
  if (auto settings = services.settings) parts.preferences = [settings] { return settings->get(); };
  if (main_loop)
    parts.center = platform::FreedesktopNotifications::start(*main_loop, data_dir / kShownIdsFile);
  parts.publish = [events = services.events](json::Value notification) {
    // False tells the driver that nobody was listening; true means only that the notification was
    // sent to the channel.
    if (!events || events->receivers() == 0) return false;
    events->send(std::move(notification));
    return true;
  };
  parts.ui_registrations = services.desktop->window_count();
  // Reads the repository from the parts because the parameter was moved from above and is now
  // empty.
  parts.pushes = phone_pushes(services.phone, parts.repository);
  if (auto remote = services.phone)
    parts.in_view = [remote](const std::string& session_id, bool desktop_connected) {
      return remote->desktop_is_viewing(session_id, desktop_connected);
    };
  parts.start_desktop =
      [data_dir](const protocol::NavigationTarget& target) -> phone::Result<void> {
    auto started = start_desktop(data_dir, target);
    if (!started) return phone::fail("desktop_activation_failed", started.error().chain());
    return {};
  };
  services.notifications = std::make_shared<phone::NotificationDriver>(std::move(parts));
  // Clicks and "desktop.navigate" share one navigation file and its lock.
  services.desktop->set_navigator(std::make_shared<DriverNavigator>(services.notifications));
}

// Call after the driver has been started: without one this returns and leaves the dispatcher chain
// as it was. The old dispatcher is moved into the wrapper, which then takes its place, so a second
// call would wrap it twice.
void add_notification_methods(Services& services, platform::MainLoop* main_loop) {
  if (!services.notifications) return;
  services.dispatcher = std::make_shared<NotificationMethods>(
      std::move(services.dispatcher), services.notifications, services.settings, main_loop);
}

}  // namespace tarv::server
