#pragma once
// Directories and files that belong to the user alone. Each is created with
// its final mode (0700 / 0600) in the same call that makes it, never widened
// and narrowed afterwards, and never through a symbolic link.

#include <filesystem>

#include "tarv/platform/error.hpp"
#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

// A missing directory is made (missing parents too) with mode 0700; an
// existing one must be a real directory owned by the effective user
// ("data directory must be an owned real directory") with no group or
// other bits ("data directory must be private (mode 0700)"). An existing
// directory is never changed.
Result<void> private_directory(const std::filesystem::path& path);

// Opened for reading and writing with mode 0600 on creation, never through a
// symbolic link, never truncated. With `exclusive` the file must not exist yet.
Result<UniqueFd> private_file(const std::filesystem::path& path, bool exclusive);

// A log for appending: created 0600, every write lands at the end, so a new
// writer never overwrites an older writer's text.
Result<UniqueFd> open_log(const std::filesystem::path& path);

// Standard error to the log (opened as above), standard output to /dev/null.
Result<void> redirect_output(const std::filesystem::path& log_path);

// Writes `bytes` to `path` atomically: a 0600 temporary sibling, flushed,
// renamed over the target.
Result<void> write_private_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarv::platform
