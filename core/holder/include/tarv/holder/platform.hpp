#pragma once
// The platform services the holder needs beyond the PTY (from libs/platform):
// process identities, the boot id, its listening socket and the check of
// who connected to it.

#include <cstdint>
#include <optional>
#include <string>

#include "tarv/holder/error.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::holder {

using platform::UniqueFd;

enum class Inspection { running, absent, unknown };

// The start key of a process ("<seconds>:<microseconds>" of its start
// time) when it runs; `absent` when no such process exists.
struct Inspected {
  Inspection state = Inspection::unknown;
  std::string start_key;
};
Inspected inspect(std::int64_t pid);
std::optional<ProcessIdentity> process_identity(std::int64_t pid);

// This machine's boot id as a hyphenated lower-case UUID, or none.
std::optional<std::string> boot_id();

// Listens on a Unix socket path with mode 0600. A stale socket of ours is
// replaced only when nothing answers on it.
Result<UniqueFd> listen_unix(const std::string& path);

// True when the connected peer runs as this process's effective user.
bool peer_is_same_user(int fd);

}  // namespace tarv::holder
