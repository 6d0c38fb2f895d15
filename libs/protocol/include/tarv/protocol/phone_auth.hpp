#pragma once
// The first message a phone sends inside the sealed relay link: the name it
// gives itself and, when it is not yet paired, the one-time pairing code.
// Only read (straight from the opened message's bytes); nothing writes it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"

namespace tarv::protocol {

struct Auth {
  std::string name;
  std::optional<std::string> pair;
  friend bool operator==(const Auth&, const Auth&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Auth>);

inline constexpr std::string_view phone_auth_invalid_text = "remote_phone_auth_invalid";

// The phone's first message, or "remote_phone_auth_invalid" whatever the
// reading error was: the peer learns nothing about why.
std::expected<Auth, std::string> read_phone_auth(std::string_view plaintext);

}  // namespace tarv::protocol
