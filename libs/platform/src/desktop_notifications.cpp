#include "tarv/platform/desktop_notifications.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <variant>

#include "tarv/platform/main_loop.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

std::string_view name(Authorization a) {
  switch (a) {
    case Authorization::not_determined: return "notdetermined";
    case Authorization::denied: return "denied";
    case Authorization::authorized: return "authorized";
    case Authorization::provisional: return "provisional";
    case Authorization::ephemeral: return "ephemeral";
    case Authorization::unknown: break;
  }
  return "unknown";
}

std::string_view name(AlertSetting a) {
  switch (a) {
    case AlertSetting::not_supported: return "notsupported";
    case AlertSetting::disabled: return "disabled";
    case AlertSetting::enabled: return "enabled";
    case AlertSetting::unknown: break;
  }
  return "unknown";
}

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "TARV-vezu";
// Notifications remembered for closing and click routing; the oldest go
// first, long after the server has dropped them.
constexpr std::size_t kShownLimit = 256;

// One notification the server showed for us, and which server it was: a
// server that restarted numbers its notifications afresh, so an id is
// only ever used with the owner that gave it.
struct Shown {
  std::string identifier;
  std::uint32_t id = 0;
  std::string owner;
};

bool plain_token(std::string_view s, std::size_t longest) {
  if (s.empty() || s.size() > longest) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
}

// One line per notification: identifier, owner, id. Lines that do not
// read are skipped: the file is a cache of what the server shows.
std::vector<Shown> load_shown(const std::filesystem::path& file) {
  std::vector<Shown> shown;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && shown.size() < kShownLimit) {
    std::istringstream fields(line);
    Shown s;
    unsigned long long id = 0;
    if (!(fields >> s.identifier >> s.owner >> id)) continue;
    if (!plain_token(s.identifier, 128) || !plain_token(s.owner, 255) || id == 0 ||
        id > 0xffffffffULL)
      continue;
    s.id = static_cast<std::uint32_t>(id);
    shown.push_back(std::move(s));
  }
  return shown;
}

std::string dbus_error_text(const sd_bus_error* e) {
  if (!e || !e->name) return "notification bus error";
  std::string text = e->name;
  if (e->message && *e->message) text += std::string(": ") + e->message;
  return text;
}

std::string errno_text(std::string_view what, int r) {
  return std::string(what) + ": " + std::strerror(-r);
}

// A reply awaited by another thread, completed once.
template <class T>
class Outcome {
 public:
  void complete(Result<T> r) {
    {
      std::lock_guard lock(mutex_);
      if (value_) return;
      value_ = std::move(r);
    }
    cv_.notify_all();
  }
  std::optional<Result<T>> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Result<T>> value_;
};

}  // namespace

struct FreedesktopNotifications::Shared {
  explicit Shared(std::filesystem::path file) : ids_file(std::move(file)) {}

  const std::filesystem::path ids_file;
  std::atomic<bool> connected{false};

  std::mutex mutex;
  std::vector<Shown> shown;  // oldest first
  ResponseHandler handler;
  std::weak_ptr<Bus> bus;
  std::weak_ptr<Keeper> keeper;

  // Holding `mutex`. A failed write only costs routing after a restart.
  void save() {
    std::string text;
    for (const auto& s : shown)
      text += s.identifier + ' ' + s.owner + ' ' + std::to_string(s.id) + '\n';
    (void)write_private_file_atomic(ids_file, text);
  }

  std::optional<std::uint32_t> id_of(std::string_view identifier, std::string_view owner) {
    std::lock_guard lock(mutex);
    for (const auto& s : shown)
      if (s.identifier == identifier && s.owner == owner) return s.id;
    return std::nullopt;
  }

  void remember(std::string identifier, std::uint32_t id, std::string owner) {
    std::lock_guard lock(mutex);
    std::erase_if(shown, [&](const Shown& s) {
      return s.identifier == identifier || (s.id == id && s.owner == owner);
    });
    shown.push_back({std::move(identifier), id, std::move(owner)});
    if (shown.size() > kShownLimit) shown.erase(shown.begin());
    save();
  }

  void forget(std::uint32_t id, std::string_view owner) {
    std::lock_guard lock(mutex);
    const auto before = shown.size();
    std::erase_if(shown, [&](const Shown& s) { return s.id == id && s.owner == owner; });
    if (shown.size() != before) save();
  }

