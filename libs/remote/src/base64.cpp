#include "tarv/remote/base64.hpp"

#include <sodium.h>

namespace tarv::remote {
namespace {

std::string encode(std::span<const std::uint8_t> bytes, int variant) {
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // the terminator libsodium writes
  return out;
}

}  // namespace

std::string b64(std::span<const std::uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string b64url(std::span<const std::uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::expected<std::vector<std::uint8_t>, std::string> unb64_any(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string("invalid base64 length"));
  if (text.empty()) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // libsodium refuses wrong padding and non-zero trailing bits; a stray
  // character stops it early, which `end` reveals.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("invalid base64"));
  }
  out.resize(len);
  return out;
}

Result<Bytes32> unb64(std::string_view text) {
  auto bytes = unb64_any(text);
  if (!bytes) return fail("remote_key_invalid", bytes.error());
  if (bytes->size() != 32) return fail("remote_key_invalid");
  Bytes32 out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  wipe(bytes->data(), bytes->size());
  return out;
}

}  // namespace tarv::remote
