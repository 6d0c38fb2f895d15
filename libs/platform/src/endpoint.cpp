/*
 * Names, connects to and listens on Unix stream sockets in the file system. Both connect_socket
 * and listen_socket build their address through socket_address, and listen_socket also uses
 * connect_socket to probe whether an existing socket file still has a listener before replacing
 * it.
 */
#include "tarv/platform/endpoint.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tarv::platform {
namespace fs = std::filesystem;

fs::path endpoint(const fs::path& dir, std::string_view name) {
  return dir / (std::string(name) + ".sock");
}

namespace {

// The path must leave room for its terminating null: with Linux's 108-byte sun_path, 107 bytes fit
// and 108 give ENAMETOOLONG instead of a truncated name.
std::expected<sockaddr_un, Error> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return std::unexpected(system_error(ENAMETOOLONG));
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

}  // namespace

// The error carries the plain errno value beside the Error, so that a caller such as listen_socket
// can tell why the connection failed.
std::expected<UniqueFd, ConnectError> connect_socket(const fs::path& path) {
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(ConnectError{ENAMETOOLONG, addr.error()});
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(ConnectError{errno, last_system_error()});
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(ConnectError{errno, last_system_error()});
  return fd;
}

Result<UniqueFd> listen_socket(const fs::path& path, ExistingEndpoint existing) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (existing == ExistingEndpoint::refuse)
      return std::unexpected(Error("endpoint_already_exists"));
    // stat followed links, so look again at the name itself: a symbolic link to a socket fails the
    // S_ISSOCK test and is left in place.
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(last_system_error());
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
      return std::unexpected(Error("endpoint is not an owned socket"));
    if (existing == ExistingEndpoint::replace_stale) {
      auto probe = connect_socket(path);
      if (probe) return std::unexpected(Error("endpoint is still live; refusing replacement"));
      // Only an errno that nothing_listens accepts counts as proof of staleness; any other failure
      // leaves the file alone.
      if (!nothing_listens(probe.error().errno_value))
        return std::unexpected(
            std::move(probe.error().error).context("cannot prove endpoint is stale"));
    }
    // ENOENT is fine: the name is already gone, which is what the bind below needs.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_system_error());
  } else if (::lstat(path.c_str(), &st) == 0) {
    // A dangling symbolic link: stat fails through it, but it still occupies
    // the name and must not be followed or replaced.
    if (existing == ExistingEndpoint::refuse)
      return std::unexpected(Error("endpoint_already_exists"));
    return std::unexpected(Error("endpoint is not an owned socket"));
  }
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(last_system_error());
  // On Linux the socket file takes its mode from the socket's own inode at
  // bind time, so the final mode is set before the name exists.
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(last_system_error());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::unexpected(last_system_error());
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    // Take the error before unlink can overwrite errno. The file was created by the bind above, so
    // it is removed again.
    Error e = last_system_error();
    ::unlink(path.c_str());
    return std::unexpected(e);
  }
  return fd;
}

}  // namespace tarv::platform
