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

// A listening, non-blocking, close-on-exec socket bound at `path` with mode
// 0600. An existing path is refused ("endpoint_already_exists") unless
// `replace_stale`; then it must be a socket owned by the effective user
// ("endpoint is not an owned socket") that no one answers on ("endpoint is
// still live; refusing replacement").
Result<UniqueFd> listen_socket(const std::filesystem::path& path, bool replace_stale);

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
