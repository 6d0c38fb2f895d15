#include "tarv/protocol/phone_auth.hpp"

namespace tarv::protocol {

const json::RecordDescriptor& json_record(json::Tag<Auth>) {
  static const auto d = json::Record<Auth>("Auth")
                            .field("name", &Auth::name)
                            .field("pair", &Auth::pair, json::if_present, json::omittable)
                            .build();
  return d;
}

std::expected<Auth, std::string> read_phone_auth(std::string_view plaintext) {
  auto auth = json::from_bytes<Auth>(plaintext);
  if (!auth) return std::unexpected(std::string(phone_auth_invalid_text));
  return std::move(*auth);
}

}  // namespace tarv::protocol
