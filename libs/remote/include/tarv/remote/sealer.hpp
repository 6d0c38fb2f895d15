#pragma once
// One direction of a phone session: frames are numbered by a counter that
// the nonce carries and the receiver checks, sealed with XChaCha20-Poly1305
// under the direction's tag.
//
// Frame: 8-byte little-endian frame number, ciphertext, 16-byte tag.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tarv/remote/bytes.hpp"
#include "tarv/remote/error.hpp"
#include "tarv/remote/primitives.hpp"

namespace tarv::remote {

inline constexpr std::size_t sealed_overhead = 8 + 16;

class Sealer {
 public:
  Sealer(std::string_view tag, const Secret32& key, std::uint64_t counter = 0);

  // The service's two directions.
  static Sealer opener(const Secret32& phone_to_host);
  static Sealer sealer(const Secret32& host_to_phone);

  // The counter advances before encryption, so a number is never reused.
  Result<std::vector<std::uint8_t>> seal(ByteSpan plaintext);
  // Accepts only the expected number; the counter moves only on success.
  Result<std::vector<std::uint8_t>> open(ByteSpan frame);

  [[nodiscard]] std::uint64_t counter() const { return counter_; }

 private:
  std::string_view tag_;
  Secret32 key_;
  std::uint64_t counter_ = 0;
};

}  // namespace tarv::remote
