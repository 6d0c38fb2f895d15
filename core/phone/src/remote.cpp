#include "tarv/phone/remote.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "tarv/phone/host_key.hpp"
#include "tarv/phone/offer.hpp"
#include "tarv/phone/private_file.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/platform/settings_file.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/identity.hpp"

namespace tarv::phone {
namespace {

// A few paired phones' keys and names; a larger list is not one we wrote.
constexpr std::size_t kDevicesFileMaxBytes = 1024 * 1024;

protocol::SetAsideFile set_devices_aside(const std::filesystem::path& file,
                                         const std::string& reason) {
  auto kept = platform::set_aside_damaged(file, std::chrono::system_clock::now());
  std::fprintf(stderr, "%s not used: %s; %s\n", file.filename().c_str(), reason.c_str(),
               kept ? ("kept as " + kept->filename().string()).c_str()
                    : ("not moved aside: " + kept.error().chain()).c_str());
  protocol::SetAsideFile out{"remote/" + file.filename().string(), reason, std::nullopt};
  if (kept) out.kept_as = kept->filename().string();
  return out;
}

}  // namespace

std::int64_t now_ms() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  if (ms < 0) return 0;
  return ms > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                       : static_cast<std::int64_t>(ms);
}

Clock Clock::system() {
  return Clock{[] { return phone::now_ms(); }, [] { return std::chrono::steady_clock::now(); }};
}

void WakeSignal::raise() {
  std::vector<std::function<void()>> notify;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    for (const auto& [token, f] : watchers_) notify.push_back(f);
  }
  cv_.notify_all();
  for (auto& f : notify) f();
}

std::uint64_t WakeSignal::watch(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  const auto token = next_token_++;
  watchers_.emplace(token, std::move(notify));
  return token;
}

void WakeSignal::unwatch(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  watchers_.erase(token);
}

bool WakeSignal::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const auto start = generation_;
  return cv_.wait_for(lock, timeout, [&] { return generation_ != start; });
}

Result<std::shared_ptr<Remote>> Remote::create(const std::filesystem::path& data_dir,
                                               std::string relay_endpoint, Publish publish,
                                               Clock clock) {
  const auto folder = data_dir / "remote";
  if (auto ok = platform::private_directory(folder); !ok) return fail(ok.error().message);
  auto key = load_host_key(folder);
  if (!key) return std::unexpected(key.error());

  // An unusable list starts empty; it is moved aside first, so the next
  // save does not replace the only copy of the user's pairings. Each
  // phone's input right is what the file says, never more.
  std::vector<StoredDevice> devices;
  auto bytes = read_whole(folder / kDevicesFileName, kDevicesFileMaxBytes);
  std::optional<std::string> unusable;
  if (!bytes && !bytes.error().missing) unusable = bytes.error().reason;
  if (bytes) {
    if (auto stored = json::from_bytes<Stored>(*bytes))
      devices = std::move(stored->devices);
    else
      unusable = stored.error().text();
  }
  std::optional<protocol::SetAsideFile> moved;
  if (unusable) moved = set_devices_aside(folder / kDevicesFileName, *unusable);
  std::shared_ptr<Remote> remote(new Remote(folder, std::move(relay_endpoint), std::move(*key),
                                            std::move(devices), std::move(publish),
                                            std::move(clock)));
  remote->set_aside_ = std::move(moved);
  return remote;
}

Result<void> Remote::save(const std::vector<StoredDevice>& snapshot) const {
  const auto temp = folder_ / "devices.json.new";
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  return replace_private(temp, folder_ / kDevicesFileName,
                         json::to_text(Stored{snapshot}, json::Style::Pretty));
}

void Remote::changed() const {
  if (publish_) publish_(protocol::event<protocol::events::RemoteChanged>({}));
}

std::optional<protocol::RemoteDevice> Remote::device(const std::string& id) const {
  bool connected = false;
  {
    std::lock_guard lock(connections_mutex_);
    auto it = connections_.find(id);
    connected = it != connections_.end() && !it->second.empty();
  }
  std::lock_guard lock(devices_mutex_);
  for (const auto& d : devices_) {
    if (d.device == id) return d.public_record(connected);
  }
  return std::nullopt;
}

