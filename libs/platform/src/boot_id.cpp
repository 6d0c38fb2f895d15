#include "tarv/platform/boot_id.hpp"

#include <cctype>
#include <fstream>
#include <iterator>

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
  std::ifstream in("/proc/sys/kernel/random/boot_id", std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[65];
  in.read(buf, sizeof buf);
  text.assign(buf, static_cast<std::size_t>(in.gcount()));
  if (text.empty() || text.size() > 64) return std::nullopt;
  return normalize_uuid(text);
}

}  // namespace tarv::platform
