#pragma once
// Small helpers shared by the hook emitter, the payload mappers and the
// inbox drain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/value.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/providers/result.hpp"

namespace tarv::providers {

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch,
// saturating at the largest int64.
std::int64_t now_ms();

// The code part of an error text (before its first ":", trimmed) when it is
// 1 to 64 characters of [a-z0-9_]; "emitter_error" otherwise.
std::string reason_code(std::string_view text);

// A payload member as optional text: none when missing or null, the text of a
// string, the error "malformed_provider_field:{key}" for anything else.
Result<std::optional<std::string>> string(const json::Object& payload, std::string_view key);

using platform::random_uuid;

}  // namespace tarv::providers
