#pragma once
// The frames one connection's reader takes in: the bridge's standard output
// to its end, then, when that end came from a hand-over, the service's
// socket, the frame cut between the two read on across the cut. Reads take
// what is there in one piece, so a burst of small frames costs one read.
// On the socket the bridge is still watched: its end is the connection's
// end, as when it carried the bytes.

#include <array>
#include <cstdint>
#include <memory>

#include "bridge_process.hpp"
#include "link_switch.hpp"
#include "tarv/protocol/frame_decoder.hpp"

namespace tarv::client {

class FrameSource {
 public:
  FrameSource(UniqueFd output, std::shared_ptr<LinkSwitch> link)
      : output_(std::move(output)), link_(std::move(link)) {}

  // The next frame; none at a clean end between frames; an error for a
  // broken stream (an end inside a frame included).
  protocol::ReadFrameResult next();

 private:
  // More bytes into the buffer: false at the end of the stream.
  std::expected<bool, std::error_code> fill();
  std::expected<bool, std::error_code> fill_from_socket();

  UniqueFd output_;
  std::shared_ptr<LinkSwitch> link_;
  std::shared_ptr<UniqueFd> socket_;
  protocol::FrameDecoder decoder_;
  std::array<std::uint8_t, 65536> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tarv::client
