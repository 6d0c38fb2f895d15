#pragma once
// The service itself ("serve") and the desktop's standard-input/output
// bridge to it ("connect").

#include <filesystem>
#include <functional>
#include <memory>

#include "tarv/server/error.hpp"
#include "tarv/server/services.hpp"
#include "tarv/server/session_runtime.hpp"

namespace tarv::providers {
class ExecutionEnvironment;
}

namespace tarv::server {

// The components that other parts of the service plug in. Each is made once
// at start-up, after the store is open. The session runtime is required;
// any other empty factory leaves the stand-in that answers as a service
// without that component does.
struct ServiceParts {
  using RepositoryPtr = std::shared_ptr<repository::Repository>;
  std::function<std::shared_ptr<SessionRuntime>(const std::filesystem::path& data_dir,
                                                RepositoryPtr)>
      session_runtime;
  std::function<std::shared_ptr<AgentHooks>(const std::filesystem::path& data_dir, RepositoryPtr)>
      agent_hooks;
  std::function<std::shared_ptr<Preferences>(const std::filesystem::path& data_dir)> preferences;
  std::function<std::shared_ptr<ServicesDispatcher>(const std::filesystem::path& data_dir,
                                                    RepositoryPtr)>
      dispatcher;
  // The environment agent-related children run with, made by the process
  // before its first thread; null runs without the login-shell probe.
  providers::ExecutionEnvironment* execution_environment = nullptr;
  // The main thread's loop that system notifications are served on; null
  // runs without system notifications.
  platform::MainLoop* main_loop = nullptr;
};

// Runs the service of `data_dir` until "core.shutdown" (success) or until
// start-up or the accept loop fails.
Result<void> serve(const std::filesystem::path& data_dir, const ServiceParts& parts = {});

// Copies bytes unchanged between standard input/output and the service of
// `data_dir` (found or started). Ends the process: 0, or 1 with the error
// chain on standard error.
[[noreturn]] void bridge(const std::filesystem::path& data_dir);

}  // namespace tarv::server