protocol::RemoteDevicesResult Remote::devices() const {
  protocol::RemoteDevicesResult out;
  // Lock order: connections, then devices, then link state.
  std::lock_guard connections(connections_mutex_);
  {
    std::lock_guard lock(devices_mutex_);
    for (const auto& d : devices_) {
      auto it = connections_.find(d.device);
      out.devices.push_back(d.public_record(it != connections_.end() && !it->second.empty()));
    }
  }
  if (!relay_configured()) {
    out.relay = "unconfigured";
    return out;
  }
  std::lock_guard state(state_mutex_);
  out.relay = state_.word;
  out.error = state_.error;
  return out;
}

std::vector<StoredDevice> Remote::stored_devices() const {
  std::lock_guard lock(devices_mutex_);
  return devices_;
}

Result<void> Remote::add_device(StoredDevice device) {
  std::vector<StoredDevice> snapshot;
  {
    std::lock_guard lock(devices_mutex_);
    std::erase_if(devices_, [&](const StoredDevice& d) { return d.device == device.device; });
    devices_.push_back(std::move(device));
    snapshot = devices_;
  }
  auto saved = save(snapshot);
  changed();
  wake_.raise();
  return saved;
}

Result<protocol::RemoteAnswered> Remote::revoke(const std::string& id) {
  std::vector<StoredDevice> snapshot;
  {
    std::lock_guard lock(devices_mutex_);
    if (std::erase_if(devices_, [&](const StoredDevice& d) { return d.device == id; }) == 0) {
      return fail("remote_device_unknown");
    }
    snapshot = devices_;
  }
  auto saved = save(snapshot);
  // The phone is unpaired in memory whatever the save did, so its live
  // sessions must not outlive the answer.
  std::vector<AbortHandle> sessions;
  {
    std::lock_guard lock(connections_mutex_);
    if (auto it = connections_.find(id); it != connections_.end()) {
      sessions = std::move(it->second);
      connections_.erase(it);
    }
  }
  for (auto& s : sessions) {
    if (s.abort) s.abort();
  }
  changed();
  wake_.raise();
  if (!saved) return std::unexpected(saved.error());
  return protocol::RemoteAnswered{true};
}

std::unique_ptr<Remote::Seen> Remote::connected(const std::string& id, AbortHandle handle) {
  const std::uint64_t handle_id = handle.id;
  {
    std::lock_guard lock(connections_mutex_);
    connections_[id].push_back(std::move(handle));
  }
  std::vector<StoredDevice> snapshot;
  {
    std::lock_guard lock(devices_mutex_);
    for (auto& d : devices_) {
      if (d.device == id) d.last_seen_ms = clock_.now_ms();
    }
    snapshot = devices_;
  }
  (void)save(snapshot);  // a failure here costs only the last-seen time
  changed();
  return std::make_unique<Seen>(id, shared_from_this(), handle_id);
}

Remote::Seen::~Seen() { remote_->drop_session(device_, handle_id_); }

void Remote::drop_session(const std::string& device, std::uint64_t handle_id) {
  {
    std::lock_guard lock(connections_mutex_);
    if (auto it = connections_.find(device); it != connections_.end()) {
      std::erase_if(it->second, [&](const AbortHandle& h) { return h.id == handle_id; });
      if (it->second.empty()) connections_.erase(it);
    }
  }
  changed();
}

void Remote::set_state(std::string word, std::optional<std::string> error) {
  {
    std::lock_guard lock(state_mutex_);
    LinkState next{std::move(word), std::move(error)};
    if (next == state_) return;
    state_ = std::move(next);
  }
  changed();
}

bool Remote::wanted() const {
  {
    std::lock_guard lock(devices_mutex_);
    if (!devices_.empty()) return true;
  }
  const auto now = clock_.now_ms();
  std::lock_guard lock(codes_mutex_);
  return std::ranges::any_of(codes_, [&](const auto& c) { return c.second > now; });
}

void Remote::update_desktop_presence(bool active, std::optional<std::uint64_t> idle_secs,
                                     std::optional<std::string> viewing_session) {
  std::lock_guard lock(presence_mutex_);
  presence_ = DesktopPresenceState{idle_secs, std::move(viewing_session), active, clock_.mono()};
}

