#pragma once
// The service itself ("serve") and the desktop's standard-input/output
// bridge to it ("connect").

#include <filesystem>

#include "tarv/server/error.hpp"

namespace tarv::server {

// Runs the service of `data_dir` until "core.shutdown" (success) or until
// start-up or the accept loop fails.
Result<void> serve(const std::filesystem::path& data_dir);

// Copies bytes unchanged between standard input/output and the service of
// `data_dir` (found or started). Ends the process: 0, or 1 with the error
// chain on standard error.
[[noreturn]] void bridge(const std::filesystem::path& data_dir);

}  // namespace tarv::server
