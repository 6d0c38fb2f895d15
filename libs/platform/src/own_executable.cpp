#include "tarv/platform/own_executable.hpp"

namespace tarv::platform {

Result<std::filesystem::path> own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(Error(ec.message()));
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(Error(ec.message()));
  return canonical;
}

}  // namespace tarv::platform
