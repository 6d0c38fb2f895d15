#pragma once
// The reason a program of ours gave for failing, read back from its log:
// every tarv-core mode that fails writes "Error: REASON" as its last word on
// standard error, which its starter points at a log file. A starter that
// sees only an exit status reads the reason from there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarv::platform {

// The size of `log` now (0 when it is missing), to read only what a child
// started afterwards writes.
std::uintmax_t log_size(const std::filesystem::path& log);

// The text after "Error: " on the last such line written at or after byte
// `from` (only the last 64 KiB are read).
std::optional<std::string> logged_error(const std::filesystem::path& log, std::uintmax_t from);

// The same, from what a child that could not write its log (its disk
// full) wrote on the pipe its starter gave it as standard output: read
// without waiting, after the child ended.
std::optional<std::string> said_error(int pipe_fd);

}  // namespace tarv::platform
