#pragma once
// The service's one registry of paired phones: host key, paired devices,
// open pairing codes, phones waiting for consent, live phone sessions, the
// relay link's state and the desktop's last presence. Each part has a lock
// of its own, held only for in-memory work, never across a file write.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/json/value.hpp"
#include "tarv/phone/error.hpp"
#include "tarv/phone/relay_push.hpp"
#include "tarv/phone/stored_device.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/remote/key.hpp"

namespace tarv::phone {

inline constexpr const char* kDevicesFileName = "devices.json";
inline constexpr std::int64_t kOfferLifetimeMs = 600000;

// Ends one live phone session; handles are told apart by `id`.
struct AbortHandle {
  std::uint64_t id = 0;
  std::function<void()> abort;
};

// Publishes one notification, already in its JSON-RPC envelope, on the
// service-event broadcast to the connected desktops.
using Publish = std::function<void(json::Value notification)>;

// Wall time in milliseconds since the epoch, and the monotonic clock;
// replaceable so expiries can be tested without waiting.
struct Clock {
  std::function<std::int64_t()> now_ms;
  std::function<std::chrono::steady_clock::time_point()> mono;
  static Clock system();
};

// The wall clock as the registry counts it: 0 before the epoch.
std::int64_t now_ms();

struct LinkState {
  // "off", "connecting", "online", "failed"; the registry answers
  // "unconfigured" while no relay is configured.
  std::string word = "off";
  std::optional<std::string> error;
  friend bool operator==(const LinkState&, const LinkState&) = default;
};

struct DesktopPresenceState {
  std::optional<std::uint64_t> idle_secs;
  std::optional<std::string> viewing_session;
  bool active = false;
  std::chrono::steady_clock::time_point at;
};

// Wakes every waiter present when it is raised.
class WakeSignal {
 public:
  void raise();
  // Waits until a raise after this call began, or `timeout`; true if raised.
  bool wait_for(std::chrono::milliseconds timeout);
  // Calls `notify` (from the raising thread) on every later raise, for
  // waiters that cannot block; the token ends it.
  std::uint64_t watch(std::function<void()> notify);
  void unwatch(std::uint64_t token);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t generation_ = 0;
  std::uint64_t next_token_ = 1;
  std::map<std::uint64_t, std::function<void()>> watchers_;
};

// A phone's push registration: where its pushes go.
struct PushTarget {
  std::string device;
  std::string token;
  std::string env;
};

// A phone waiting for the desktop user's consent; `ticket` tells this wait
// from a later one of the same phone.
struct ConsentWait {
  std::future<bool> answer;
  std::uint64_t ticket = 0;
};

class Remote : public std::enable_shared_from_this<Remote> {
 public:
  // Makes "remote" in the data directory private, loads or creates the
  // host key and reads the paired phones (an unreadable list starts empty).
  static Result<std::shared_ptr<Remote>> create(const std::filesystem::path& data_dir,
                                                std::string relay_endpoint, Publish publish,
                                                Clock clock = Clock::system());

  // A live phone session; dropping it takes the session off the table.
  class Seen {
   public:
    Seen(std::string device, std::shared_ptr<Remote> remote, std::uint64_t handle_id)
        : device_(std::move(device)), remote_(std::move(remote)), handle_id_(handle_id) {}
    Seen(const Seen&) = delete;
    Seen& operator=(const Seen&) = delete;
    ~Seen();

   private:
    std::string device_;
    std::shared_ptr<Remote> remote_;
    std::uint64_t handle_id_;
  };

  [[nodiscard]] const remote::Key& host_key() const { return host_key_; }
  [[nodiscard]] const std::string& relay_endpoint() const { return relay_endpoint_; }
  // Whether a relay was given at start; without one no phone can reach
  // this computer, so there is no link to keep and no code to offer.
  [[nodiscard]] bool relay_configured() const { return !relay_endpoint_.empty(); }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  // The list of paired phones its creation moved aside, if it did.
  [[nodiscard]] const std::optional<protocol::SetAsideFile>& set_aside() const {
    return set_aside_;
  }

  Result<void> save(const std::vector<StoredDevice>& snapshot) const;
  void changed() const;

  [[nodiscard]] std::optional<protocol::RemoteDevice> device(const std::string& id) const;
  [[nodiscard]] protocol::RemoteDevicesResult devices() const;
  [[nodiscard]] std::vector<StoredDevice> stored_devices() const;
  // Adds a newly paired phone, replacing an earlier record of the same id.
  Result<void> add_device(StoredDevice device);
  // Unpairs a phone and ends its live sessions; the sessions end even when
  // saving the shorter list fails, whose error is then the answer.
  Result<protocol::RemoteAnswered> revoke(const std::string& id);
  std::unique_ptr<Seen> connected(const std::string& id, AbortHandle handle);

