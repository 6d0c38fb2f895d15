#pragma once
// The running executable's path, links resolved (/proc/self/exe).

#include <filesystem>

#include "tarv/platform/error.hpp"

namespace tarv::platform {

Result<std::filesystem::path> own_executable();

}  // namespace tarv::platform
