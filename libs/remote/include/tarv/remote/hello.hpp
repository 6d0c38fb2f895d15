#pragma once
// The two hellos exchanged in clear at the start of a phone session.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/remote/key.hpp"

namespace tarv::remote {

// The service's hello: {"v":1,"epk":<its ephemeral public key>}.
struct HostHello {
  std::uint32_t v = 1;
  std::string epk;  // standard base64 with padding
  friend bool operator==(const HostHello&, const HostHello&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<HostHello>);

// The phone's hello; `dpk` as received is the phone's device identifier.
struct PhoneHello {
  std::uint32_t v = 0;
  std::string dpk;
  std::string epk;
  friend bool operator==(const PhoneHello&, const PhoneHello&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<PhoneHello>);

HostHello host_hello(const PublicKey& ephemeral_public);
std::string write_host_hello(const HostHello& hello);
// The object form or the array form [v, dpk, epk]; other keys ignored.
json::Result<PhoneHello> read_phone_hello(std::string_view bytes);

}  // namespace tarv::remote
