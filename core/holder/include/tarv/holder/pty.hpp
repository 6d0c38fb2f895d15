#pragma once
// Starting a session's program on a new pseudo-terminal, and controlling it
// afterwards (resize, stop).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tarv/holder/error.hpp"
#include "tarv/holder/records.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::holder {

using platform::UniqueFd;

class Control {
 public:
  virtual ~Control() = default;
  // True when the size was applied.
  virtual Result<bool> resize(std::uint16_t cols, std::uint16_t rows) = 0;
  // Asks the program to end: SIGTERM now, SIGKILL 300 ms later.
  virtual Status stop() = 0;
};

class UnixControl final : public Control, public std::enable_shared_from_this<UnixControl> {
 public:
  UnixControl(int master, pid_t pid, std::shared_ptr<std::atomic<bool>> reaped)
      : master_(master), pid_(pid), reaped_(std::move(reaped)) {}
  Result<bool> resize(std::uint16_t cols, std::uint16_t rows) override;
  Status stop() override;
  // Sends a signal to the terminal's foreground group and, while the
  // program is not reaped, to the program's own group; never to groups 0
  // or 1 or the holder's own.
  void signal_groups(int sig);

 private:
  std::mutex mutex_;
  int master_;  // borrowed from the holder's terminal for its whole life
  pid_t pid_;
  std::shared_ptr<std::atomic<bool>> reaped_;
  std::atomic<bool> stopping_{false};
};

struct Spawned {
  UniqueFd master;  // read and written by the holder's PTY threads
  std::shared_ptr<UnixControl> control;
  // Blocks until the program was reaped; its exit code (128 + signal for a
  // signalled program) or the wait error.
  std::function<Result<std::int32_t>()> wait;
  std::uint32_t pid = 0;
};

Result<Spawned> spawn(const Spec& spec);

// The argument vector the program is started with: the executable and its
// arguments, or through the login shell with "-lic" and `exec "$0" "$@"`.
std::vector<std::string> command_line(const Spec& spec);
// The program's environment from the holder's own: TARV_ variables (other
// than TARV_TEST_) removed, TERM and COLORTERM set, then the Spec's entries.
std::vector<std::string> program_environment(const Spec& spec, char** holder_env);

}  // namespace tarv::holder
