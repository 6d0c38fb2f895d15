#include "tarv/platform/lease.hpp"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tarv/platform/private_files.hpp"

namespace tarv::platform {

namespace {

// How long a lock left to the children of a dead service is waited for:
// a child caught between fork and exec holds the parent's descriptors until
// its exec, which a loaded machine can delay by a good part of a second.
constexpr auto kOrphanedLockWait = std::chrono::seconds(5);
constexpr auto kOrphanedLockPoll = std::chrono::milliseconds(20);

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The kernel lists an flock under the process that took it, whoever holds
// the descriptor now: the line is "N: FLOCK ADVISORY WRITE pid maj:min:ino
// start end" (device numbers in hex).
bool lock_owner_alive(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  if (!locks) return true;
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
    if (kind != "FLOCK" || where != key) continue;
    char* end = nullptr;
    const long owner = std::strtol(pid.c_str(), &end, 10);
    if (end == pid.c_str() || owner <= 0 || process_alive(static_cast<pid_t>(owner))) return true;
  }
  // Every taker is gone (or the lock was released since the attempt): the
  // caller tries again.
  return false;
}

}  // namespace

Result<Lease> Lease::take(const std::filesystem::path& data_dir) {
  const auto path = data_dir / "core.lock";
  // Only a lock held elsewhere means another service runs; a lock file
  // that cannot be opened or locked (a read-only data directory, a full
  // disk) is reported as it is, or the user looks for a service that is
  // not there.
  auto fd = private_file(path, false);
  if (!fd)
    return std::unexpected(Error("core_lock_failed: " + path.string() + ": " + fd.error().message));
  const auto deadline = std::chrono::steady_clock::now() + kOrphanedLockWait;
  while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err != EWOULDBLOCK)
      return std::unexpected(
          Error("core_lock_failed: " + path.string() + ": " + std::strerror(err)));
    // A service killed while starting a helper leaves the lock with that
    // child until it execs: a restart right after the crash waits for it
    // rather than report a service that is gone.
    if (lock_owner_alive(fd->get()) || std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(Error("core_already_running"));
    std::this_thread::sleep_for(kOrphanedLockPoll);
  }
  return Lease(std::move(*fd), ::getpid());
}

Lease::~Lease() {
  // A forked child that drops a copy must not release its parent's lock:
  // the lock belongs to the open file description they share.
  if (fd_ && owner_ == ::getpid()) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace tarv::platform
