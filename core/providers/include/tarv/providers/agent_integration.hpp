#pragma once
// The agent integration as the service holds it: one object per service,
// made once the store is open, giving the pulse its inbox drain and hook
// repair and the start-up its reconcile.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/providers/result.hpp"
#include "tarv/providers/store_bridge.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::providers {

class AgentIntegration {
 public:
  AgentIntegration(std::filesystem::path data_dir, std::shared_ptr<repository::Repository> store);

  // One drain pass; passes never overlap (a pass asked for while one runs
  // waits for it).
  Result<json::Value> drain_inbox();
  void repair_if_drifted(std::string_view provider);
  void reconcile_hooks(std::optional<std::string_view> only = std::nullopt);

 private:
  std::filesystem::path data_dir_;
  std::shared_ptr<repository::Repository> store_;
  RepositoryEventStore events_;
  std::mutex drain_;
};

}  // namespace tarv::providers