  // A server that went away took its notifications with it.
  void keep_only(std::string_view owner) {
    std::lock_guard lock(mutex);
    const auto before = shown.size();
    std::erase_if(shown, [&](const Shown& s) { return s.owner != owner; });
    if (shown.size() != before) save();
  }

  // A bus that went away took every server's notifications with it, and
  // a restarted bus hands out the same unique names again: ids remembered
  // from before would route a new server's clicks to old sessions.
  void forget_all() {
    std::lock_guard lock(mutex);
    if (shown.empty()) return;
    shown.clear();
    save();
  }

  std::optional<std::string> identifier_of(std::uint32_t id, std::string_view owner) {
    std::lock_guard lock(mutex);
    for (const auto& s : shown)
      if (s.id == id && s.owner == owner) return s.identifier;
    return std::nullopt;
  }
};

// The bus connection, on the loop's thread only.
struct FreedesktopNotifications::Bus final : PollSource {
  Bus(sd_bus* b, std::shared_ptr<Shared> s) : bus(b), shared(std::move(s)) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  ~Bus() override {
    shared->connected = false;
    for (auto* slot : slots) sd_bus_slot_unref(slot);
    // Pending calls' slots are freed with the bus; their waiters time out.
    sd_bus_flush_close_unref(bus);
  }

  sd_bus* bus;
  std::shared_ptr<Shared> shared;
  std::vector<sd_bus_slot*> slots;
  bool broken = false;
  // The unique name of the notification server; signals from anyone else
  // are not believed.
  std::string owner;
  std::optional<std::vector<std::string>> capabilities;

