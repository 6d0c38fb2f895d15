#pragma once
// The state the notification driver shares with its thread, its click
// routers and the requests that reach it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarv/phone/notification_driver.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::phone {

// The platform identifier of a notice shown inside the desktop.
inline constexpr std::string_view kInApp = "in-app";
// System notifications cannot be reached (no session bus here). The code
// is the one the desktop already maps to its own text.
inline constexpr std::string_view kHostRequiresBundle = "notification_host_requires_app_bundle";

struct NotificationDriver::State {
  State(NotificationParts p, Timing t) : parts(std::move(p)), timing(t) {}

  const NotificationParts parts;
  const Timing timing;

  std::atomic<bool> stop{false};
  std::atomic<bool> requested{false};
  std::atomic<bool> asked{false};
  // Serialises writes and removals of "pending-navigation.json".
  std::mutex navigation_lock;

  settings::Settings prefs() const;
  std::size_t desktops() const;
  bool center_available() const;
  bool publish(json::Value notification) const;

  // The driver thread's wait between passes. A pass starts by forgetting
  // the last wake time, so an entry written while it runs wakes the next
  // one; the wait then ends at `next_ms` (wall ms), at an earlier time
  // given by wake_by, at unpark, at stop or after `safety`. A commit of
  // another connection to the database (seen in its write-ahead log) is
  // looked at one `pass` later, and again at doubling intervals: the log
  // grows before the commit is visible (the writer may still be syncing),
  // so one look may come too early.
  void begin_pass();
  void park_until(std::int64_t next_ms, std::chrono::milliseconds safety);
  void wake_by(std::int64_t due_ms);
  void unpark();
  // Starts watching the store's write-ahead log; false when it cannot.
  bool watch_log();

  // The store's outbox commands. Claims and settles answer whether they
  // were applied; errors count as not applied.
  Result<json::Value> store(std::string_view method, json::Value params) const;
  bool claim(const Delivery& d) const;
  bool settle_error(const Delivery& d, std::string_view state,
                    std::optional<std::string_view> error_code) const;
  bool settle_platform(const Delivery& d, std::string_view state, std::string platform_id) const;
  bool cancel_native(const std::string& identifier) const;

  // Click routers: one short-lived thread per click, joined at the end.
  void start_router(std::string identifier);
  void join_routers();

  // A notification handed to the centre is clickable before the driver
  // has written its identifier to the store: a click can come back first.
  // While `presenting` the identifier, a click on it waits (at most
  // `limit`) for the record.
  void begin_presenting(const std::string& identifier);
  void end_presenting(const std::string& identifier);
  void wait_presented(const std::string& identifier, std::chrono::milliseconds limit);

 private:
  std::int64_t lowered_wake(std::int64_t due_ms);
  // How long until the next look owed after a log change; none once the
  // looks are over.
  std::optional<std::chrono::milliseconds> next_log_follow_up();
  std::mutex park_mutex;
  std::int64_t wake_at = 0;  // wall ms, under park_mutex
  // The looks owed after a log change, on the steady clock: the next one,
  // and the interval that led to it (each doubles the one before). They
  // keep their times however often other wake-ups cut a park short. The
  // driver thread's alone.
  std::optional<std::chrono::steady_clock::time_point> log_follow_up_at;
  std::chrono::milliseconds log_follow_up{0};
  // Cuts the driver's poll short (an eventfd), and the log's inotify watch.
  platform::UniqueFd wake_fd;
  platform::UniqueFd log_watch;

  std::mutex presenting_mutex;
  std::condition_variable presenting_ended;
  std::multiset<std::string> presenting;  // under presenting_mutex

  struct Router {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex routers_mutex;
  std::vector<Router> routers;
  bool routers_closed = false;
};

// Makes clicks on the centre's notifications reach the router.
void install_click_route(const std::shared_ptr<NotificationDriver::State>& state);

}  // namespace tarv::phone
