#pragma once
// Bytes kept LZ4-packed in memory and read back whole: a terminal's
// recovery baseline and its journal's full blocks, which are kept for
// minutes and read only when a viewer or a checkpoint asks for them.
// Bytes that do not get smaller are kept as they are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::terminal {

class PackedBytes {
 public:
  PackedBytes() = default;
  static PackedBytes pack(std::string_view raw);

  // Appends the bytes as given to `out`; false when they cannot be read
  // back (a fault of this process's memory, never of outside input).
  bool append_to(std::string& out) const;
  // The length of the bytes as given.
  std::size_t size() const { return raw_size_; }
  bool empty() const { return raw_size_ == 0; }
  // The memory they take as kept.
  std::size_t kept_bytes() const { return bytes_.capacity(); }

 private:
  std::string bytes_;
  std::size_t raw_size_ = 0;
  bool packed_ = false;
};

}  // namespace tarv::terminal
