#pragma once
// A running desktop cannot replace its own folder. At quit, with a verified
// release staged, it starts a small shell script that waits for it to end,
// moves the installed folder aside as a backup, moves the staged folder
// into its place and, when asked, starts the new desktop again in a
// session of its own.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tarv/platform/detached.hpp"
#include "tarv/update/error.hpp"

namespace tarv::platform::updates {

// The script's text; its arguments are the process id to wait for, the new
// folder, the installed folder, the backup path and "1" to start again.
std::string_view hand_over_script();

// The backup's name for the installation of `version` replaced at `now`
// (seconds since the epoch).
std::string backup_name(std::string_view version, long long now);

// Starts the script (in a session of its own, so closing the desktop's
// terminal cannot cut a move in half) with both its outputs on `log_fd`.
Result<DetachedChild> spawn_hand_over(pid_t pid, const std::filesystem::path& staged,
                                      const std::filesystem::path& installed,
                                      const std::filesystem::path& backup, bool reopen, int log_fd);

}  // namespace tarv::platform::updates
