#include "service/succession.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <thread>

#include "client/client_link.hpp"
#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/platform/peer_credentials.hpp"

namespace tarv::server::succession {

namespace fs = std::filesystem;

Result<Observation> observe(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(platform::last_system_error());
  const auto dev =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(st.st_dev)));
  Observation o;
  o.identity = std::to_string(dev) + ":" + std::to_string(st.st_ino) + ":" +
               std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
  o.modified = st.st_mtim;
  return o;
}

std::optional<protocol::CoreBuild> current() {
  auto exe = platform::own_executable();
  if (!exe) return std::nullopt;
  auto seen = observe(*exe);
  if (!seen) return std::nullopt;
  return protocol::CoreBuild{seen->identity, exe->string()};
}

Result<bool> terminate(const platform::ProcessIdentity& identity) {
  auto seen = platform::inspect(identity.pid);
  if (seen.kind != platform::Inspection::Kind::known || seen.start_key != identity.start_key)
    return false;
  if (identity.pid > static_cast<std::uint32_t>(INT_MAX)) return fail("invalid_core_pid");
  // Never signal another user's process, even one that took over the pid.
  struct stat owner {};
  if (::stat(("/proc/" + std::to_string(identity.pid)).c_str(), &owner) != 0) return true;
  if (owner.st_uid != ::geteuid()) return false;
  if (::kill(static_cast<pid_t>(identity.pid), SIGTERM) == 0) return true;
  if (errno == ESRCH) return true;
  return std::unexpected(platform::last_system_error().context("retire_replaced_core"));
}

namespace {

// The check rule of a process being retired: true once it is certainly gone.
bool gone(const platform::ProcessIdentity& identity) {
  if (identity.pid == 0 || identity.start_key.empty()) return false;
  return platform::process_is_absent(identity);
}

bool wait_gone(const platform::ProcessIdentity& identity, int checks) {
  for (int i = 0; i < checks; ++i) {
    if (gone(identity)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return gone(identity);
}

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

Result<void> retire_replaced(const fs::path& socket, const fs::path& reference) {
  auto mine = observe(reference);
  if (!mine) return {};
  auto stream = platform::connect_socket(socket);
  if (!stream) return {};
  auto peer = platform::peer_credentials(stream->get());
  if (!peer || peer->pid <= 0) return {};
  // Only a service of this user is ever asked to stop or signalled.
  if (peer->uid != ::geteuid()) return {};
  auto identity = platform::process_identity(static_cast<std::uint32_t>(peer->pid));
  if (!identity) return {};
  auto hello =
      client::hello(stream->get(), std::chrono::seconds(3), client::HelloCheck::succession);
  if (!hello) return {};

  std::string reason;
  if (!hello->core_build) {
    reason = "no build report";
  } else if (hello->core_build->identity == mine->identity) {
    return {};
  } else {
    reason = hello->core_build->executable;
    auto theirs = observe(hello->core_build->executable);
    if (theirs && theirs->identity == hello->core_build->identity) {
      if (!mine->modified || !theirs->modified) return {};
      if (!later(*mine->modified, *theirs->modified)) return {};
    }
  }

  std::fprintf(stderr, "retiring out-of-date core %d (%s)\n", static_cast<int>(peer->pid),
               reason.c_str());
  const bool asked =
      client::request_graceful_shutdown(stream->get(), std::chrono::seconds(2)).has_value();
  stream->reset();
  if (asked && wait_gone(*identity, 50)) return {};
  auto delivered = terminate(*identity);
  if (!delivered) return std::unexpected(delivered.error());
  if (!*delivered) return {};
  if (wait_gone(*identity, 100)) return {};
  return fail("replaced_core_still_running");
}

}  // namespace tarv::server::succession
