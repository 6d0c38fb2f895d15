#include "bridge_input.hpp"

#include "tarv/protocol/frame_io.hpp"
#include "tarv/protocol/key_probe.hpp"

namespace tarv::client {

BridgeInput::Direct BridgeInput::write_now(const protocol::Frame& frame) {
  std::lock_guard lock(order_);
  if (handed_ > 0) return Direct::queue;
  // A failed write is left to the writer thread, which meets it again and
  // reports it as the connection's failure.
  auto written = protocol::try_write_frame_to_pipe(fd_.get(), frame);
  if (!written || !*written) return Direct::queue;
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire");
  return Direct::written;
}

std::error_code BridgeInput::write_handed(const protocol::Frame& frame) {
  auto written = protocol::write_frame_to_pipe(fd_.get(), frame);
  if (frame.channel != 0) protocol::key_probe::stamp("client.wire.writer");
  std::lock_guard lock(order_);
  --handed_;
  return written ? std::error_code{} : written.error();
}

}  // namespace tarv::client
