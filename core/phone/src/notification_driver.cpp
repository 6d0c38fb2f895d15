/*
 * Carries due outbox entries from the store to a desktop notice or the system notification centre,
 * and writes each outcome back. One background thread alternates between a pass over the due
 * entries and a wait that ends when work falls due, a request arrives or the store's log changes.
 * An entry is shown or withdrawn only after its claim is applied, and the settle that follows
 * records where it went, which a later withdrawal relies on. The shared state lives behind a
 * shared pointer, while the thread keeps its own memory of recent keys, sounds and the last choice
 * of route. Callers on other threads set flags, lower the wake time or talk to the centre
 * directly.
 */
#include "tarv/phone/notification_driver.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "notification_state.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::phone {

namespace {

// An identifier the driver is showing and recording, for as long as it lives.
class Presenting {
 public:
  Presenting(NotificationDriver::State& s, std::string identifier)
      : s_(s), identifier_(std::move(identifier)) {
    // Uses the member, because the parameter has already been moved from.
    s_.begin_presenting(identifier_);
  }
  // A copy would call end_presenting twice for one begin_presenting and could remove a
  // registration made by another holder of the same identifier.
  Presenting(const Presenting&) = delete;
  Presenting& operator=(const Presenting&) = delete;
  ~Presenting() { s_.end_presenting(identifier_); }

 private:
  NotificationDriver::State& s_;
  std::string identifier_;
};

constexpr std::string_view kOpenAction = "open";
constexpr std::string_view kOpenTitle = "打开会话";

// What the driver thread alone remembers between passes.
struct PassMemory {
  // Holds a key only once the store has accepted its settle. Keys whose spacing has run out are
  // dropped when the next one is recorded.
  std::map<std::string, std::int64_t> recent;  // key -> when last presented
  std::optional<std::int64_t> last_sound_ms;
  // Empty means the centre must be asked again; decided_in_app counts only while this is set. It
  // is on the steady clock, so setting the wall clock neither stretches nor shortens the choice.
  std::optional<std::chrono::steady_clock::time_point> decided_at;
  bool decided_in_app = false;
};

// Milliseconds since the epoch, never negative: a clock set before the epoch reads as 0.
std::int64_t wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : ms;
}

// A clock that was set back gives 0 instead of a negative span. With then = 1000 and now = 900 the
// key or sound counts as just used, so its spacing still holds.
std::int64_t elapsed(std::int64_t now, std::int64_t then) { return now > then ? now - then : 0; }

