#include "files/file_actions.hpp"

namespace tarv::app::files {

std::filesystem::path canonical_or_given(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  return ec ? p : c;
}

std::optional<std::filesystem::path> inside_folder(const std::filesystem::path& path,
                                                   const std::filesystem::path& folder) {
  auto p = path.begin();
  for (const auto& f : folder) {
    // A trailing separator names no component: the path is not stepped
    // past one of its own for it.
    if (f.empty()) continue;
    if (p == path.end() || *p != f) return std::nullopt;
    ++p;
  }
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

}  // namespace tarv::app::files
