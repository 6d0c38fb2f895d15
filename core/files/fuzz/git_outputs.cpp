// Arbitrary bytes as git's name-status, numstat and unified diff outputs:
// the readers must take anything, and a diff keeps its limits and the line
// numbers that each kind of line carries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarv/files/changes.hpp"

using namespace tarv::files;
using tarv::protocol::DiffLineKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)name_status(bytes);
  (void)numstat(bytes);
  for (const bool complete : {true, false}) {
    const auto diff = parse_diff("p", bytes, complete);
    if (diff.lines.size() > 5000) std::abort();
    for (const auto& line : diff.lines) {
      const bool numbered_old = line.old.has_value();
      const bool numbered_new = line.new_.has_value();
      switch (line.kind) {
        case DiffLineKind::Hunk:
          if (numbered_old || numbered_new) std::abort();
          break;
        case DiffLineKind::Added:
          if (numbered_old || !numbered_new) std::abort();
          break;
        case DiffLineKind::Removed:
          if (!numbered_old || numbered_new) std::abort();
          break;
        case DiffLineKind::Context:
          if (!numbered_old || !numbered_new) std::abort();
          break;
      }
    }
  }
  return 0;
}