// A store document as a delivery. A withdrawal written when attention moved
// on carries no text of its own: it reads with empty texts instead of being
// skipped for ever. A null detail or platform id is an absent one.
std::optional<Delivery> decode(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  json::Value doc = entry;
  auto& object = doc.as_object();
  for (const char* key : {"detail", "platform_id"}) {
    const json::Value* v = object.find(key);
    if (v && v->is_null()) object.erase(key);
  }
  const json::Value* action = object.find("action");
  if (action && action->is_string() && action->as_string() == "cancel") {
    // Fills only the keys that are absent, and only for a cancel; a delivery without its texts
    // gets no such help.
    for (const char* key : {"kind", "title", "body"})
      if (!object.contains(key)) object.set(key, json::Value(""));
  }
  auto read = json::from_value<Delivery>(doc);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// ("state", "error code") of a failed platform call.
std::pair<std::string, std::string> delivery_failure(const platform::Error& e) {
  auto any = [&](std::string_view code) {
    if (e.message == code) return true;
    for (const auto& c : e.causes)
      if (c == code) return true;
    return false;
  };
  // The order matters when an error carries both codes: the bundle code wins and gives "failed",
  // while the other outcomes stay "pending". The message and the causes are both searched, for an
  // exact match.
  if (any(kHostRequiresBundle)) return {"failed", std::string(kHostRequiresBundle)};
  if (any("notification_delivery_timeout")) return {"pending", "notification_delivery_timeout"};
  return {"pending", "platform_delivery_failed"};
}

platform::SystemNotification system_form(const Delivery& d, const std::string& identifier,
                                         std::string thread, bool sound) {
  platform::SystemNotification n;
  n.identifier = identifier;
  n.title = d.title;
  n.body = d.body;
  // The body goes out twice, plain and escaped, so markup characters in a text are not read as
  // markup where the escaped form is used.
  n.body_markup = escape_markup(d.body);
  n.thread = std::move(thread);
  n.action = std::string(kOpenAction);
  n.action_title = std::string(kOpenTitle);
  n.sound = sound;
  return n;
}

// Built anew for each pass, so now_ and next_ start fresh, while what must outlast the pass sits
// in PassMemory.
class Pass {
 public:
  Pass(NotificationDriver::State& s, PassMemory& memory) : s_(s), m_(memory) {}

  // One pass over the due entries; answers the wall time (ms) at which the
  // next pass has work: an entry falling due later, a key whose spacing
  // runs out, or soon again when the store failed or more were due than
  // one pass takes.
  std::int64_t run() {
    authorize_if_requested();
    // Read once, after the authorization step, which may wait on the centre. The store reads and
    // the key and sound spacings of this pass all use this one value.
    now_ = wall_ms();
    const std::int64_t soon = now_ + s_.timing.pass.count();
    auto due = s_.parts.repository->pending_notifications(now_);
    if (!due) return soon;
    const json::Value* entries = due->find("entries");
    if (!entries || !entries->is_array()) return soon;
    // A full batch may have left entries behind, so another pass is asked for soon even if nothing
    // else falls due.
    if (entries->as_array().size() >= kBatch) lower(soon);
    for (const auto& entry : entries->as_array()) {
      // The value returned here goes unused: drive checks stop again before it parks.
      if (s_.stop.load(std::memory_order_acquire)) return now_;
      auto d = decode(entry);
      // Skipped without a claim or a settle, so one unreadable document does not hold up the
      // entries after it.
      if (!d) continue;
      if (d->action == "cancel")
        withdraw(*d);
      else
        deliver(*d);
    }
    auto later = s_.parts.repository->next_notification_due(now_);
    // Two layers: a failed read asks for a retry after one pass interval, while a successful read
    // holding no time means that nothing is due later.
    if (!later) return std::min(next_, soon);
    if (*later) lower(**later);
    return next_;
  }

 private:
  // The one-time authorization request, on the first pass after a session
  // was opened while notifications are on.
  void authorize_if_requested() {
    // Checked before asked is touched, so the one request is not used up while notifications are
    // off; a later pass can still make it.
    if (!s_.prefs().notifications_enabled) return;
    if (!s_.requested.load() || s_.asked.load()) return;
    if (s_.asked.exchange(true)) return;
    ask_authorization();
  }

  void ask_authorization() {
    if (s_.prefs().notifications_enabled && s_.center_available()) {
      auto current = s_.parts.center->settings(s_.timing.platform_limit);
      // Only an undecided status leads to a request. Its result is dropped because
      // fresh_choice_in_app reads the status again.
      if (current && current->status == platform::Authorization::not_determined)
        (void)s_.parts.center->request_authorization();
    }
    // The request may have changed what the centre allows, so the next delivery chooses its route
    // afresh.
    m_.decided_at.reset();
  }

  void deliver(const Delivery& d) {
    const settings::Settings prefs = s_.prefs();
    // Comes before the local switches below, so they do not stop a push; the push side gets the
    // preferences and whether a desktop is connected.
    if (validate_delivery(d) && s_.parts.pushes.deliver)
      s_.parts.pushes.deliver(d, prefs, s_.desktops() > 0, now_);
    if (!prefs.notifications_enabled)
      return (void)s_.settle_error(d, "disabled", "notifications_disabled");
    // A kind other than failure or completion follows the attention switch.
    const bool wanted = d.kind == "failure"      ? prefs.notify_failure
                        : d.kind == "completion" ? prefs.notify_completion
                                                 : prefs.notify_attention;
    if (!wanted) return (void)s_.settle_error(d, "disabled", "notification_kind_disabled");
    // What happens in the session in front of the user needs no notice of
    // its own: the window shows it already.
    if (s_.parts.in_view && s_.parts.in_view(d.target.session_id, s_.desktops() > 0))
      return (void)s_.settle_error(d, "disabled", "session_in_view");
    const Delivery p = with_detail(d, prefs.notification_detail);
    // Checked again after the detail setting was applied, since p and not d is what will be shown.
    if (!validate_delivery(p)) return (void)s_.settle_error(p, "failed", "invalid_delivery");
    // A key shown a moment ago waits: the entry stays due for a later pass.
    if (auto it = m_.recent.find(p.key);
        it != m_.recent.end() && elapsed(now_, it->second) < s_.timing.key_spacing_ms)
      return lower(it->second + s_.timing.key_spacing_ms);
    // Placed after the checks above, so a delivery that will not be shown does not bring up the
    // authorization request.
    if (!s_.asked.exchange(true)) ask_authorization();
    // Without a desktop there is no one to take an in-app notice. Passing false leaves the
    // remembered choice alone.
    if (s_.desktops() == 0) return present_system(p, false);
    if (m_.decided_at && std::chrono::steady_clock::now() - *m_.decided_at <
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 s_.timing.decision_lifetime))
      return m_.decided_in_app ? present_in_app(p) : present_system(p, true);
    const bool in_app = fresh_choice_in_app();
    // Taken after the centre has answered, so time spent waiting for it does not shorten the
    // choice's lifetime. The present_ methods store which way it went.
    m_.decided_at = std::chrono::steady_clock::now();
    if (in_app) return present_in_app(p);
    present_system(p, true);
  }

  // In-app while system notifications cannot be shown: no session bus, no
  // notification server, or one that shows nothing.
  bool fresh_choice_in_app() {
    if (!s_.center_available()) return true;
    auto current = s_.parts.center->settings(s_.timing.platform_limit);
    // Unreadable settings lead to the system route, where a failing send settles the entry with
    // its own error.
    if (!current) return false;
    if (current->status == platform::Authorization::not_determined ||
        current->status == platform::Authorization::denied)
      return true;
    return current->alert == platform::AlertSetting::disabled;
  }

  void record_presented(const std::string& key) {
    std::erase_if(m_.recent, [&](const auto& kv) {
      return elapsed(now_, kv.second) >= s_.timing.key_spacing_ms;
    });
    m_.recent[key] = now_;
  }

  void present_in_app(const Delivery& p) {
    m_.decided_in_app = true;
    // Nothing is shown without an applied claim, and there is then nothing to settle.
    if (!s_.claim(p)) return;
    protocol::Notice notice{p.key, p.delivery_id, p.kind, p.title, p.body, p.target};
    // No receiver means nothing was shown. The message matches neither known code, so
    // delivery_failure turns it into "pending" with "platform_delivery_failed".
    if (!s_.publish(protocol::event<protocol::events::NoticeShown>(notice))) {
      auto [state, code] = delivery_failure(platform::Error("no desktop receives the notice"));
      return (void)s_.settle_error(p, state, code);
    }
    // The recorded identifier is what later sends a withdrawal down the in-app branch. If the
    // settle is not applied, the notice is taken back, so none stays up without a record.
    if (s_.settle_platform(p, "accepted", std::string(kInApp))) return record_presented(p.key);
    s_.publish(protocol::event<protocol::events::NoticeWithdrawn>(protocol::NoticeKey{p.key}));
  }

  void present_system(const Delivery& p, bool decided) {
    if (decided) m_.decided_in_app = false;
    bool sound = false;
    if (s_.prefs().notification_sound &&
        (!m_.last_sound_ms || elapsed(now_, *m_.last_sound_ms) >= s_.timing.sound_spacing_ms)) {
      sound = true;
      // now_ stands still during a pass, so with a positive spacing only the first of several
      // entries sounds.
      m_.last_sound_ms = now_;
    }
    if (!s_.claim(p)) return;
    if (!s_.center_available()) {
      auto [state, code] = delivery_failure(platform::Error(std::string(kHostRequiresBundle)));
      return (void)s_.settle_error(p, state, code);
    }
    const std::string identifier = platform_identifier(p.key);
    // Must exist before send and lasts until this method returns, so a click that arrives early
    // can wait until the settle below has been tried.
    const Presenting presenting(s_, identifier);
    auto sent = s_.parts.center->send(system_form(p, identifier, p.target.session_id, sound),
                                      s_.timing.platform_limit);
    if (!sent) {
      auto [state, code] = delivery_failure(sent.error());
      return (void)s_.settle_error(p, state, code);
    }
    // As in the in-app case, a notification whose settle is not applied is withdrawn again and its
    // key is not recorded.
    if (s_.settle_platform(p, "accepted", identifier)) return record_presented(p.key);
    (void)s_.parts.center->withdraw(identifier, s_.timing.platform_limit);
  }

  void withdraw(const Delivery& c) {
    if (!s_.claim(c)) return;
    // Done before the branches below, so the push is cancelled wherever the notice was shown.
    if (s_.parts.pushes.cancel) s_.parts.pushes.cancel(c.key, c.target, now_);
    if (c.platform_id && *c.platform_id == kInApp) {
      s_.publish(protocol::event<protocol::events::NoticeWithdrawn>(protocol::NoticeKey{c.key}));
      // Accepted whether or not a desktop took the event.
      return (void)s_.settle_error(c, "accepted", std::nullopt);
    }
    // Without a recorded identifier it is derived from the key again, the same way present_system
    // did.
    const std::string identifier = c.platform_id ? *c.platform_id : platform_identifier(c.key);
    if (s_.cancel_native(identifier))
      (void)s_.settle_error(c, "accepted", std::nullopt);
    else
      (void)s_.settle_error(c, "pending", "platform_cancel_unavailable");
  }

  // Only ever moves the time earlier: after lower(13000) and lower(10500) the pass answers 10500.
  void lower(std::int64_t at) { next_ = std::min(next_, at); }

  // The most entries the store answers in one read.
  static constexpr std::size_t kBatch = 128;

  NotificationDriver::State& s_;
  PassMemory& m_;
  std::int64_t now_ = 0;
  // The largest value stands for nothing due; park_until knows it as never.
  std::int64_t next_ = std::numeric_limits<std::int64_t>::max();
};

