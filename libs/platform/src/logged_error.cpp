#include "tarv/platform/logged_error.hpp"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace tarv::platform {

namespace fs = std::filesystem;

std::uintmax_t log_size(const fs::path& log) {
  std::error_code ec;
  const auto size = fs::file_size(log, ec);
  return ec ? 0 : size;
}

std::optional<std::string> logged_error(const fs::path& log, std::uintmax_t from) {
  constexpr std::uintmax_t limit = 65536;
  const auto size = log_size(log);
  if (size <= from) return std::nullopt;
  std::ifstream in(log, std::ios::binary);
  if (!in) return std::nullopt;
  const auto start = std::max(from, size > limit ? size - limit : 0);
  in.seekg(static_cast<std::streamoff>(start));
  std::string text(static_cast<std::size_t>(size - start), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));

  constexpr std::string_view marker = "Error: ";
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with(marker) && line.size() > marker.size())
      found = std::string(line.substr(marker.size()));
    at = end + 1;
  }
  return found;
}

}  // namespace tarv::platform
