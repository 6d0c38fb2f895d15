#pragma once
// Build identity and the retirement of a service of another build.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "tarv/platform/process_identity.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/server/error.hpp"

namespace tarv::server::succession {

struct Observation {
  std::string identity;  // dev:ino:size:seconds.nanoseconds
  std::optional<timespec> modified;
};

Result<Observation> observe(const std::filesystem::path& path);

// This build: the identity and path of the running executable.
std::optional<protocol::CoreBuild> current();

// SIGTERM to the process, only when it still has the identity's start key:
// true when delivered (or the process vanished meanwhile), false when the
// pid belongs to another process now.
Result<bool> terminate(const platform::ProcessIdentity& identity);

// Retires the service listening on `socket` when it runs another, older
// build than `reference` (or reports none). Leaves it alone whenever
// anything cannot be decided.
Result<void> retire_replaced(const std::filesystem::path& socket,
                             const std::filesystem::path& reference);

}  // namespace tarv::server::succession
