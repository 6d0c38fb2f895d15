#pragma once
// The small files the programs keep in the data directory (preferences,
// layouts, shortcuts, snippets). Anything may stand at such a name: a
// folder, a FIFO nobody writes to, a link to somewhere else, a file of
// gigabytes. They are read only as regular files, opened without following
// a link and without waiting on a writer, and no larger than their content
// needs, so a bad file is refused with its reason instead of hanging or
// aborting the program.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tarv/platform/error.hpp"

namespace tarv::platform {

// The whole file; none when nothing stands at `path`. A refusal's message
// is one of
//   "not_a_regular_file: a directory" (a FIFO, a symbolic link, a socket,
//                                      a device)
//   "file_too_large: <size> bytes, at most <max_bytes>"
// or the system's text of the call that failed.
Result<std::optional<std::string>> read_settings_file(const std::filesystem::path& path,
                                                      std::size_t max_bytes);

// Moves whatever stands at `path` aside to "<name>.<UTC time>.damaged" in the
// same folder (a link is moved, never its target; an older copy is never
// replaced), so the next write starts afresh and nothing the user had is
// lost. The new path.
Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& path,
                                                std::chrono::system_clock::time_point now);

}  // namespace tarv::platform
