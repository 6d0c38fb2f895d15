#include "tarv/platform/lease.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tarv/platform/private_files.hpp"

namespace tarv::platform {

Result<Lease> Lease::take(const std::filesystem::path& data_dir) {
  const auto path = data_dir / "core.lock";
  // Only a lock held elsewhere means another service runs; a lock file
  // that cannot be opened or locked (a read-only data directory, a full
  // disk) is reported as it is, or the user looks for a service that is
  // not there.
  auto fd = private_file(path, false);
  if (!fd)
    return std::unexpected(Error("core_lock_failed: " + path.string() + ": " + fd.error().message));
  if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return std::unexpected(Error("core_already_running"));
    return std::unexpected(Error("core_lock_failed: " + path.string() + ": " + std::strerror(err)));
  }
  return Lease(std::move(*fd), ::getpid());
}

Lease::~Lease() {
  // A forked child that drops a copy must not release its parent's lock:
  // the lock belongs to the open file description they share.
  if (fd_ && owner_ == ::getpid()) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace tarv::platform