// Sleeps between passes until the store writes an entry, a request wakes
// it, the next entry falls due or the safety pass comes round, so an idle
// service does not wake for an empty outbox.
void drive(const std::shared_ptr<NotificationDriver::State>& state) {
  // Lives as long as the thread and is touched by it alone, so it needs no lock.
  PassMemory memory;
  while (!state->stop.load(std::memory_order_acquire)) {
    state->begin_pass();
    const std::int64_t next = Pass(*state, memory).run();
    if (state->stop.load(std::memory_order_acquire)) break;
    state->park_until(next, state->timing.safety_pass);
  }
}

}  // namespace

// ---- shared state ----

namespace {
// Looks after a log change stop once the next would come this long after
// the one before (about 12 s after the change at the real pass interval);
// the safety pass covers a commit later still.
constexpr std::chrono::milliseconds kLongestFollowUp{8000};
}  // namespace

settings::Settings NotificationDriver::State::prefs() const {
  // Asked anew on each call, so a changed setting takes effect at the next check; without a source
  // the defaults apply.
  return parts.preferences ? parts.preferences() : settings::Settings{};
}

std::size_t NotificationDriver::State::desktops() const {
  return parts.ui_registrations ? parts.ui_registrations->load(std::memory_order_acquire) : 0;
}

