#include "tarv/platform/logged_error.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

namespace tarv::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> last_error_line(std::string_view text) {
  constexpr std::string_view marker = "Error: ";
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(marker) && line.size() > marker.size())
      found = std::string(line.substr(marker.size()));
    at = end + 1;
  }
  return found;
}

}  // namespace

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

  return last_error_line(text);
}

std::optional<std::string> said_error(int pipe_fd) {
  constexpr std::size_t limit = 65536;
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    const ssize_t n = ::read(pipe_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return last_error_line(text);
}

}  // namespace tarv::platform
