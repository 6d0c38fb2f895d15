#pragma once
// Files only the user may read: read whole, created exclusively with mode
// 0600, and replaced atomically through a temporary sibling.

#include <filesystem>
#include <string>
#include <string_view>

#include "tarv/phone/error.hpp"

namespace tarv::phone {

// The whole file, read only as a regular file of at most `max_bytes` (a
// folder, a FIFO or a link at the name is refused, never waited on); the
// failure tells a missing file from a refused one and says why.
struct ReadFailure {
  bool missing = false;
  std::string reason;
};
std::expected<std::string, ReadFailure> read_whole(const std::filesystem::path& path,
                                                   std::size_t max_bytes);

// Creates `path` (it must not exist) with mode 0600 and writes all bytes;
// when `sync` the contents are flushed to storage before the file closes.
Result<void> write_private(const std::filesystem::path& path, std::string_view bytes,
                           bool sync = false);

// Writes `bytes` to `temp` (created new, 0600), flushes it, and renames it
// over `target`. On failure `temp` is removed and `target` is untouched.
Result<void> replace_private(const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view bytes);

}  // namespace tarv::phone
