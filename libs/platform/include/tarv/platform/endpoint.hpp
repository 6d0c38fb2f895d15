#pragma once
// Unix-domain socket endpoints: the path rule, binding a private listening
// socket (replacing a stale one only once it is proven dead) and connecting.

#include <filesystem>
#include <string_view>

#include "tarv/platform/error.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

// <dir>/<name>.sock
std::filesystem::path endpoint(const std::filesystem::path& dir, std::string_view name);

// What listen_socket does with a file already at its path.
enum class ExistingEndpoint {
  refuse,  // "endpoint_already_exists"
  // A socket owned by the effective user ("endpoint is not an owned
  // socket") that no one answers on ("endpoint is still live; refusing
  // replacement") is replaced.
  replace_stale,
  // Any socket owned by the effective user is replaced, answered on or
  // not: for a caller holding the lock that makes it the name's only
  // rightful listener. A process that ended may leave its listener answering
  // for a moment in a child that has not yet replaced its image (the child
  // inherited it and will close it), and that must not keep a successor out.
  replace_owned,
};

// A listening, non-blocking, close-on-exec socket bound at `path` with mode
// 0600; a file already there is treated as `existing` says.
Result<UniqueFd> listen_socket(const std::filesystem::path& path, ExistingEndpoint existing);

// A blocking connect; the error keeps the errno (`errno_value`) so callers can
// tell "nothing listens" (ENOENT, ECONNREFUSED) from other failures.
struct ConnectError {
  int errno_value = 0;
  Error error;
};
std::expected<UniqueFd, ConnectError> connect_socket(const std::filesystem::path& path);

inline bool nothing_listens(int errno_value) {
  return errno_value == ENOENT || errno_value == ECONNREFUSED;
}

}  // namespace tarv::platform
