#pragma once
// A one-time pairing offer as the phone scans it: "tarv://pair#" and the
// compact JSON object in URL-safe base64 without padding.

#include <cstdint>
#include <string>

#include "tarv/json/json.hpp"

namespace tarv::phone {

struct Offer {
  std::uint32_t v = 1;
  std::string relay;  // the relay endpoint
  std::string host;   // host identity, 22 characters
  std::string hpk;    // host public key, standard base64
  std::string code;   // the pairing code, standard base64 of 32 bytes
  std::string name;   // this computer's name
  std::int64_t expires_ms = 0;
  friend bool operator==(const Offer&, const Offer&) = default;

  [[nodiscard]] std::string uri() const;
};
const json::RecordDescriptor& json_record(json::Tag<Offer>);

// The computer's name shown to phones: the pretty host name of
// /etc/machine-info, else the host name, else "电脑".
std::string computer_name();

}  // namespace tarv::phone
