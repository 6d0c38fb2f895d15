#pragma once
// One connection generation's bridge: the child and the sending end of its
// writer queue. Dropping the sender ends the writer thread, which then
// closes the child's standard input.

#include <cstdint>

#include "bridge_process.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::client {

struct Bridge {
  Sender<protocol::Frame> writer;
  BridgeChild child;
  std::uint64_t generation = 0;
};

}  // namespace tarv::client
