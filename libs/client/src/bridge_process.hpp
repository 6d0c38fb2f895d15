#pragma once
// The bridge child: the service executable run as "connect --data-dir D",
// its standard input, output and error as pipes, its environment and
// working directory the desktop's own. Its standard error is piped so that
// the reason a bridge gives for ending reaches the window (its lines are
// still copied to the desktop's own standard error). It also gets one end
// of a hand-over socket pair, through which it may pass its connection to
// the service over to us (tarv/protocol/bridge_handover.hpp).

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarv::client {

// An owned descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// A started child, killed and reaped by its owner (or its destructor).
class BridgeChild {
 public:
  BridgeChild() = default;
  explicit BridgeChild(pid_t pid) : pid_(pid) {}
  BridgeChild(BridgeChild&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  BridgeChild& operator=(BridgeChild&& other) noexcept;
  BridgeChild(const BridgeChild&) = delete;
  BridgeChild& operator=(const BridgeChild&) = delete;
  ~BridgeChild() { kill_and_reap(); }

  pid_t pid() const { return pid_; }
  // SIGKILL, then wait for it; errors are of no use to anyone here.
  void kill_and_reap();

 private:
  pid_t pid_ = -1;
};

struct SpawnedBridge {
  BridgeChild child;
  UniqueFd input;     // the child's standard input, our writing end (non-blocking)
  UniqueFd output;    // the child's standard output, our reading end
  UniqueFd errors;    // the child's standard error, our reading end
  UniqueFd handover;  // our end of the hand-over socket pair
};

std::expected<SpawnedBridge, std::error_code> spawn_bridge(const std::filesystem::path& executable,
                                                           const std::filesystem::path& data_dir);

}  // namespace tarv::client