bool Remote::active_presence_locked(bool desktop_connected) const {
  if (!desktop_connected || !presence_ || !presence_->active) return false;
  if (clock_.mono() - presence_->at > std::chrono::seconds(60)) return false;
  return !presence_->idle_secs || *presence_->idle_secs < 120;
}

bool Remote::desktop_is_active(bool desktop_connected) const {
  std::lock_guard lock(presence_mutex_);
  return active_presence_locked(desktop_connected);
}

bool Remote::desktop_is_viewing(std::string_view session_id, bool desktop_connected) const {
  std::lock_guard lock(presence_mutex_);
  return active_presence_locked(desktop_connected) && presence_->viewing_session &&
         *presence_->viewing_session == session_id;
}

void Remote::drop_expired_codes(std::int64_t now) {
  std::erase_if(codes_, [&](const auto& c) { return c.second <= now; });
}

Result<protocol::RemoteOffer> Remote::pair_begin() {
  if (!relay_configured()) return fail("remote_relay_unconfigured");
  remote::Bytes32 bytes{};
  if (auto r = remote::random_fill(bytes.data(), bytes.size()); !r) {
    return std::unexpected(r.error());
  }
  Offer offer;
  offer.code = remote::b64(bytes);
  remote::wipe(bytes.data(), bytes.size());
  const std::int64_t now = clock_.now_ms();
  offer.expires_ms = now > std::numeric_limits<std::int64_t>::max() - kOfferLifetimeMs
                         ? std::numeric_limits<std::int64_t>::max()
                         : now + kOfferLifetimeMs;
  {
    std::lock_guard lock(codes_mutex_);
    drop_expired_codes(clock_.now_ms());
    codes_[offer.code] = offer.expires_ms;
  }
  const auto pub = host_key_.public_key();
  offer.relay = relay_endpoint_;
  offer.host = remote::host_id(pub);
  offer.hpk = remote::b64(pub);
  offer.name = computer_name();
  wake_.raise();
  return protocol::RemoteOffer{offer.uri(), offer.expires_ms};
}

bool Remote::take_code(const std::string& code) {
  std::lock_guard lock(codes_mutex_);
  drop_expired_codes(clock_.now_ms());
  return codes_.erase(code) == 1;
}

std::future<bool> Remote::await_answer(const std::string& id) {
  return wait_for_consent(id).answer;
}

ConsentWait Remote::wait_for_consent(const std::string& id) {
  auto promise = std::make_shared<std::promise<bool>>();
  ConsentWait wait{promise->get_future(), 0};
  Waiting earlier;
  {
    std::lock_guard lock(waiting_mutex_);
    wait.ticket = next_ticket_++;
    earlier = std::exchange(waiting_[id], Waiting{wait.ticket, std::move(promise)});
  }
  // The earlier wait ends as refused rather than hanging on.
  if (earlier.answer) earlier.answer->set_value(false);
  return wait;
}

void Remote::stop_waiting(const std::string& id) {
  std::lock_guard lock(waiting_mutex_);
  waiting_.erase(id);
}

void Remote::stop_waiting(const std::string& id, std::uint64_t ticket) {
  std::lock_guard lock(waiting_mutex_);
  if (auto it = waiting_.find(id); it != waiting_.end() && it->second.ticket == ticket)
    waiting_.erase(it);
}

void Remote::pairing_requested(const std::string& id, const std::string& name) const {
  if (publish_)
    publish_(protocol::event<protocol::events::PairingRequested>(
        protocol::RemotePairingRequest{id, name}));
}

Result<protocol::RemoteAnswered> Remote::pair_answer(const std::string& id, bool allow) {
  std::shared_ptr<std::promise<bool>> entry;
  {
    std::lock_guard lock(waiting_mutex_);
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return fail("remote_pairing_not_waiting");
    entry = std::move(it->second.answer);
    waiting_.erase(it);
  }
  entry->set_value(allow);  // a waiter that left already simply never reads it
  return protocol::RemoteAnswered{true};
}

}  // namespace tarv::phone
