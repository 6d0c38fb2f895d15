#include "tarv/protocol/notice.hpp"

#include "tarv/json/record.hpp"

namespace tarv::protocol {

namespace json = tarv::json;

const json::RecordDescriptor& json_record(json::Tag<Notice>) {
  static const auto d = json::Record<Notice>("Notice")
                            .field("key", &Notice::key)
                            .field("delivery_id", &Notice::delivery_id)
                            .field("kind", &Notice::kind)
                            .field("title", &Notice::title)
                            .field("body", &Notice::body)
                            .field("target", &Notice::target)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<NoticeKey>) {
  static const auto d = json::Record<NoticeKey>("NoticeKey").field("key", &NoticeKey::key).build();
  return d;
}

}  // namespace tarv::protocol
