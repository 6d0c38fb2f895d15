#pragma once
// Appending labels and keys into one buffer for hashing.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tarv/remote/bytes.hpp"

namespace tarv::remote {

inline void append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}
inline void append(std::vector<std::uint8_t>& out, const Bytes32& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace tarv::remote
