/*
 * Prefers an executable tarv-holder beside the service's program and otherwise falls back to the
 * service's program itself.
 */
#include "tarv/holder/program.hpp"

#include <unistd.h>

namespace tarv::holder {

std::filesystem::path holder_program(const std::filesystem::path& service_executable) {
  const auto beside = service_executable.parent_path() / "tarv-holder";
  if (::access(beside.c_str(), X_OK) == 0) return beside;
  return service_executable;
}

}  // namespace tarv::holder
