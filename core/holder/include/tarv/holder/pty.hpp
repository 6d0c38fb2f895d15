#pragma once
// Starting a session's program on a new pseudo-terminal, and controlling it
// afterwards (resize, stop).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class UnixControl final : public Control {
 public:
  using Clock = std::chrono::steady_clock;

  UnixControl(int master, pid_t pid, std::shared_ptr<bool> reaped)
      : master_(master), pid_(pid), reaped_(std::move(reaped)) {}
  Result<bool> resize(std::uint16_t cols, std::uint16_t rows) override;
  // The first signals go now; the escalation follows through `escalate`,
  // which the holder's loop calls when `escalation_due` comes.
  Status stop() override;
  // When the next step of a stop falls due; none when no stop is under way.
  std::optional<Clock::time_point> escalation_due() const;
  // Takes the steps of the stop that are due by `now`.
  void escalate(Clock::time_point now);
  // Sends a signal to the terminal's foreground group and, while the
  // program is not reaped, to the program's own group; never to groups 0
  // or 1 or the holder's own.
  void signal_groups(int sig);

 private:
  int master_;  // borrowed from the holder's terminal for its whole life
  pid_t pid_;
  std::shared_ptr<bool> reaped_;
  std::optional<Clock::time_point> stop_started_;
  int steps_taken_ = 0;
};

struct Spawned {
  UniqueFd master;  // read and written by the holder's loop
  std::unique_ptr<UnixControl> control;
  // Blocks until the program was reaped; its exit code (128 + signal for a
  // signalled program) or the wait error.
  std::function<Result<std::int32_t>()> wait;
  // The same without waiting: none while the program runs.
  std::function<std::optional<Result<std::int32_t>>()> try_wait;
  std::uint32_t pid = 0;
  // Until await_exec: the read end of the pipe the child reports a failed
  // start through (it closes unread at a successful exec), and what such a
  // report names.
  UniqueFd exec_report;
  std::string cwd;
  std::string program;
};

// Forks the program on a new pseudo-terminal and returns without waiting
// for its exec: the holder prepares the rest of its start while the child
// execs. Fails at once when the program cannot be found.
Result<Spawned> start_program(const Spec& spec);

// Waits until the child has exec'd its program; a child that could not
// (its terminal, its folder, the exec) has ended and is reaped, and the
// error says at which stage.
Status await_exec(Spawned& spawned);

// start_program and await_exec in one.
Result<Spawned> spawn(const Spec& spec);

// The argument vector the program is started with: the executable and its
// arguments, or through the login shell with "-lic" and `exec "$0" "$@"`.
std::vector<std::string> command_line(const Spec& spec);
// The program's environment from the holder's own: TARV_ variables (other
// than TARV_TEST_) removed, TERM and COLORTERM set, then the Spec's entries.
std::vector<std::string> program_environment(const Spec& spec, char** holder_env);

}  // namespace tarv::holder
