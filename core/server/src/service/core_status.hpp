#pragma once
// "core.status": which service runs, from which executable, whether that
// executable's image is still sound, and which live sessions are held by
// holders that run an outdated image.

#include <sys/types.h>

#include <filesystem>
#include <vector>

#include "tarv/domain/session.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::server {

// The report for the service process `pid` running `executable`, given the
// store's live sessions and the folder of the holders' files. Never fails:
// unreadable owner records and processes count as not stale.
protocol::CoreStatusResult core_status(const std::vector<domain::Session>& live,
                                       const std::filesystem::path& holder_dir,
                                       const std::filesystem::path& executable, pid_t pid);

}  // namespace tarv::server
