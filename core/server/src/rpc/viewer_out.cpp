// The JSON and close frames every connection output builds the same way.

#include "tarv/json/write.hpp"
#include "tarv/server/live_relay.hpp"

namespace tarv::server {

Result<void> ViewerOut::json(std::string text) {
  protocol::Frame frame;
  frame.channel = 0;
  frame.kind = protocol::frame_kind::data;
  frame.payload.assign(text.begin(), text.end());
  return control(std::move(frame));
}

void ViewerOut::close_channel(std::uint32_t channel, std::string_view reason) {
  std::string text = "{\"reason\":";
  tarv::json::append_quoted(text, reason);
  text += '}';
  protocol::Frame frame;
  frame.channel = channel;
  frame.kind = protocol::frame_kind::close;
  frame.payload.assign(text.begin(), text.end());
  (void)control(std::move(frame));
}

}  // namespace tarv::server
