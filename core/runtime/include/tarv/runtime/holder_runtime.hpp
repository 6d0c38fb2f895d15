#pragma once
// The session runtime of the service: every launch gets a holder process of
// its own, started detached from the service so that it outlives a service
// restart, and the service attaches to it as its one controlling peer.

#include <filesystem>
#include <memory>

#include "tarv/server/session_runtime.hpp"

namespace tarv::runtime {

std::shared_ptr<server::SessionRuntime> holder_session_runtime(
    const std::filesystem::path& data_dir, std::shared_ptr<repository::Repository> repository);

}  // namespace tarv::runtime
