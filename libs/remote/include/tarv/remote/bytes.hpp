#pragma once
// Fixed-size byte blocks of the phone link and a wiping owner for secrets.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarv::remote {

using Bytes32 = std::array<std::uint8_t, 32>;
using PublicKey = Bytes32;

// Overwrites memory in a way the compiler may not drop.
void wipe(void* data, std::size_t size);

// 32 secret bytes that are wiped whenever the value is dropped or
// overwritten; copies are independent and wiped on their own.
class Secret32 {
 public:
  Secret32() = default;
  explicit Secret32(const Bytes32& bytes) : bytes_(bytes) {}
  Secret32(const Secret32&) = default;
  Secret32& operator=(const Secret32& other) {
    if (this != &other) bytes_ = other.bytes_;
    return *this;
  }
  ~Secret32() { wipe(bytes_.data(), bytes_.size()); }

  [[nodiscard]] const Bytes32& bytes() const { return bytes_; }
  [[nodiscard]] Bytes32& bytes() { return bytes_; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }

 private:
  Bytes32 bytes_{};
};

}  // namespace tarv::remote
