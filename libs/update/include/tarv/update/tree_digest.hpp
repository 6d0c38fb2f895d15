#pragma once
// One SHA-256 over a whole folder: every entry's relative name, kind,
// execute bit and content (a link's target), in byte order of the names.
// Taken when a verified archive has been unpacked and taken again before
// the staged folder is trusted, so a folder changed in the meantime is
// never installed.

#include <filesystem>
#include <string>

#include "tarv/update/error.hpp"

namespace tarv::update {

Result<std::string> tree_digest(const std::filesystem::path& folder);

}  // namespace tarv::update
