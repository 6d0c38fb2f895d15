#pragma once
// The one Chinese sentence the settings window shows for a failed check,
// chosen by the error's code.

#include <string>

#include "tarv/update/error.hpp"

namespace tarv::updates {

std::string failure(const update::Error& error);

}  // namespace tarv::updates
