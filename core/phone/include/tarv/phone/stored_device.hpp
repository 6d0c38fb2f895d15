#pragma once
// The paired phones as "devices.json" keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarv/json/json.hpp"
#include "tarv/protocol/phone_link.hpp"

namespace tarv::phone {

struct StoredPush {
  std::string token;  // 32 to 256 hex digits, lower case
  std::string env;    // "sandbox" or "production"
  std::int64_t updated_ms = 0;
  friend bool operator==(const StoredPush&, const StoredPush&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<StoredPush>);

struct StoredDevice {
  std::string device;  // the phone's identifier, unique in the list
  std::string name;    // at most 64 characters
  std::int64_t paired_ms = 0;
  std::optional<std::int64_t> last_seen_ms;
  // Whether the phone may change sessions and type. Only what was stored
  // counts: a phone without the key, or with false, stays a watcher.
  bool can_input = false;
  std::optional<StoredPush> push;
  std::optional<std::string> push_error;
  friend bool operator==(const StoredDevice&, const StoredDevice&) = default;

  [[nodiscard]] protocol::RemoteDevice public_record(bool connected) const;
};
const json::RecordDescriptor& json_record(json::Tag<StoredDevice>);

struct Stored {
  std::vector<StoredDevice> devices;
  friend bool operator==(const Stored&, const Stored&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Stored>);

}  // namespace tarv::phone
