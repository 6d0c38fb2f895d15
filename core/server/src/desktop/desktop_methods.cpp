#include "desktop/desktop_methods.hpp"

#include "rpc/read_params.hpp"
#include "tarv/display/palette.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/presence.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

Error phone_error(const phone::Error& e) {
  Error out(e.code);
  if (!e.cause.empty()) out.causes.push_back(e.cause);
  return out;
}

class DesktopMethods final : public ServicesDispatcher {
 public:
  DesktopMethods(std::shared_ptr<ServicesDispatcher> next, DesktopMethodParts parts)
      : next_(std::move(next)), parts_(std::move(parts)) {}

  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    if (method == "settings.get") return settings_get();
    if (method == "settings.update") return settings_update(params);
    if (method == "desktop.presence") return presence(params);
    if (method == "desktop.navigate") return navigate(params);
    if (method == "desktop.navigation.pending") return navigation_pending();
    if (method == "desktop.navigation.ack") return navigation_ack(params);
    return next_->run(method, params);
  }

 private:
  Result<json::Value> settings_get() {
    if (!parts_.settings) return fail("settings_unavailable");
    return json::to_value(parts_.settings->get().answer());
  }

  Result<json::Value> settings_update(const json::Value& params) {
    const json::Value* patch = params.find("patch");
    if (!patch) return fail("settings_patch_required");
    if (!parts_.settings) return fail("settings_unavailable");
    auto answer = phone::settings::update(*parts_.settings, *patch);
    if (!answer) return std::unexpected(phone_error(answer.error()));
    // Every successful write applies the stored theme again, whether or not
    // the patch named it; "system" and unknown names leave the desktop's.
    const std::string theme = parts_.settings->get().terminal_theme;
    if (display::canonical_theme(theme) && parts_.set_desktop_theme)
      parts_.set_desktop_theme(theme);
    return std::move(*answer);
  }

  Result<json::Value> presence(const json::Value& params) {
    auto report = read_params<protocol::DesktopPresenceParams>(params);
    if (!report) return std::unexpected(report.error());
    if (report->theme && parts_.set_desktop_theme) parts_.set_desktop_theme(*report->theme);
    if (parts_.desktop) parts_.desktop->record_presence(*report);
    return json::to_value(protocol::DesktopPresenceResult{true});
  }

  std::shared_ptr<Navigator> navigator() const {
    return parts_.desktop ? parts_.desktop->navigator() : nullptr;
  }

  Result<json::Value> navigate(const json::Value& params) {
    const json::Value* nested = params.find("target");
    auto target = json::from_value<protocol::NavigationTarget>(nested ? *nested : params);
    if (!target) return fail(target.error().text());
    if (target->host_id != parts_.repository->host_id()) return fail("navigation_host_mismatch");
    auto session = parts_.repository->session(target->launch_id);
    if (!session) return fail(session.error().message());
    if (session->session_id != target->session_id) return fail("navigation_launch_mismatch");
    auto to = navigator();
    if (!to) return fail("navigation_unavailable");
    auto navigation = to->activate(*target);
    if (!navigation) return std::unexpected(navigation.error());
    return json::to_value(protocol::NavigateResult{std::move(*navigation)});
  }

  Result<json::Value> navigation_pending() {
    auto to = navigator();
    if (!to) return json::to_value(protocol::PendingNavigation{});
    auto pending = to->pending();
    if (!pending) return std::unexpected(pending.error());
    return json::to_value(protocol::PendingNavigation{std::move(*pending)});
  }

  Result<json::Value> navigation_ack(const json::Value& params) {
    auto ack = read_params<protocol::NavigationAckParams>(params);
    if (!ack) return std::unexpected(ack.error());
    auto to = navigator();
    if (!to) return json::to_value(protocol::NavigationAcknowledged{false});
    auto done = to->acknowledge(ack->nonce);
    if (!done) return std::unexpected(done.error());
    return json::to_value(protocol::NavigationAcknowledged{*done});
  }

  std::shared_ptr<ServicesDispatcher> next_;
  DesktopMethodParts parts_;
};

}  // namespace

std::shared_ptr<ServicesDispatcher> with_desktop_methods(std::shared_ptr<ServicesDispatcher> next,
                                                         DesktopMethodParts parts) {
  return std::make_shared<DesktopMethods>(std::move(next), std::move(parts));
}

}  // namespace tarv::server