  int poll_fd() override { return broken ? -1 : sd_bus_get_fd(bus); }
  short poll_events() override {
    const int e = broken ? 0 : sd_bus_get_events(bus);
    return static_cast<short>(e < 0 ? 0 : e);
  }
  std::optional<std::chrono::milliseconds> poll_timeout() override {
    std::uint64_t at = 0;
    if (broken || sd_bus_get_timeout(bus, &at) < 0 || at == UINT64_MAX) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    if (at <= now_us) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds((at - now_us + 999) / 1000);
  }
  void dispatch() override {
    if (broken) return;
    for (;;) {
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        // The session bus went away; system notifications are unavailable
        // until the keeper reconnects, and deliveries fall back as the
        // driver decides meanwhile.
        broken = true;
        shared->connected = false;
        return;
      }
      if (r == 0) return;
    }
  }

  using Done = std::function<void(sd_bus_message* reply)>;

  // Sends `m` and calls `done` with its reply (an error reply when the
  // server failed or `limit` passed). `done` is dropped unrun when the bus
  // closes first.
  Result<void> call(sd_bus_message* m, std::chrono::milliseconds limit, Done done) {
    auto* pending = new Done(std::move(done));
    sd_bus_slot* slot = nullptr;
    const auto usec = static_cast<std::uint64_t>(limit.count()) * 1000u;
    const int r = sd_bus_call_async(bus, &slot, m, &Bus::on_reply, pending, usec);
    if (r < 0) {
      delete pending;
      return std::unexpected(Error(errno_text("notification bus call failed", r)));
    }
    sd_bus_slot_set_destroy_callback(slot, [](void* p) { delete static_cast<Done*>(p); });
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return {};
  }

  static int on_reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    (*static_cast<Done*>(userdata))(m);
    return 0;
  }

  Result<sd_bus_message*> method(const char* member) {
    sd_bus_message* m = nullptr;
    const int r = sd_bus_message_new_method_call(bus, &m, kName, kPath, kName, member);
    if (r < 0) return std::unexpected(Error(errno_text("notification bus message failed", r)));
    return m;
  }

  void learn_owner(sd_bus_message* reply) {
    const char* sender = sd_bus_message_get_sender(reply);
    if (!sender || owner == sender) return;
    set_owner(sender);
  }

  void set_owner(std::string now) {
    owner = std::move(now);
    capabilities.reset();
    if (!owner.empty()) shared->keep_only(owner);
  }

  void fetch_capabilities(std::chrono::milliseconds limit,
                          std::function<void(Result<std::vector<std::string>>)> done) {
    auto m = method("GetCapabilities");
    if (!m) return done(std::unexpected(m.error()));
    auto sent = call(*m, limit, [this, done](sd_bus_message* reply) {
      if (sd_bus_message_is_method_error(reply, nullptr))
        return done(std::unexpected(Error(dbus_error_text(sd_bus_message_get_error(reply)))));
      learn_owner(reply);
      char** list = nullptr;
      if (sd_bus_message_read_strv(reply, &list) < 0)
        return done(std::unexpected(Error("notification server capabilities unreadable")));
      std::vector<std::string> caps;
      for (char** p = list; p && *p; ++p) {
        caps.emplace_back(*p);
        free(*p);
      }
      free(list);
      capabilities = caps;
      done(std::move(caps));
    });
    sd_bus_message_unref(*m);
    if (!sent) done(std::unexpected(sent.error()));
  }

  bool renders_markup() const {
    return capabilities && std::ranges::find(*capabilities, "body-markup") != capabilities->end();
  }

  Result<sd_bus_message*> notify_message(const SystemNotification& n, std::uint32_t replaces) {
    auto m = method("Notify");
    if (!m) return m;
    const std::string& body = renders_markup() ? n.body_markup : n.body;
    int r =
        sd_bus_message_append(*m, "susss", kAppName, replaces, "", n.title.c_str(), body.c_str());
    // The click on the notification itself and the one button.
    if (r >= 0)
      r = sd_bus_message_append(*m, "as", 4, std::string(default_action).c_str(),
                                n.action_title.c_str(), n.action.c_str(), n.action_title.c_str());
    if (r >= 0) r = sd_bus_message_open_container(*m, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(*m, "{sv}", "urgency", "y", static_cast<std::uint8_t>(1));
    if (r >= 0) r = sd_bus_message_append(*m, "{sv}", "x-tarv-vezu-thread", "s", n.thread.c_str());
    if (r >= 0)
      r = n.sound ? sd_bus_message_append(*m, "{sv}", "sound-name", "s", "message-new-instant")
                  : sd_bus_message_append(*m, "{sv}", "suppress-sound", "b", 1);
    if (r >= 0) r = sd_bus_message_close_container(*m);
    if (r >= 0) r = sd_bus_message_append(*m, "i", static_cast<std::int32_t>(-1));
    if (r < 0) {
      sd_bus_message_unref(*m);
      return std::unexpected(Error(errno_text("notification bus message failed", r)));
    }
    return m;
  }

  void notify(const SystemNotification& n, std::chrono::milliseconds limit,
              std::function<void(Result<void>)> done) {
    if (!capabilities) {
      // Whether the body may hold markup decides its form: ask once per server.
      auto copy = n;
      return fetch_capabilities(limit, [this, copy, limit, done](auto caps) {
        if (!caps) return done(std::unexpected(caps.error()));
        notify(copy, limit, done);
      });
    }
    const auto replaces = shared->id_of(n.identifier, owner).value_or(0);
    auto m = notify_message(n, replaces);
    if (!m) return done(std::unexpected(m.error()));
    auto sent = call(*m, limit, [this, identifier = n.identifier, done](sd_bus_message* reply) {
      if (sd_bus_message_is_method_error(reply, nullptr))
        return done(std::unexpected(Error(dbus_error_text(sd_bus_message_get_error(reply)))));
      learn_owner(reply);
      std::uint32_t id = 0;
      if (sd_bus_message_read(reply, "u", &id) < 0 || id == 0)
        return done(std::unexpected(Error("notification server gave no id")));
      shared->remember(identifier, id, owner);
      done({});
    });
    sd_bus_message_unref(*m);
    if (!sent) done(std::unexpected(sent.error()));
  }

  void close(const std::string& identifier, std::chrono::milliseconds limit,
             std::function<void(Result<void>)> done) {
    if (owner.empty() && !capabilities) {
      // Just started: learn which server owns the name before deciding
      // whether it shows this notification.
      return fetch_capabilities(limit, [this, identifier, limit, done](auto caps) {
        if (!caps) return done({});
        close(identifier, limit, done);
      });
    }
    const auto id = owner.empty() ? std::nullopt : shared->id_of(identifier, owner);
    if (!id) return done({});
    auto m = method("CloseNotification");
    if (!m) return done(std::unexpected(m.error()));
    int r = sd_bus_message_append(*m, "u", *id);
    if (r < 0) {
      sd_bus_message_unref(*m);
      return done(std::unexpected(Error(errno_text("notification bus message failed", r))));
    }
    auto sent = call(*m, limit, [this, id = *id, done](sd_bus_message* reply) {
      if (sd_bus_message_is_method_error(reply, nullptr))
        return done(std::unexpected(Error(dbus_error_text(sd_bus_message_get_error(reply)))));
      shared->forget(id, owner);
      done({});
    });
    sd_bus_message_unref(*m);
    if (!sent) done(std::unexpected(sent.error()));
  }

  // ---- signals ----

  static int on_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
    static_cast<Bus*>(userdata)->signal(m);
    return 0;
  }

  void signal(sd_bus_message* m) {
    const char* sender = sd_bus_message_get_sender(m);
    if (owner.empty() || !sender || owner != sender) return;
    if (sd_bus_message_is_signal(m, kName, "ActionInvoked")) {
      std::uint32_t id = 0;
      const char* action = nullptr;
      if (sd_bus_message_read(m, "us", &id, &action) < 0 || !action) return;
      auto identifier = shared->identifier_of(id, owner);
      if (!identifier) return;
      ResponseHandler handler;
      {
        std::lock_guard lock(shared->mutex);
        handler = shared->handler;
      }
      if (handler) handler({std::move(*identifier), action});
    } else if (sd_bus_message_is_signal(m, kName, "NotificationClosed")) {
      std::uint32_t id = 0, reason = 0;
      if (sd_bus_message_read(m, "uu", &id, &reason) < 0) return;
      shared->forget(id, owner);
    }
  }

  static int on_owner_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Bus*>(userdata);
    // Only the bus itself tells who owns a name.
    const char* sender = sd_bus_message_get_sender(m);
    if (!sender || std::string_view(sender) != "org.freedesktop.DBus") return 0;
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || !name ||
        std::string_view(name) != kName)
      return 0;
    self->set_owner(new_owner ? new_owner : "");
    return 0;
  }

  Result<void> subscribe() {
    const std::string notifications =
        std::string("type='signal',interface='") + kName + "',path='" + kPath + "'";
    const std::string owners =
        std::string(
            "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
            "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
        kName + "'";
    for (const auto& [rule, handler] :
         {std::pair{notifications, &Bus::on_signal}, std::pair{owners, &Bus::on_owner_changed}}) {
      sd_bus_slot* slot = nullptr;
      const int r = sd_bus_add_match_async(bus, &slot, rule.c_str(), handler, nullptr, this);
      if (r < 0) return std::unexpected(Error(errno_text("notification bus match failed", r)));
      slots.push_back(slot);
    }
    sd_bus_message* m = nullptr;
    int r = sd_bus_message_new_method_call(bus, &m, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "GetNameOwner");
    if (r >= 0) r = sd_bus_message_append(m, "s", kName);
    if (r < 0) {
      sd_bus_message_unref(m);
      return std::unexpected(Error(errno_text("notification bus message failed", r)));
    }
    auto sent = call(m, std::chrono::seconds(5), [this](sd_bus_message* reply) {
      const char* unique = nullptr;
      if (!sd_bus_message_is_method_error(reply, nullptr) &&
          sd_bus_message_read(reply, "s", &unique) >= 0 && unique && owner.empty())
        set_owner(unique);
    });
    sd_bus_message_unref(m);
    return sent;
  }
};

