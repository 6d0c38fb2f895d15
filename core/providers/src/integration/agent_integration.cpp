#include "tarv/providers/agent_integration.hpp"

#include "tarv/providers/inbox_drain.hpp"
#include "tarv/providers/integration_installation.hpp"

namespace tarv::providers {

AgentIntegration::AgentIntegration(std::filesystem::path data_dir,
                                   std::shared_ptr<repository::Repository> store)
    : data_dir_(std::move(data_dir)), store_(store), events_(std::move(store)) {}

Result<json::Value> AgentIntegration::drain_inbox() {
  std::lock_guard lock(drain_);
  return providers::drain_inbox(data_dir_, events_);
}

void AgentIntegration::repair_if_drifted(std::string_view provider) {
  providers::repair_if_drifted(data_dir_, *store_, provider);
}

void AgentIntegration::reconcile_hooks(std::optional<std::string_view> only) {
  providers::reconcile_hooks(data_dir_, *store_, only);
}

}  // namespace tarv::providers
