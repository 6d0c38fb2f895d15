#pragma once
// The holder process: `tarv-core holder --spec FILE`. Reads its
// spec file, claims the launch, listens, starts the program on a
// pseudo-terminal, keeps the terminal model and checkpoints, serves one
// controller at a time and leaves exit evidence when the program ended.

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "tarv/holder/error.hpp"
#include "tarv/holder/records.hpp"

namespace tarv::holder {

struct RunOptions {
  // Test builds only: the holder aborts when program output contains it.
  std::optional<std::string> panic_on;
  // How long a holder whose program ended waits for a first controller
  // before it writes its exit evidence and ends anyway.
  std::chrono::milliseconds unattached_linger = std::chrono::seconds(60);
  std::chrono::milliseconds checkpoint_interval = std::chrono::seconds(10);
};

// Runs the holder to its end: success after the finish sequence. The
// program may still run (a stop's escalation ends with the holder): the
// caller ends the process afterwards.
Status run(const std::string& spec_path, const RunOptions& options = {});

// The subcommand: its arguments, "holder" first ("holder --spec FILE").
// Never returns: ends the process with 0, 1 (an error, printed as
// "Error: ...") or 101.
[[noreturn]] void holder_main(std::span<const std::string> args);

// Prints "holder ends: <reason>" and ends the process with status 101.
[[noreturn]] void end_holder(const std::string& reason);

// Any uncaught exception or std::terminate ends the holder with status 101
// through end_holder ("a thread panicked" and a backtrace).
void end_on_panic();

// Writes an owner record with spawn_failed true and no program identity.
Status record_spawn_failed(const Spec& spec, const std::optional<ProcessIdentity>& holder);

// Removes quoted string values from a reader's error text, so a malformed
// spec file never puts its token or environment into the log.
std::string without_quoted_values(std::string text);

}  // namespace tarv::holder
