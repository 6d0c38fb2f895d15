#pragma once
// One connection generation's bridge: the child and the sending end of its
// writer queue. Dropping the sender ends the writer thread; the child's
// standard input closes when both have let go of it.

#include <cstdint>

#include <memory>

#include "bridge_input.hpp"
#include "bridge_process.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::client {

struct Bridge {
  Sender<protocol::Frame> writer;
  std::shared_ptr<BridgeInput> input;  // shared with the writer thread
  BridgeChild child;
  std::uint64_t generation = 0;
};

}  // namespace tarv::client
