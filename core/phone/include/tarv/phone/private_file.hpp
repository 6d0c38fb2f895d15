#pragma once
// Files only the user may read: read whole, created exclusively with mode
// 0600, and replaced atomically through a temporary sibling.

#include <filesystem>
#include <string>
#include <string_view>

#include "tarv/phone/error.hpp"

namespace tarv::phone {

// The whole file; the error keeps errno so callers can tell a missing file.
struct ReadFailure {
  int err = 0;
};
std::expected<std::string, ReadFailure> read_whole(const std::filesystem::path& path);

// Creates `path` (it must not exist) with mode 0600 and writes all bytes;
// when `sync` the contents are flushed to storage before the file closes.
Result<void> write_private(const std::filesystem::path& path, std::string_view bytes,
                           bool sync = false);

// Writes `bytes` to `temp` (created new, 0600), flushes it, and renames it
// over `target`. On failure `temp` is removed and `target` is untouched.
Result<void> replace_private(const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view bytes);

}  // namespace tarv::phone
