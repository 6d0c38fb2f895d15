#include "tarv/platform/random_uuid.hpp"

#include <sys/random.h>

#include <array>
#include <cstddef>

namespace tarv::platform {

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  std::size_t got = 0;
  // getrandom blocks until the pool is ready and only a signal interrupts
  // it, so retrying until all bytes are in always ends.
  while (got < b.size()) {
    const auto n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

}  // namespace tarv::platform
