#include "integrations/reviewable_command.hpp"

namespace tarv::app::integrations {

std::string reviewable_command(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  for (std::size_t i = 0; i < command.size(); ++i) {
    const auto c = static_cast<unsigned char>(command[i]);
    if (c == '\t') {
      out.push_back(' ');
      continue;
    }
    if (c < 0x20 || c == 0x7f) continue;
    // U+0080..U+009F arrive as 0xC2 0x80..0x9F; a terminal reads them as
    // the 8-bit forms of ESC sequences.
    if (c == 0xc2 && i + 1 < command.size()) {
      const auto next = static_cast<unsigned char>(command[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out.push_back(command[i]);
  }
  return out;
}

}  // namespace tarv::app::integrations
