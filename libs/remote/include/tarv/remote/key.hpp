#pragma once
// An X25519 static secret: the service's host key, or the ephemeral key of
// one phone session. Its bytes are wiped from memory when it is dropped.

#include <array>
#include <cstdint>

#include "tarv/remote/bytes.hpp"
#include "tarv/remote/error.hpp"

namespace tarv::remote {

class Key {
 public:
  explicit Key(const Bytes32& secret) : secret_(secret) {}

  // 32 bytes from the system's random source.
  static Result<Key> generate();

  // The RFC 7748 base-point multiple of the (clamped) secret.
  [[nodiscard]] PublicKey public_key() const;
  [[nodiscard]] const Bytes32& secret() const { return secret_.bytes(); }

 private:
  Secret32 secret_;
};

// 16 bytes from the system's random source.
Result<std::array<std::uint8_t, 16>> random();
// Fills `out` from the system's random source.
Result<void> random_fill(std::uint8_t* out, std::size_t size);

}  // namespace tarv::remote