  void set_state(std::string word, std::optional<std::string> error);
  [[nodiscard]] bool wanted() const;
  WakeSignal& wake() { return wake_; }

  void update_desktop_presence(bool active, std::optional<std::uint64_t> idle_secs,
                               std::optional<std::string> viewing_session);
  [[nodiscard]] bool desktop_is_active(bool desktop_connected) const;
  // The active desktop window shows this session in its focused pane.
  [[nodiscard]] bool desktop_is_viewing(std::string_view session_id, bool desktop_connected) const;

  // Pairing: a one-time code valid for ten minutes; refused
  // ("remote_relay_unconfigured") while no relay is configured.
  Result<protocol::RemoteOffer> pair_begin();
  bool take_code(const std::string& code);
  // Registers a phone waiting for consent (ending an earlier wait for the
  // same id); the future gets the desktop user's answer.
  std::future<bool> await_answer(const std::string& id);
  void stop_waiting(const std::string& id);
  ConsentWait wait_for_consent(const std::string& id);
  // Removes the entry only while it is still this wait's own, so a phone
  // that was replaced does not take its successor's entry away.
  void stop_waiting(const std::string& id, std::uint64_t ticket);
  Result<protocol::RemoteAnswered> pair_answer(const std::string& id, bool allow);
  // "remote.pairing_requested" for the desktop's consent prompt.
  void pairing_requested(const std::string& id, const std::string& name) const;

  // ---- pushes ----
  Result<protocol::RemotePushRegistered> register_push(const std::string& id,
                                                       const protocol::RemotePushRegisterParams& p);
  [[nodiscard]] std::optional<PushTarget> push_target(const std::string& id) const;
  [[nodiscard]] std::vector<PushTarget> push_targets() const;
  void attach_relay_push(std::shared_ptr<RelayPushQueue> queue);
  // Detaches `queue` only if it is still the attached one.
  void detach_relay_push(const RelayPushQueue* queue);
  // Without waiting; false when the push was dropped (no link, full, closed).
  bool enqueue_relay_push(const std::string& id, json::Value frame);
  // Waits up to `patience` for room; fails ("relay_offline") when there is
  // no link or the queue closed or stayed full.
  Result<void> send_relay_push(const std::string& id, json::Value frame,
                               std::shared_ptr<std::promise<PushReply>> reply,
                               std::chrono::milliseconds patience);
  void record_push_outcome(const std::string& id, const std::string& status,
                           const std::optional<std::string>& reason);

 private:
  std::optional<protocol::SetAsideFile> set_aside_;
  Remote(std::filesystem::path folder, std::string relay_endpoint, remote::Key host_key,
         std::vector<StoredDevice> devices, Publish publish, Clock clock)
      : folder_(std::move(folder)),
        relay_endpoint_(std::move(relay_endpoint)),
        host_key_(std::move(host_key)),
        devices_(std::move(devices)),
        publish_(std::move(publish)),
        clock_(std::move(clock)) {}

  void drop_session(const std::string& device, std::uint64_t handle_id);
  void drop_expired_codes(std::int64_t now);  // codes_mutex_ held

  const std::filesystem::path folder_;
  const std::string relay_endpoint_;
  const remote::Key host_key_;

  mutable std::mutex devices_mutex_;
  std::vector<StoredDevice> devices_;
  mutable std::mutex codes_mutex_;
  std::map<std::string, std::int64_t> codes_;
  std::mutex waiting_mutex_;
  struct Waiting {
    std::uint64_t ticket = 0;
    std::shared_ptr<std::promise<bool>> answer;
  };
  std::map<std::string, Waiting> waiting_;
  std::uint64_t next_ticket_ = 1;
  mutable std::mutex push_mutex_;
  std::shared_ptr<RelayPushQueue> push_queue_;
  mutable std::mutex connections_mutex_;
  std::map<std::string, std::vector<AbortHandle>> connections_;
  mutable std::mutex state_mutex_;
  LinkState state_;
  // The last report is recent, says the window is active and the user is
  // not away; presence_mutex_ is held.
  bool active_presence_locked(bool desktop_connected) const;
  mutable std::mutex presence_mutex_;
  std::optional<DesktopPresenceState> presence_;
  WakeSignal wake_;

  Publish publish_;
  Clock clock_;
};

}  // namespace tarv::phone
