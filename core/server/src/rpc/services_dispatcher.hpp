#pragma once
// The services dispatcher of a running service: the file, search, change,
// phone-image and worktree arms, the session removals that stop live
// launches first, and every other name through the store's business
// commands.

#include <filesystem>
#include <memory>

#include "tarv/server/services.hpp"
#include "tarv/server/session_runtime.hpp"

namespace tarv::files {
class FileService;
class SnapshotStores;
}  // namespace tarv::files

namespace tarv::phone {
class SettingsStore;
}

namespace tarv::providers {
class ExecutionEnvironment;
}

namespace tarv::server {

struct DispatcherParts {
  std::filesystem::path data_dir;
  std::shared_ptr<repository::Repository> repository;
  std::shared_ptr<SessionRuntime> runtime;
  std::shared_ptr<files::FileService>
      files;  // null: file methods answer "file_service_unavailable"
  std::shared_ptr<files::SnapshotStores> snapshots;
  std::shared_ptr<Permits> file_permits;
  std::shared_ptr<Permits> search_permits;
  // The preferences ("external_editor") and the login shell's environment
  // that "files.open_external" starts editors with; either may be missing
  // (null environment: editors inherit the service's own).
  std::shared_ptr<phone::SettingsStore> settings;
  providers::ExecutionEnvironment* environment = nullptr;
};

std::shared_ptr<ServicesDispatcher> make_services_dispatcher(DispatcherParts parts);

}  // namespace tarv::server