bool NotificationDriver::State::center_available() const {
  return parts.center && parts.center->available();
}

bool NotificationDriver::State::publish(json::Value notification) const {
  return parts.publish && parts.publish(std::move(notification));
}

void NotificationDriver::State::begin_pass() {
  std::lock_guard lock(park_mutex);
  wake_at = std::numeric_limits<std::int64_t>::max();
}

bool NotificationDriver::State::watch_log() {
  wake_fd = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // The eventfd comes first and is kept even if the log cannot be watched, so requests still cut
  // the wait short.
  if (!wake_fd || !parts.repository) return false;
  log_watch = platform::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // A failed watch drops the descriptor, which is how park_until learns that it must look at every
  // pass interval.
  if (log_watch && ::inotify_add_watch(log_watch.get(), parts.repository->write_ahead_log().c_str(),
                                       IN_MODIFY) < 0)
    log_watch = platform::UniqueFd();
  return static_cast<bool>(log_watch);
}

std::int64_t NotificationDriver::State::lowered_wake(std::int64_t due_ms) {
  std::lock_guard lock(park_mutex);
  // Only lowers the time, so passing the largest value simply reads the current one.
  wake_at = std::min(wake_at, due_ms);
  return wake_at;
}

std::optional<std::chrono::milliseconds> NotificationDriver::State::next_log_follow_up() {
  if (!log_follow_up_at) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // A look whose time came passed with the pass that just ran.
  while (*log_follow_up_at <= now) {
    // With a pass of 1000 ms the looks come 1, 3, 7 and 15 s after the change; the next interval,
    // 16000, exceeds the limit and ends them. Looks missed during a long pass are skipped
    // together.
    log_follow_up *= 2;
    if (log_follow_up > kLongestFollowUp) {
      log_follow_up_at.reset();
      return std::nullopt;
    }
    *log_follow_up_at += log_follow_up;
  }
  // Rounded up, so the wait does not end a fraction of a millisecond before the look is due.
  return std::chrono::ceil<std::chrono::milliseconds>(*log_follow_up_at - now);
}

