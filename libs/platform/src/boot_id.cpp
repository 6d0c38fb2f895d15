#include "tarv/platform/boot_id.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "tarv/platform/unique_fd.hpp"

namespace tarv::platform {

std::optional<std::string> normalize_uuid(std::string_view text) {
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  std::string hex;
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (c != '-') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::optional<std::string> boot_id() {
  // Plain reads, not a stream: every holder asks at its start, and a
  // stream would set up the C++ library's locales there, in memory each
  // holder keeps, for 37 bytes.
  UniqueFd fd(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buf[65];
  std::size_t used = 0;
  while (used < sizeof buf) {
    const ssize_t n = ::read(fd.get(), buf + used, sizeof buf - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used == 0 || used > 64) return std::nullopt;
  return normalize_uuid(std::string_view(buf, used));
}

}  // namespace tarv::platform
