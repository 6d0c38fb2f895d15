#pragma once
// Who is on the other end of a connected Unix-domain socket, as the kernel
// recorded it when the peer connected (SO_PEERCRED).

#include <sys/types.h>

#include "tarv/platform/error.hpp"

namespace tarv::platform {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};

Result<PeerCredentials> peer_credentials(int socket_fd);

// The peer's process id; "local peer PID unavailable" when the kernel has
// none to give (a peer in another pid namespace reads as 0).
Result<pid_t> peer_pid(int socket_fd);

}  // namespace tarv::platform
