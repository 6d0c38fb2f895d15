#pragma once
// Joining the live terminal of one launch: the viewer names the launch and
// its own size, and learns the stream channel its bytes arrive on and how
// many screen-rebuild bytes come ahead of live output.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/method_catalogue.hpp"

namespace tarv::protocol {

struct AttachParams {
  std::string launch_id;
  std::uint16_t cols = 0;  // the connection refuses sizes outside 1..1000
  std::uint16_t rows = 0;
  bool observe = false;  // watch without taking input
  // Read (and type into) the holder's stream over a socket of its own once
  // the service hands one over; asked only over a connection that can
  // carry a descriptor (the desktop's own socket to the service).
  bool direct = false;
  friend bool operator==(const AttachParams&, const AttachParams&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AttachParams>);

struct AttachResult {
  std::uint32_t channel = 0;
  std::string launch_id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::uint64_t rebuild_bytes = 0;  // sent first on the channel
  friend bool operator==(const AttachResult&, const AttachResult&) = default;
};
const json::RecordDescriptor& json_record(json::Tag<AttachResult>);

inline constexpr std::string_view invalid_attach_reply_text = "invalid attach reply";

struct TerminalAttach : RpcMethod<AttachParams, AttachResult> {
  static constexpr std::string_view name = "terminal.attach";
  static constexpr MethodTraits traits = desktop_query;
};

}  // namespace tarv::protocol
