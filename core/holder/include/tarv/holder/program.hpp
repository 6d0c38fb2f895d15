#pragma once
// Which program a holder runs: the small holder program built beside the
// service when it is there (it starts sooner and costs each session less
// memory), else the service's own executable in its holder mode. The
// service starts holders with it and judges a running holder's image
// against it.

#include <filesystem>

namespace tarv::holder {

std::filesystem::path holder_program(const std::filesystem::path& service_executable);

}  // namespace tarv::holder