void NotificationDriver::State::park_until(std::int64_t next_ms, std::chrono::milliseconds safety) {
  // Takes in any earlier time that wake_by set while the pass was running.
  std::int64_t target = lowered_wake(next_ms);
  if (auto look = next_log_follow_up()) target = lowered_wake(wall_ms() + look->count());
  constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  // Without the eventfd nothing cuts the wait short, and without the log's
  // watch another connection's entries go unseen: look every pass then.
  const bool watched = wake_fd && log_watch;
  const std::int64_t longest = watched ? safety.count() : timing.pass.count();
  // With both, every commit and every request wakes the driver: with
  // nothing due it sleeps until one comes, not for a safety pass.
  auto give_up = std::chrono::steady_clock::time_point::max();
  while (!stop.load(std::memory_order_acquire)) {
    const std::int64_t now = wall_ms();
    if (target <= now) return;
    const auto steady_now = std::chrono::steady_clock::now();
    // Set once, at the first round that needs a bound. A watched driver with nothing due keeps
    // none and polls without a timeout; if a wake-up brings a time, the bound starts then.
    if (give_up == std::chrono::steady_clock::time_point::max() && (!watched || target != never))
      give_up = steady_now + safety;
    if (steady_now >= give_up) return;
    // The wall clock may be set back: the safety pass still bounds the wait
    // for an entry that falls due.
    std::int64_t wait = -1;
    if (give_up != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - steady_now);
      // The cast cuts fractions off, so 0.6 ms left counts as 0; the added 1 keeps the loop from
      // spinning on zero waits.
      wait = std::min({target - now, left.count() + 1, longest});
    }
    pollfd fds[2] = {{wake_fd.get(), POLLIN, 0}, {log_watch.get(), POLLIN, 0}};
    // The log is watched only once the eventfd exists, so the second slot is never used without
    // the first.
    const nfds_t count = !wake_fd ? 0 : log_watch ? 2 : 1;
    if (count == 0) {
      // Without the eventfd watched is false, so give_up was set above and wait is not -1 here.
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    } else if (::poll(fds, count, static_cast<int>(wait)) > 0) {
      std::uint64_t n = 0;
      // Resets the counter, or poll would return at once every time. The value is not needed,
      // since the wake time itself is in wake_at.
      if (fds[0].revents != 0) (void)!::read(wake_fd.get(), &n, sizeof n);
      if (count > 1 && fds[1].revents != 0) {
        alignas(inotify_event) char events[1024];
        // Empties the queue for the same reason. What the events say is ignored: that the log
        // changed is enough.
        while (::read(log_watch.get(), events, sizeof events) > 0) {
        }
        // The store's own commits land here too: one pass per interval
        // covers a burst of them.
        (void)lowered_wake(wall_ms() + timing.pass.count());
        // A new change restarts the looks at the shortest interval, even in the middle of an
        // earlier series.
        log_follow_up = timing.pass;
        log_follow_up_at = std::chrono::steady_clock::now() + timing.pass;
      }
    }
    target = lowered_wake(std::numeric_limits<std::int64_t>::max());
  }
}

