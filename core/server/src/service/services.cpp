#include "tarv/server/services.hpp"

#include <sodium.h>

#include <cstdlib>

#include "phone_link/remote_files.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {
namespace fs = std::filesystem;

namespace {

// Used until a relay is configured; the ".invalid" name never resolves, so
// an unconfigured service never talks to a host nobody chose.

class StoredPreferences final : public Preferences {
 public:
  explicit StoredPreferences(std::shared_ptr<phone::SettingsStore> store)
      : store_(std::move(store)) {}
  std::optional<std::string> terminal_theme() const override {
    return store_->get().terminal_theme;
  }
  bool remote_tunnel_enabled() const override { return store_->get().remote_tunnel_enabled; }

 private:
  std::shared_ptr<phone::SettingsStore> store_;
};

// Without agent integration there is no inbox to drain and no hook to repair.
class NoAgentHooks final : public AgentHooks {
 public:
  bool drain_inbox() override { return false; }
  void repair_if_drifted(std::string_view) override {}
  void reconcile_hooks() override {}
};

// Every name goes to the store's business command set, which refuses the
// names it does not know.
class StoreDispatcher final : public ServicesDispatcher {
 public:
  explicit StoreDispatcher(std::shared_ptr<repository::Repository> repo) : repo_(std::move(repo)) {}
  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    auto answer = repo_->business_command(method, params);
    if (!answer) return fail("method_not_found:" + std::string(method));
    if (!*answer) return fail(answer->error().message());
    return std::move(**answer);
  }

 private:
  std::shared_ptr<repository::Repository> repo_;
};

}  // namespace

Result<Services> Services::create(const fs::path& data_dir,
                                  const std::shared_ptr<repository::Repository>& repository) {
  if (sodium_init() < 0) return fail("libsodium unavailable");
  Services s;
  auto settings = phone::SettingsStore::open(data_dir);
  if (!settings) {
    Error e("preferences unreadable");
    e.causes.push_back(settings.error().text());
    return std::unexpected(std::move(e));
  }
  s.settings = std::shared_ptr<phone::SettingsStore>(std::move(*settings));
  s.preferences = std::make_shared<StoredPreferences>(s.settings);
  s.events = std::make_shared<EventBroadcast>();
  s.hooks = std::make_shared<NoAgentHooks>();
  // No relay ships with the program: without TARV_RELAY_URL there is none,
  // and the registry neither links nor offers pairing codes.
  const char* relay = std::getenv("TARV_RELAY_URL");
  const std::string relay_endpoint = relay && *relay ? std::string(relay) : std::string();
  auto phones = phone::Remote::create(
      data_dir, relay_endpoint,
      [events = std::weak_ptr<EventBroadcast>(s.events)](json::Value notification) {
        if (auto e = events.lock()) e->send(std::move(notification));
      });
  if (!phones) {
    Error e(phones.error().code);
    if (!phones.error().cause.empty()) e.causes.push_back(phones.error().cause);
    return std::unexpected(e);
  }
  s.phone = std::move(*phones);
  // The registry judges from the window's reports whether the user is at
  // the desktop: away-only phone pushes and the session on view.
  s.desktop->on_presence([remote = std::weak_ptr<phone::Remote>(s.phone)](
                             const protocol::DesktopPresenceParams& report) {
    if (auto r = remote.lock())
      r->update_desktop_presence(report.active, report.idle_secs, report.viewing_session);
  });
  s.remote_files = std::make_shared<RemoteFileStore>();
  s.dispatcher = std::make_shared<StoreDispatcher>(repository);
  return s;
}

}  // namespace tarv::server
