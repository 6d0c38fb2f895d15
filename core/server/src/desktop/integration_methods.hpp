#pragma once
// The agent-integration arms of the services dispatcher: system
// permissions, agent checks, integration diagnosis, consent and explicit
// installation. Every other method goes on to the dispatcher it wraps.

#include <filesystem>
#include <memory>

#include "tarv/server/services.hpp"

namespace tarv::providers {
class ExecutionEnvironment;
}

namespace tarv::server {

// `environment` may be null (no login-shell probe); it must outlive the
// returned dispatcher.
std::shared_ptr<ServicesDispatcher> with_integration_methods(
    std::shared_ptr<ServicesDispatcher> next, std::filesystem::path data_dir,
    std::shared_ptr<repository::Repository> repo, providers::ExecutionEnvironment* environment);

}  // namespace tarv::server
