// The holder's view of the platform layer: its identities, boot id,
// listening socket and peer check come from libs/platform.

#include "tarv/holder/platform.hpp"

#include <unistd.h>

#include "tarv/platform/boot_id.hpp"
#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/peer_credentials.hpp"
#include "tarv/platform/process_identity.hpp"

namespace tarv::holder {

Inspected inspect(std::int64_t pid) {
  // The upper bound is the largest signed 32-bit value, so the cast below cannot turn a larger
  // number into some other process's id.
  if (pid <= 0 || pid > 0x7FFFFFFF) return {};
  const auto seen = platform::inspect(static_cast<std::uint32_t>(pid));
  switch (seen.kind) {
    case platform::Inspection::Kind::known: return {Inspection::running, seen.start_key};
    case platform::Inspection::Kind::absent: return {Inspection::absent, {}};
    case platform::Inspection::Kind::unknown: return {};
  }
  return {};
}

// Empty both for an absent process and for one whose state is unknown, so an empty result does not
// prove that the process is gone.
std::optional<ProcessIdentity> process_identity(std::int64_t pid) {
  const auto seen = inspect(pid);
  if (seen.state != Inspection::running) return std::nullopt;
  return ProcessIdentity{static_cast<std::uint32_t>(pid), seen.start_key};
}

std::optional<std::string> boot_id() { return platform::boot_id(); }

Result<UniqueFd> listen_unix(const std::string& path) {
  auto fd = platform::listen_socket(path, platform::ExistingEndpoint::replace_stale);
  // The platform error is flattened to its chain text, as this function's callers get the holder's
  // own error type.
  if (!fd) return fail(fd.error().chain());
  return std::move(*fd);
}

bool peer_is_same_user(int fd) {
  auto peer = platform::peer_credentials(fd);
  // A failed credential lookup counts as a different user.
  return peer && peer->uid == ::geteuid();
}

}  // namespace tarv::holder
