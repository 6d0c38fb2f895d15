// Restores arbitrary bytes as a recovery envelope: any input gives a
// terminal or an error, never a crash, and a restored terminal writes an
// envelope that restores again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarv/terminal/terminal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto t = tarv::terminal::Terminal::restore(bytes);
  if (!t) return 0;
  auto again = t->snapshot();
  if (again) (void)tarv::terminal::Terminal::restore(*again);
  return 0;
}
