#pragma once
// In-app notices: what the service delivers to a watching desktop instead
// of a system notification, and their withdrawal.

#include <string>

#include "tarv/json/codec.hpp"
#include "tarv/protocol/navigation.hpp"

namespace tarv::protocol {

// Params of "desktop.notice".
struct Notice {
  std::string key;          // the outbox entry; a withdrawal names it
  std::string delivery_id;  // this delivery attempt
  std::string kind;         // "attention", "completion" or "failure"
  std::string title;
  std::string body;
  NavigationTarget target;  // the run that activating the notice shows
  friend bool operator==(const Notice&, const Notice&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<Notice>);

// Params of "desktop.notice_withdrawn".
struct NoticeKey {
  std::string key;
  friend bool operator==(const NoticeKey&, const NoticeKey&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<NoticeKey>);

}  // namespace tarv::protocol
