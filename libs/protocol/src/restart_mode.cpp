#include "tarv/protocol/restart_mode.hpp"

#include "tarv/json/record.hpp"

namespace tarv::protocol {

const json::EnumDescriptor& json_enum(json::Tag<RestartMode>) {
  static const auto d = json::Enum<RestartMode>("RestartMode")
                            .value(RestartMode::Resume, "resume")
                            .value(RestartMode::Fresh, "fresh")
                            .build();
  return d;
}

}  // namespace tarv::protocol
