#include "launch_files.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "tarv/holder/files.hpp"

namespace tarv::server {

bool purge_launch_files(const std::filesystem::path& data_dir, std::string_view launch_id) {
  static constexpr std::array<std::string_view, 9> extensions = {
      ".json", ".log", ".started", ".sock", ".owner", ".ready", ".checkpoint", ".vt", ".exit.json"};
  const std::string stem = "h-" + holder::file_key(launch_id);
  bool all = true;
  for (auto ext : extensions) {
    const auto file = data_dir / (stem + std::string(ext));
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) all = false;
  }
  return all;
}

}  // namespace tarv::server
