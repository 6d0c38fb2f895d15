#include "service_parts.hpp"

#include "tarv/providers/agent_integration.hpp"
#include "tarv/providers/inbox_drain.hpp"
#include "tarv/providers/metadata_driver.hpp"
#include "tarv/runtime/holder_runtime.hpp"

namespace tarv::core_main {

namespace {

// The pulse's inbox drain and hook repair and the start-up reconcile, done
// by the agent integration. The pulse only asks whether events are left.
// The codex title reads run beside them on threads of their own for as
// long as the service lives.
class IntegrationHooks final : public server::AgentHooks {
 public:
  IntegrationHooks(const std::filesystem::path& data_dir,
                   std::shared_ptr<repository::Repository> store,
                   providers::ExecutionEnvironment* environment)
      : metadata_(std::make_shared<providers::RepositoryMetadataStore>(store),
                  providers::app_server_title_reader(environment)),
        integration_(data_dir, std::move(store)) {}

  bool drain_inbox() override {
    auto pass = integration_.drain_inbox();
    if (!pass) return true;
    auto count = [&](std::string_view key) {
      const auto* v = pass->find(key);
      return v && v->is_number() ? v->number_as_f64() : 0.0;
    };
    return count("pending") > 0 ||
           count("committed") >= static_cast<double>(providers::DrainLimits{}.events_per_pass);
  }
  void repair_if_drifted(std::string_view provider_id) override {
    integration_.repair_if_drifted(provider_id);
  }
  void reconcile_hooks() override { integration_.reconcile_hooks(); }

 private:
  providers::MetadataDriver metadata_;
  providers::AgentIntegration integration_;
};

}  // namespace

server::ServiceParts service_parts(providers::ExecutionEnvironment* environment,
                                   platform::MainLoop* main_loop) {
  server::ServiceParts parts;
  parts.agent_hooks = [environment](const std::filesystem::path& data_dir,
                                    server::ServiceParts::RepositoryPtr store) {
    return std::make_shared<IntegrationHooks>(data_dir, std::move(store), environment);
  };
  parts.execution_environment = environment;
  parts.main_loop = main_loop;
  parts.session_runtime = runtime::holder_session_runtime;
  return parts;
}

}  // namespace tarv::core_main
