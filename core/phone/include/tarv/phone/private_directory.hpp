#pragma once
// A folder only the service's user may enter: created 0700 when missing, and
// otherwise required to be a real directory of this user closed to others.

#include <filesystem>

#include "tarv/phone/error.hpp"

namespace tarv::phone {

Result<void> private_directory(const std::filesystem::path& dir);

}  // namespace tarv::phone
