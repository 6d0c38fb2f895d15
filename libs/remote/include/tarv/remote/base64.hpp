#pragma once
// Base64 as the phone link uses it: standard alphabet with padding for keys
// on the wire and on disk, URL-safe without padding for identities and
// offers.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/remote/bytes.hpp"
#include "tarv/remote/error.hpp"

namespace tarv::remote {

// Standard alphabet ("+", "/") with "=" padding.
std::string b64(std::span<const std::uint8_t> bytes);
// URL-safe alphabet ("-", "_"), no padding.
std::string b64url(std::span<const std::uint8_t> bytes);

// Canonical standard base64 of any length; the error text says why not.
std::expected<std::vector<std::uint8_t>, std::string> unb64_any(std::string_view text);
// Canonical standard base64 of exactly 32 bytes, else "remote_key_invalid".
Result<Bytes32> unb64(std::string_view text);

}  // namespace tarv::remote
