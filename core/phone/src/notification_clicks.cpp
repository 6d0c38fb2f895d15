// A click on a system notification brings the user to the exact run that
// raised it: the clicked delivery is looked up in the store by its
// platform identifier, checked to be still current, and handed to the
// desktop as "desktop.navigate", as "pending-navigation.json" and, when no
// desktop is connected, by starting the desktop program with "--navigate".

#include <cstdio>

#include "notification_state.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/pending_navigation_file.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::phone {

namespace {

// Whether the clicked delivery still stands: the same delivery of its key,
// still a "deliver", for the same run, which is still its session's
// current launch.
bool activation_current(const NotificationDriver::State& s, const std::string& key,
                        const std::string& delivery_id, const protocol::NavigationTarget& t) {
  json::Object params;
  params.set("key", json::Value(key));
  auto reply = s.store("notification.get", json::Value(std::move(params)));
  if (!reply) return false;
  const json::Value* entry = reply->find("entry");
  if (!entry || !entry->is_object()) return false;
  auto text = [&](const json::Value& v, std::string_view k) -> const std::string* {
    const json::Value* f = v.find(k);
    return f && f->is_string() ? &f->as_string() : nullptr;
  };
  const auto* d = text(*entry, "delivery_id");
  const auto* action = text(*entry, "action");
  const json::Value* target = entry->find("target");
  if (!d || *d != delivery_id || !action || *action != "deliver" || !target || !target->is_object())
    return false;
  const auto* host = text(*target, "host_id");
  const auto* session = text(*target, "session_id");
  const auto* launch = text(*target, "launch_id");
  const json::Value* turn = target->find("turn_sequence");
  if (!host || *host != t.host_id || !session || *session != t.session_id || !launch ||
      *launch != t.launch_id || !turn || !turn->is_number())
    return false;
  auto sequence = json::from_value<std::uint64_t>(*turn);
  if (!sequence || *sequence != t.turn_sequence) return false;
  auto current = s.parts.repository->session(t.launch_id);
  return current && current->session_id == t.session_id;
}

Result<protocol::Navigation> activate_with(NotificationDriver::State& s,
                                           protocol::NavigationTarget target) {
  protocol::Navigation navigation{platform::random_uuid(), std::move(target)};
  {
    std::lock_guard lock(s.navigation_lock);
    auto stored = PendingNavigationFile(s.parts.data_dir).store(navigation);
    if (!stored) return fail(stored.error());
  }
  // Connected desktops navigate from the notification; one that connects
  // meanwhile finds the file.
  s.publish(protocol::event<protocol::events::Navigate>(navigation));
  if (s.desktops() == 0) {
    auto started = s.parts.start_desktop ? s.parts.start_desktop(navigation.target)
                                         : fail("desktop_activation_failed", "no desktop program");
    if (!started) {
      if (started.error().code == "desktop_activation_failed")
        return std::unexpected(started.error());
      return fail("desktop_activation_failed", started.error().text());
    }
  }
  return navigation;
}

// A click that cannot navigate only brings a connected desktop to the
// front; without one nothing happens.
void bring_to_front(NotificationDriver::State& s) {
  if (s.desktops() > 0)
    s.publish(protocol::event<protocol::events::Activate>(protocol::NoParams{}));
}

void route(NotificationDriver::State& s, const std::string& identifier) {
  // A click on a notification just shown waits for its record: the send's
  // time, and as long again for the store's write on a busy machine.
  s.wait_presented(identifier, 2 * s.timing.platform_limit);
  json::Object params;
  params.set("platform_id", json::Value(identifier));
  auto reply = s.store("notification.by_platform", json::Value(std::move(params)));
  if (!reply) return bring_to_front(s);
  const json::Value* entry = reply->find("entry");
  if (!entry || !entry->is_object()) return bring_to_front(s);
  const json::Value* key = entry->find("key");
  const json::Value* delivery = entry->find("delivery_id");
  const json::Value* target = entry->find("target");
  if (!key || !key->is_string() || !delivery || !delivery->is_string() || !target)
    return bring_to_front(s);
  auto t = json::from_value<protocol::NavigationTarget>(*target);
  if (!t) return bring_to_front(s);
  if (!activation_current(s, key->as_string(), delivery->as_string(), *t)) return bring_to_front(s);
  // Nothing waits for the outcome of a click.
  (void)activate_with(s, std::move(*t));
}

}  // namespace

void install_click_route(const std::shared_ptr<NotificationDriver::State>& state) {
  if (!state->parts.center) return;
  std::weak_ptr<NotificationDriver::State> weak = state;
  (void)state->parts.center->set_response_handler([weak](platform::NotificationResponse r) {
    // Dismissals and other actions change nothing.
    if (r.action != platform::default_action && r.action != "open") return;
    if (auto s = weak.lock()) s->start_router(std::move(r.identifier));
  });
}

// The store is never asked on the thread that delivers clicks: a slow
// store must not hold up the main loop.
void NotificationDriver::State::start_router(std::string identifier) {
  std::lock_guard lock(routers_mutex);
  if (routers_closed) return;
  std::erase_if(routers, [](Router& r) {
    if (!r.done->load()) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // Routers are joined before the driver ends, so `this` outlives them.
    routers.push_back({std::thread([this, identifier = std::move(identifier), done] {
                         route(*this, identifier);
                         done->store(true);
                       }),
                       done});
  } catch (...) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

void NotificationDriver::State::join_routers() {
  std::vector<Router> running;
  {
    std::lock_guard lock(routers_mutex);
    routers_closed = true;
    running.swap(routers);
  }
  for (auto& r : running) r.thread.join();
}

Result<protocol::Navigation> NotificationDriver::activate(protocol::NavigationTarget target) {
  return activate_with(*state_, std::move(target));
}

Result<std::optional<protocol::Navigation>> NotificationDriver::pending_navigation() {
  auto loaded = PendingNavigationFile(state_->parts.data_dir).load();
  if (!loaded) return fail(loaded.error());
  return std::move(*loaded);
}

Result<bool> NotificationDriver::acknowledge_navigation(const std::string& nonce) {
  std::lock_guard lock(state_->navigation_lock);
  PendingNavigationFile file(state_->parts.data_dir);
  auto loaded = file.load();
  if (!loaded) return fail(loaded.error());
  if (!*loaded || (*loaded)->nonce != nonce) return false;
  if (auto removed = file.remove(); !removed) return fail(removed.error());
  return true;
}

}  // namespace tarv::phone
