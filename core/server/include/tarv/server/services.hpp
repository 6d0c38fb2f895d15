#pragma once
// The long-lived service components that method handlers use, built once at
// start-up after the store is open. Components that later work fills in
// (preferences, hook inbox, file and search services, the phone link, the
// notification driver, the services dispatcher) are reached through the
// small interfaces below; the defaults answer the way a service answers
// when that work is not available.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/value.hpp"
#include "tarv/server/desktop_link.hpp"
#include "tarv/server/error.hpp"

namespace tarv::repository {
class Repository;
}
namespace tarv::files {
class FileService;
}
namespace tarv::phone {
class NotificationDriver;
class Remote;
class SettingsStore;
}  // namespace tarv::phone
namespace tarv::platform {
class MainLoop;
}

namespace tarv::server {

class RemoteFileStore;

// Service events (notices, navigation, phone changes) for every local
// connection: a broadcast of JSON notifications that keeps the last 128; a
// receiver that falls further behind is told so once and skips ahead.
class EventBroadcast {
 public:
  static constexpr std::size_t capacity = 128;

  class Receiver {
   public:
    // The next event; nullopt when none is waiting. `lagged` is set when the
    // receiver lost events since its last call.
    std::optional<json::Value> next(bool& lagged);
    bool ready() const;
    bool closed() const;

   private:
    friend class EventBroadcast;
    std::shared_ptr<EventBroadcast> source_;
    std::uint64_t position_ = 0;
  };

  // Sends to every receiver; `notify` hooks (one per receiver) are called
  // after the event is stored, from the sending thread.
  void send(json::Value event);
  // Connections that receive what is sent now.
  std::size_t receivers() const;
  Receiver subscribe(const std::shared_ptr<EventBroadcast>& self);
  void close();
  // Called on every send and on close; returns a token for unwatch.
  std::uint64_t watch(std::function<void()> notify);
  void unwatch(std::uint64_t token);

 private:
  mutable std::mutex mutex_;
  std::vector<json::Value> ring_ = std::vector<json::Value>(capacity);
  std::uint64_t sent_ = 0;
  bool closed_ = false;
  std::uint64_t next_token_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> watchers_;
};

// A counting semaphore taken without waiting.
class Permits {
 public:
  explicit Permits(std::size_t count) : free_(count) {}
  bool try_take() {
    std::lock_guard lock(mutex_);
    if (free_ == 0) return false;
    --free_;
    return true;
  }
  void give_back() {
    std::lock_guard lock(mutex_);
    ++free_;
  }

 private:
  std::mutex mutex_;
  std::size_t free_;
};

// The user's preferences as the server reads them.
class Preferences {
 public:
  virtual ~Preferences() = default;
  // "terminal_theme" of the stored preferences, nothing when none is stored.
  virtual std::optional<std::string> terminal_theme() const = 0;
  // "remote_tunnel_enabled": phones' port tunnels are off unless switched on.
  virtual bool remote_tunnel_enabled() const { return false; }
};

// The hook-event inbox and the hook repair of agent integration.
class AgentHooks {
 public:
  virtual ~AgentHooks() = default;
  // Ingests the inbox (blocking); true when events are left for another
  // pass soon (some could not be taken yet, a pass's share was used up,
  // or the pass failed).
  virtual bool drain_inbox() = 0;
  // Re-applies one agent's hooks when its configuration drifted (blocking).
  virtual void repair_if_drifted(std::string_view provider_id) = 0;
  // Reconciles every integrated agent's hooks once at start (blocking).
  virtual void reconcile_hooks() = 0;
};

// The methods of the service families ("files.", "session.", "settings.",
// ...) that the core-level requests do not answer themselves. Blocking;
// called on the blocking pool.
class ServicesDispatcher {
 public:
  virtual ~ServicesDispatcher() = default;
  virtual Result<json::Value> run(std::string_view method, const json::Value& params) = 0;
};

struct Services {
  // The one preferences store ("preferences.json"); `preferences` reads it.
  std::shared_ptr<phone::SettingsStore> settings;
  std::shared_ptr<Preferences> preferences;
  // The desktop's windows, presence and navigation hand-over.
  std::shared_ptr<DesktopLink> desktop = std::make_shared<DesktopLink>();
  std::shared_ptr<EventBroadcast> events;
  std::shared_ptr<AgentHooks> hooks;
  std::shared_ptr<ServicesDispatcher> dispatcher;
  // The registry of paired phones: host key, devices, offers, live phone
  // sessions and the relay link's state.
  std::shared_ptr<phone::Remote> phone;
  // Grants and previews of the files phones read.
  std::shared_ptr<RemoteFileStore> remote_files;
  // The file service whose invalidations every local connection forwards
  // as "files.changed"; null when it could not start.
  std::shared_ptr<files::FileService> files;
  std::shared_ptr<Permits> file_permits = std::make_shared<Permits>(4);
  std::shared_ptr<Permits> search_permits = std::make_shared<Permits>(2);
  // The notification driver with its click path; null until it started.
  std::shared_ptr<phone::NotificationDriver> notifications;

  // Builds the container for a data directory and its store; fails when the
  // preferences cannot be loaded, the phone folder cannot be made private
  // or the host key is unreadable.
  static Result<Services> create(const std::filesystem::path& data_dir,
                                 const std::shared_ptr<repository::Repository>& repository);
};

}  // namespace tarv::server
