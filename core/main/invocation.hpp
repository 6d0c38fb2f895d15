#pragma once
// What every run mode of tarv-core is given: the argument list (program name
// and "-psn_" arguments removed; the first element is the command) and the
// data directory resolved from it.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/platform/error.hpp"

namespace tarv::providers {
class ExecutionEnvironment;
}
namespace tarv::platform {
class MainLoop;
}

namespace tarv::core_main {

struct Invocation {
  std::vector<std::string> args;
  std::filesystem::path data_dir;
  // Made before the first thread of a "serve" process; null otherwise.
  providers::ExecutionEnvironment* environment = nullptr;
  // The main thread's loop of a "serve" process; null otherwise.
  platform::MainLoop* main_loop = nullptr;
};

using ModeResult = platform::Result<void>;
using ModeFn = ModeResult (*)(const Invocation&);

struct RunMode {
  std::string_view command;
  ModeFn run;
};

// The run-mode table (run_modes.cpp): one row per command word.
std::span<const RunMode> run_modes();

// The usage text printed by "help".
extern const std::string_view usage_text;

// The value after the first element equal to `name` that has a successor;
// an option given last has no value and counts as absent.
std::optional<std::string> option(std::span<const std::string> args, std::string_view name);

// Whether this executable runs as the agents' hook emitter: its own file
// name, else `argv0`, is the emitter's. Its arguments are the emitter's.
bool invoked_as_hook_emitter(std::string_view argv0);

// Dispatches one invocation: the hook-emitter file name (the executable's
// own name, else `argv0`), help, the table.
ModeResult run(std::string_view argv0, std::vector<std::string> args,
               providers::ExecutionEnvironment* environment = nullptr,
               platform::MainLoop* main_loop = nullptr);

}  // namespace tarv::core_main
