#pragma once
// One notification delivery as the session store's outbox holds it, and
// the checks and shaping the notification driver applies before showing it.

#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/phone/error.hpp"
#include "tarv/protocol/navigation.hpp"

namespace tarv::phone {

struct Delivery {
  std::string key;          // the notification slot, reused by later deliveries
  std::string delivery_id;  // this delivery of the slot
  std::string action;       // "cancel" withdraws; anything else shows
  std::string kind;         // "failure", "completion" or other (attention)
  std::string title;
  std::string body;
  protocol::NavigationTarget target;
  std::optional<std::string> detail;
  std::optional<std::string> platform_id;
  friend bool operator==(const Delivery&, const Delivery&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Delivery>);

// "unsafe_notification_content" or "invalid_notification_identity" for the
// first rule the delivery breaks.
Result<void> validate_delivery(const Delivery& d);

// Takes the detail out; with `include` and a non-empty detail the body gets
// "：" and the detail appended.
Delivery with_detail(Delivery d, bool include);

// The identifier a key is shown under on the desktop: stable across
// processes, so a later service can withdraw what an earlier one showed.
std::string platform_identifier(std::string_view key);

// Text for a notification server that renders markup: "&", "<" and ">"
// become entities so a session title cannot inject formatting or links.
std::string escape_markup(std::string_view text);

}  // namespace tarv::phone
