/*
 * Answers a few methods by name through the providers library and passes the rest to the next
 * dispatcher in the chain. Parameters are decoded first, so a malformed request is refused before
 * any provider work starts. Provider errors are then converted to this layer's error type. Consent
 * methods take both routes: the wrapped dispatcher answers, and the hooks are reconciled
 * afterwards.
 */
#include "desktop/integration_methods.hpp"

#include "rpc/read_params.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/providers/agent_check.hpp"
#include "tarv/providers/integration_installation.hpp"
#include "tarv/providers/readiness.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

Result<json::Value> from_providers(providers::Result<json::Value> r) {
  if (!r) return fail(std::move(r.error()));
  return std::move(*r);
}

// An installation asked for without "revision" names the one the user
// confirmed instead; the installation reads it as its revision.
Result<json::Value> with_confirmed_revision(const json::Value& params) {
  // Parameters that are not an object pass through unchanged, leaving the installation to answer
  // for them. An explicit "revision" wins, even when "confirmed_revision" is also present.
  if (!params.is_object() || params.find("revision")) return params;
  const json::Value* confirmed = params.find("confirmed_revision");
  if (!confirmed) return fail("confirmed_revision_required");
  // Works on a copy, as the caller's parameters are const. For example, {"confirmed_revision":
  // "r7"} becomes {"confirmed_revision": "r7", "revision": "r7"}; the confirmed field stays in the
  // request.
  json::Value request = params;
  request.as_object().set("revision", *confirmed);
  return request;
}

class IntegrationMethods final : public ServicesDispatcher {
 public:
  IntegrationMethods(std::shared_ptr<ServicesDispatcher> next, std::filesystem::path data_dir,
                     std::shared_ptr<repository::Repository> repo,
                     providers::ExecutionEnvironment* environment)
      : next_(std::move(next)),
        data_dir_(std::move(data_dir)),
        repo_(std::move(repo)),
        environment_(environment) {}

  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    if (method == "system.permissions") {
      auto p = read_params<protocol::SystemPermissionsParams>(params);
      if (!p) return std::unexpected(p.error());
      std::optional<std::string> folder;
      if (auto f = p->folder_to_check()) folder = std::string(*f);
      return json::to_value(providers::inspect_permissions(folder));
    }
    if (method == "agent.check") {
      auto p = read_params<protocol::AgentCheckParams>(params);
      if (!p) return std::unexpected(p.error());
      // The checker is a member, so successive checks go through the same object, while the
      // request decides whether the environment is refreshed.
      auto r = providers::readiness_check_all(data_dir_, *repo_, checker_, p->refresh_environment,
                                              environment_);
      if (!r) return fail(std::move(r.error()));
      return json::to_value(*r);
    }
    if (method == "integration.diagnose") {
      auto p = read_params<protocol::DiagnoseParams>(params);
      if (!p) return std::unexpected(p.error());
      return from_providers(providers::diagnose(data_dir_, *repo_, p->provider_id, environment_));
    }
    if (method == "integration.install") {
      auto request = with_confirmed_revision(params);
      if (!request) return std::unexpected(request.error());
      return from_providers(providers::integration_install(data_dir_, *repo_, *request));
    }
    if (method == "integration.enable" || method == "integration.consent") {
      // The wrapped dispatcher runs first, so the reconciliation comes after its consent change. A
      // refused request leaves the hooks alone, as does one whose "provider_id" is absent or not a
      // string.
      auto answer = next_->run(method, params);
      // A consent change puts that agent's hooks in place or takes them out;
      // how that goes does not change the answer.
      const json::Value* provider = params.find("provider_id");
      if (answer && provider && provider->is_string())
        providers::reconcile_hooks(data_dir_, *repo_, std::string_view(provider->as_string()));
      return answer;
    }
    return next_->run(method, params);
  }

 private:
  std::shared_ptr<ServicesDispatcher> next_;
  std::filesystem::path data_dir_;
  std::shared_ptr<repository::Repository> repo_;
  // Not owned, unlike the repository and the next dispatcher, which are kept alive by shared
  // pointers.
  providers::ExecutionEnvironment* environment_;
  providers::AgentChecker checker_;
};

}  // namespace

std::shared_ptr<ServicesDispatcher> with_integration_methods(
    std::shared_ptr<ServicesDispatcher> next, std::filesystem::path data_dir,
    std::shared_ptr<repository::Repository> repo, providers::ExecutionEnvironment* environment) {
  return std::make_shared<IntegrationMethods>(std::move(next), std::move(data_dir), std::move(repo),
                                              environment);
}

}  // namespace tarv::server