void NotificationDriver::State::wake_by(std::int64_t due_ms) {
  {
    std::lock_guard lock(park_mutex);
    // The driver already wakes by then, so no write is needed. During a pass wake_at is normally
    // the largest value, so a request gets through and its write waits in the eventfd for the next
    // poll.
    if (due_ms >= wake_at) return;
    wake_at = due_ms;
  }
  // Without the eventfd the sleeping driver finds the new time when its current sleep ends, at
  // most one pass interval later.
  if (!wake_fd) return;
  const std::uint64_t one = 1;
  (void)!::write(wake_fd.get(), &one, sizeof one);
}

// The smallest value lies before any wall time, so park_until returns on its next check.
void NotificationDriver::State::unpark() { wake_by(std::numeric_limits<std::int64_t>::min()); }

Result<json::Value> NotificationDriver::State::store(std::string_view method,
                                                     json::Value params) const {
  auto answer = parts.repository->business_command(method, params);
  // Two layers again: no answer at all means the store does not know the method, while an answer
  // may itself hold an error.
  if (!answer) return fail("method_not_found", std::string(method));
  if (!*answer) return fail(std::string(answer->error().code()), answer->error().message());
  return std::move(**answer);
}

namespace {
bool applied(const Result<json::Value>& reply) {
  if (!reply) return false;
  const json::Value* a = reply->find("applied");
  // A missing or non-boolean field counts as not applied, just like an error.
  return a && a->is_bool() && a->as_bool();
}
}  // namespace

bool NotificationDriver::State::claim(const Delivery& d) const {
  json::Object params;
  params.set("key", json::Value(d.key));
  params.set("delivery_id", json::Value(d.delivery_id));
  return applied(store("notification.claim", json::Value(std::move(params))));
}

bool NotificationDriver::State::settle_error(const Delivery& d, std::string_view state,
                                             std::optional<std::string_view> error_code) const {
  json::Object params;
  params.set("key", json::Value(d.key));
  params.set("delivery_id", json::Value(d.delivery_id));
  params.set("state", json::Value(state));
  // Sent as an explicit null when there is no error, as after a successful withdrawal.
  params.set("error_code", error_code ? json::Value(*error_code) : json::Value(nullptr));
  return applied(store("notification.settle", json::Value(std::move(params))));
}

bool NotificationDriver::State::settle_platform(const Delivery& d, std::string_view state,
                                                std::string platform_id) const {
  json::Object params;
  params.set("key", json::Value(d.key));
  params.set("delivery_id", json::Value(d.delivery_id));
  params.set("state", json::Value(state));
  params.set("platform_id", json::Value(std::move(platform_id)));
  return applied(store("notification.settle", json::Value(std::move(params))));
}

void NotificationDriver::State::begin_presenting(const std::string& identifier) {
  std::lock_guard lock(presenting_mutex);
  presenting.insert(identifier);
}

