#pragma once
// Folders and files only the service's user can read.

#include <filesystem>

#include "tarv/files/outcome.hpp"

namespace tarv::files {

// Creates the folder (and missing parents) with mode 0700; an existing one
// must be a real directory owned by this user with no group or other bits.
Outcome<void> private_directory(const std::filesystem::path& folder);

// Opens the file for reading and writing, created with mode 0600; with
// `exclusive` it must not exist yet. Never follows a final link.
Outcome<int> private_file(const std::filesystem::path& file, bool exclusive);

}  // namespace tarv::files