namespace {

// Where the session bus listens when it is a socket in the file system:
// the first address of DBUS_SESSION_BUS_ADDRESS when it names a path, else
// the default $XDG_RUNTIME_DIR/bus. None for other transports.
std::optional<std::string> session_bus_socket() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    std::string_view first(address);
    first = first.substr(0, first.find(';'));
    if (!first.starts_with("unix:")) return std::nullopt;
    first.remove_prefix(5);
    for (std::size_t at = 0; at <= first.size();) {
      const std::size_t end = std::min(first.find(',', at), first.size());
      const std::string_view pair = first.substr(at, end - at);
      if (pair.starts_with("path=")) return std::string(pair.substr(5));
      at = end + 1;
    }
    return std::nullopt;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  return std::string(runtime) + "/bus";
}

}  // namespace

// Keeps a bus connection open on the loop's thread: the first one is
// opened at start, and one that breaks (the session bus stopped or
// restarted) is replaced, so that notifications come back by themselves
// when a session bus is there again. While the bus's socket is missing
// the keeper waits for it to be created (inotify on its folder) rather
// than waking on a timer; a socket that is there but does not answer is
// tried again after a growing pause.
struct FreedesktopNotifications::Keeper final : PollSource {
  explicit Keeper(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

  std::shared_ptr<Shared> shared;
  std::shared_ptr<Bus> bus;  // the open connection, if any
  unsigned failures = 0;
  std::chrono::steady_clock::time_point retry_at{};
  UniqueFd appears;  // inotify on the missing socket's folder, while waiting

  static std::chrono::milliseconds backoff(unsigned failures) {
    using namespace std::chrono_literals;
    static constexpr std::array<std::chrono::milliseconds, 6> table = {500ms, 1s, 2s, 5s, 10s, 30s};
    return table[std::min<std::size_t>(failures, table.size() - 1)];
  }

  bool live() const { return bus && !bus->broken; }

  // True when a connection is open and subscribed.
  bool open() {
    appears.reset();
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return later();
    auto fresh = std::make_shared<Bus>(raw, shared);
    if (!fresh->subscribe()) return later();
    bus = std::move(fresh);
    failures = 0;
    {
      std::lock_guard lock(shared->mutex);
      shared->bus = bus;
    }
    shared->connected = true;
    return true;
  }

  // Watches for a missing socket to appear; false when it is there (or
  // cannot be watched), so the timer decides instead.
  bool wait_for_socket() {
    const auto socket = session_bus_socket();
    if (!socket) return false;
    struct stat st {};
    if (::stat(socket->c_str(), &st) == 0) return false;
    const auto slash = socket->rfind('/');
    if (slash == std::string::npos) return false;
    const std::string folder = slash == 0 ? "/" : socket->substr(0, slash);
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch) return false;
    if (::inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) return false;
    // Created between the look and the watch: no event will come for it.
    if (::stat(socket->c_str(), &st) == 0) return false;
    appears = std::move(watch);
    return true;
  }