void NotificationDriver::State::end_presenting(const std::string& identifier) {
  {
    std::lock_guard lock(presenting_mutex);
    // Erases through the iterator to remove one registration; erasing by value would remove every
    // holder of this identifier.
    if (auto it = presenting.find(identifier); it != presenting.end()) presenting.erase(it);
  }
  presenting_ended.notify_all();
}

void NotificationDriver::State::wait_presented(const std::string& identifier,
                                               std::chrono::milliseconds limit) {
  std::unique_lock lock(presenting_mutex);
  // Returns at once when the identifier is not being presented, and gives no sign whether the wait
  // ended or timed out.
  presenting_ended.wait_for(lock, limit, [&] { return !presenting.contains(identifier); });
}

bool NotificationDriver::State::cancel_native(const std::string& identifier) const {
  if (!center_available()) return false;
  return parts.center->withdraw(identifier, timing.platform_limit).has_value();
}

// ---- the driver ----

NotificationDriver::NotificationDriver(NotificationParts parts, Timing timing)
    : state_(std::make_shared<State>(std::move(parts), timing)) {
  // The click route, the log watch and the due callback are all in place before the thread starts,
  // so its first notification can be clicked and its descriptors are set before it reads them.
  install_click_route(state_);
  (void)state_->watch_log();
  if (state_->parts.repository) {
    // Weak, so the callback kept by the repository does not keep the state alive.
    std::weak_ptr<State> weak = state_;
    state_->parts.repository->on_notification_due([weak](std::int64_t due_ms) {
      if (auto s = weak.lock()) s->wake_by(due_ms);
    });
  }
  try {
    thread_ = std::thread([state = state_] { drive(state); });
  } catch (...) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

NotificationDriver::~NotificationDriver() {
  // The order counts: the callback goes first, then stop is set before unpark so that the woken
  // thread sees it. The routers are joined once the driver thread has ended.
  if (state_->parts.repository) state_->parts.repository->on_notification_due({});
  state_->stop.store(true, std::memory_order_release);
  state_->unpark();
  if (thread_.joinable()) thread_.join();
  state_->join_routers();
}

void NotificationDriver::request_permission_once() {
  if (state_->asked.load()) return;
  // Only raises a flag and wakes the driver, which makes the request on its own thread; repeated
  // calls do not wake it again.
  if (!state_->requested.exchange(true)) state_->unpark();
}

Result<protocol::Permission> NotificationDriver::permission(bool request) {
  if (!state_->center_available()) return fail(std::string(kHostRequiresBundle));
  // An explicit request goes straight to the centre on the caller's thread, whatever the asked
  // flag says. The settings are read afterwards, so the answer reflects its effect.
  if (request) {
    if (auto r = state_->parts.center->request_authorization(); !r) return fail(r.error().message);
  }
  auto current = state_->parts.center->settings(state_->timing.platform_limit);
  if (!current) return fail(current.error().message);
  protocol::Permission p;
  p.status = std::string(platform::name(current->status));
  p.alert = std::string(platform::name(current->alert));
  p.request_via_system_settings = false;
  p.accepted_is_not_visible = true;
  return p;
}

Result<protocol::TestSent> NotificationDriver::send_test(bool sound) {
  const std::string u = platform::random_uuid();
  Delivery d;
  // A fresh id for each test gives each its own key. The test skips the outbox: no claim, settle,
  // preference or spacing applies, and no Presenting is needed because no record will follow.
  d.key = "test:" + u;
  d.delivery_id = u;
  d.action = "deliver";
  d.kind = "test";
  d.title = "TARV-vezu";
  d.body = "这是一条测试通知，任务通知会这样显示。";
  d.target = {"test", "test", "test", 0};
  if (auto v = validate_delivery(d); !v) return std::unexpected(v.error());
  if (!state_->center_available()) return fail(std::string(kHostRequiresBundle));
  const std::string identifier = platform_identifier(d.key);
  auto sent = state_->parts.center->send(system_form(d, identifier, "test", sound),
                                         state_->timing.platform_limit);
  if (!sent) return fail(sent.error().message);
  return protocol::TestSent{true, identifier, true};
}

}  // namespace tarv::phone
