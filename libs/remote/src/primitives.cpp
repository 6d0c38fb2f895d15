#include "tarv/remote/primitives.hpp"

#include <sodium.h>

#include <cstring>

namespace tarv::remote {

void wipe(void* data, std::size_t size) { sodium_memzero(data, size); }

namespace {
// libsodium must be initialised once before its random source is used; the
// call is idempotent and thread-safe.
[[maybe_unused]] const bool sodium_ready = sodium_init() >= 0;
}  // namespace

Bytes32 sha256(ByteSpan data) {
  Bytes32 out{};
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

Bytes32 hmac_sha256(ByteSpan key, ByteSpan data) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, data.data(), data.size());
  Bytes32 out{};
  crypto_auth_hmacsha256_final(&state, out.data());
  wipe(&state, sizeof state);
  return out;
}

Bytes32 hkdf_extract(ByteSpan salt, ByteSpan ikm) {
  // An absent salt is a block of zeros the length of the hash.
  static constexpr std::uint8_t zeros[32] = {};
  if (salt.empty()) salt = ByteSpan(zeros, sizeof zeros);
  return hmac_sha256(salt, ikm);
}

std::optional<std::vector<std::uint8_t>> hkdf_expand(ByteSpan prk, ByteSpan info,
                                                     std::size_t length) {
  if (length > 255 * 32) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(length);
  Bytes32 block{};
  std::size_t block_len = 0;
  for (std::uint8_t i = 1; out.size() < length; ++i) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
    crypto_auth_hmacsha256_update(&state, block.data(), block_len);
    crypto_auth_hmacsha256_update(&state, info.data(), info.size());
    crypto_auth_hmacsha256_update(&state, &i, 1);
    crypto_auth_hmacsha256_final(&state, block.data());
    wipe(&state, sizeof state);
    block_len = block.size();
    std::size_t take = std::min(block.size(), length - out.size());
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
  }
  wipe(block.data(), block.size());
  return out;
}

std::optional<Bytes32> x25519(const Bytes32& scalar, const Bytes32& point) {
  Bytes32 out{};
  if (crypto_scalarmult_curve25519(out.data(), scalar.data(), point.data()) != 0) {
    return std::nullopt;
  }
  return out;
}

Bytes32 x25519_base(const Bytes32& scalar) {
  Bytes32 out{};
  crypto_scalarmult_curve25519_base(out.data(), scalar.data());
  return out;
}

std::vector<std::uint8_t> xchacha_seal(const Bytes32& key, ByteSpan nonce24, ByteSpan aad,
                                       ByteSpan plaintext) {
  std::vector<std::uint8_t> out(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &written, plaintext.data(),
                                             plaintext.size(), aad.data(), aad.size(), nullptr,
                                             nonce24.data(), key.data());
  out.resize(written);
  return out;
}

std::optional<std::vector<std::uint8_t>> xchacha_open(const Bytes32& key, ByteSpan nonce24,
                                                      ByteSpan aad, ByteSpan sealed) {
  if (sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  std::vector<std::uint8_t> out(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, sealed.data(),
                                                 sealed.size(), aad.data(), aad.size(),
                                                 nonce24.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

}  // namespace tarv::remote