  bool later() {
    if (wait_for_socket()) return false;
    retry_at = std::chrono::steady_clock::now() + backoff(failures);
    if (failures < 100) ++failures;
    return false;
  }

  void lost() {
    bus.reset();
    {
      std::lock_guard lock(shared->mutex);
      shared->bus.reset();
    }
    shared->connected = false;
    shared->forget_all();
    later();
  }

  int poll_fd() override {
    if (live()) return bus->poll_fd();
    return appears ? appears.get() : -1;
  }
  short poll_events() override {
    if (live()) return bus->poll_events();
    return appears ? POLLIN : 0;
  }
  std::optional<std::chrono::milliseconds> poll_timeout() override {
    if (live()) return bus->poll_timeout();
    if (appears) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        retry_at - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  }
  void dispatch() override {
    if (live()) {
      bus->dispatch();
      if (!live()) lost();
      return;
    }
    if (appears) {
      // Anything created in the folder is a reason to look again.
      char events[4096];
      if (::read(appears.get(), events, sizeof events) <= 0) return;
      (void)open();
      return;
    }
    if (std::chrono::steady_clock::now() >= retry_at) (void)open();
  }
};

namespace {

using BusPtr = std::shared_ptr<FreedesktopNotifications::Bus>;

// The bus gives up on a call after the same limit that the caller waits:
// whichever of the two notices first, the call is one that timed out.
template <class T>
bool timed_out(const Result<T>& r) {
  return !r && (r.error().message.starts_with(SD_BUS_ERROR_NO_REPLY) ||
                r.error().message.starts_with(SD_BUS_ERROR_TIMEOUT));
}

// Runs `start` on the loop's thread with the open bus and waits for the
// outcome it completes, at most `limit` (then `timeout`).
template <class T>
Result<T> on_bus(
    MainLoop& loop, const std::weak_ptr<FreedesktopNotifications::Bus>& weak,
    std::chrono::milliseconds limit, std::string_view timeout,
    std::function<void(FreedesktopNotifications::Bus&, std::function<void(Result<T>)>)> start) {
  auto outcome = std::make_shared<Outcome<T>>();
  auto queued = loop.post([weak, outcome, start = std::move(start)] {
    auto bus = weak.lock();
    if (!bus || bus->broken)
      return outcome->complete(std::unexpected(Error("notification_bus_unavailable")));
    start(*bus, [outcome](Result<T> r) { outcome->complete(std::move(r)); });
  });
  if (!queued) return std::unexpected(queued.error());
  auto done = outcome->wait_for(limit);
  if (!done || timed_out(*done)) return std::unexpected(Error(std::string(timeout)));
  return std::move(*done);
}

Result<void> without_value(Result<std::monostate> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace

std::shared_ptr<FreedesktopNotifications> FreedesktopNotifications::start(
    MainLoop& loop, std::filesystem::path ids_file) {
  auto shared = std::make_shared<Shared>(ids_file);
  shared->shown = load_shown(ids_file);
  auto opened = std::make_shared<Outcome<bool>>();
  auto queued = loop.post([&loop, shared, opened] {
    auto keeper = std::make_shared<Keeper>(shared);
    const bool ok = keeper->open();
    {
      std::lock_guard lock(shared->mutex);
      shared->keeper = keeper;
    }
    loop.add_source(std::move(keeper));
    opened->complete(ok);
  });
  if (queued) (void)opened->wait_for(std::chrono::seconds(2));
  return std::shared_ptr<FreedesktopNotifications>(new FreedesktopNotifications(loop, shared));
}

FreedesktopNotifications::~FreedesktopNotifications() {
  // The connection is closed on the loop's thread, where it lives.
  std::weak_ptr<Keeper> weak;
  {
    std::lock_guard lock(shared_->mutex);
    weak = shared_->keeper;
    shared_->handler = nullptr;
  }
  (void)loop_.post([&loop = loop_, weak] {
    if (auto keeper = weak.lock()) loop.remove_source(keeper.get());
  });
}

bool FreedesktopNotifications::available() { return shared_->connected; }

Result<NotificationSettings> FreedesktopNotifications::settings(std::chrono::milliseconds limit) {
  std::weak_ptr<Bus> weak;
  {
    std::lock_guard lock(shared_->mutex);
    weak = shared_->bus;
  }
  using Caps = std::vector<std::string>;
  auto caps = on_bus<Caps>(loop_, weak, limit, "notification_settings_timeout",
                           [limit](Bus& bus, std::function<void(Result<Caps>)> done) {
                             bus.fetch_capabilities(limit, std::move(done));
                           });
  if (!caps) {
    // No server owns the name: notifications are not shown in this session.
    const auto& text = caps.error().message;
    if (text.starts_with(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
        text.starts_with(SD_BUS_ERROR_NAME_HAS_NO_OWNER))
      return NotificationSettings{Authorization::denied, AlertSetting::disabled, {}};
    return std::unexpected(caps.error());
  }
  return NotificationSettings{Authorization::authorized, AlertSetting::enabled, std::move(*caps)};
}

// A session's notification server asks nobody: what it shows is allowed.
Result<void> FreedesktopNotifications::request_authorization() { return {}; }

Result<void> FreedesktopNotifications::send(const SystemNotification& n,
                                            std::chrono::milliseconds limit) {
  std::weak_ptr<Bus> weak;
  {
    std::lock_guard lock(shared_->mutex);
    weak = shared_->bus;
  }
  return without_value(on_bus<std::monostate>(
      loop_, weak, limit, "notification_delivery_timeout",
      [n, limit](Bus& bus, std::function<void(Result<std::monostate>)> done) {
        bus.notify(n, limit, [done](Result<void> r) {
          if (!r) return done(std::unexpected(r.error()));
          done(std::monostate{});
        });
      }));
}

Result<void> FreedesktopNotifications::withdraw(const std::string& identifier,
                                                std::chrono::milliseconds limit) {
  std::weak_ptr<Bus> weak;
  {
    std::lock_guard lock(shared_->mutex);
    weak = shared_->bus;
  }
  return without_value(on_bus<std::monostate>(
      loop_, weak, limit, "notification_cancel_timeout",
      [identifier, limit](Bus& bus, std::function<void(Result<std::monostate>)> done) {
        bus.close(identifier, limit, [done](Result<void> r) {
          if (!r) return done(std::unexpected(r.error()));
          done(std::monostate{});
        });
      }));
}

bool FreedesktopNotifications::set_response_handler(ResponseHandler handler) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->handler) return false;
  shared_->handler = std::move(handler);
  return true;
}

}  // namespace tarv::platform
