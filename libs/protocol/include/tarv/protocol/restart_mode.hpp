#pragma once
// How a session is started again: continuing the agent's own conversation
// or afresh. Shared by the restart request and the phone's sidebar rows.

#include <cstdint>

#include "tarv/json/codec.hpp"

namespace tarv::protocol {

enum class RestartMode : std::uint8_t { Resume, Fresh };
const json::EnumDescriptor& json_enum(json::Tag<RestartMode>);

}  // namespace tarv::protocol
