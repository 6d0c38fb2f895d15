#include "tarv/platform/peer_credentials.hpp"

#include <sys/socket.h>

namespace tarv::platform {

Result<PeerCredentials> peer_credentials(int socket_fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return std::unexpected(last_system_error());
  return PeerCredentials{cred.pid, cred.uid};
}

Result<pid_t> peer_pid(int socket_fd) {
  auto cred = peer_credentials(socket_fd);
  if (!cred) return std::unexpected(cred.error());
  if (cred->pid <= 0) return std::unexpected(Error("local peer PID unavailable"));
  return cred->pid;
}

}  // namespace tarv::platform
