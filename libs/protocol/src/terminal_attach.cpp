#include "tarv/protocol/terminal_attach.hpp"

namespace tarv::protocol {

const json::RecordDescriptor& json_record(json::Tag<AttachParams>) {
  static const auto d =
      json::Record<AttachParams>("AttachParams")
          .field("launch_id", &AttachParams::launch_id)
          .field("cols", &AttachParams::cols)
          .field("rows", &AttachParams::rows)
          .field("observe", &AttachParams::observe, json::defaulted, json::omittable)
          .field("direct", &AttachParams::direct, json::if_true, json::defaulted, json::keyed_only)
          .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<AttachResult>) {
  static const auto d = json::Record<AttachResult>("AttachResult")
                            .field("channel", &AttachResult::channel)
                            .field("launch_id", &AttachResult::launch_id)
                            .field("cols", &AttachResult::cols)
                            .field("rows", &AttachResult::rows)
                            .field("rebuild_bytes", &AttachResult::rebuild_bytes)
                            .build();
  return d;
}

}  // namespace tarv::protocol
