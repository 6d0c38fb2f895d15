#include "out.hpp"

#include <cstdio>

#include "tarv/json/write.hpp"

namespace tarv::server {

Result<void> Out::control(protocol::Frame frame) {
  const std::size_t size = frame.payload.size();
  if (closed_ || control_bytes + size > control_budget) {
    if (!closed_) {
      std::fputs("desktop connection closed: control queue over 16 MiB\n", stderr);
      set_closed();
    }
    return fail("connection_control_limit");
  }
  control_bytes += size;
  control_queue.push_back(std::move(frame));
  writer_wake.notify();
  return {};
}

Result<void> Out::json(std::string text) {
  protocol::Frame frame;
  frame.channel = 0;
  frame.kind = protocol::frame_kind::data;
  frame.payload.assign(text.begin(), text.end());
  return control(std::move(frame));
}

void Out::close_channel(std::uint32_t channel, std::string_view reason) {
  std::string text = "{\"reason\":";
  tarv::json::append_quoted(text, reason);
  text += '}';
  protocol::Frame frame;
  frame.channel = channel;
  frame.kind = protocol::frame_kind::close;
  frame.payload.assign(text.begin(), text.end());
  (void)control(std::move(frame));
}

bool Out::stream(protocol::Frame frame) {
  if (closed_ || stream_queue.size() >= stream_capacity) return false;
  stream_queue.push_back(std::move(frame));
  writer_wake.notify();
  return true;
}

void Out::set_closed() {
  if (closed_) return;
  closed_ = true;
  writer_wake.notify();
  if (on_closed) on_closed();
}

}  // namespace tarv::server
