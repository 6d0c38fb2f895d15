#pragma once
// One connection generation's bridge: the child, the sending end of its
// writer queue, the writing end of the connection and where its bytes
// travel. Dropping the sender ends the writer thread; the child's standard
// input closes when both have let go of it.

#include <cstdint>

#include <memory>

#include "bridge_input.hpp"
#include "bridge_process.hpp"
#include "frame_source.hpp"
#include "link_switch.hpp"
#include "tarv/client/channel.hpp"
#include "tarv/protocol/frame.hpp"

namespace tarv::client {

struct Bridge {
  Sender<protocol::Frame> writer;
  std::shared_ptr<BridgeInput> input;  // shared with the writer thread
  BridgeChild child;
  std::uint64_t generation = 0;
  std::shared_ptr<LinkSwitch> link;     // shared with the reader thread
  std::shared_ptr<FrameSource> source;  // read by the reader thread, or a loop it is lent to

  // Kills and reaps the child and ends a handed socket both ways, which
  // wakes this generation's writer and reader wherever they wait.
  void end() {
    input->shut_down();
    child.kill_and_reap();
  }
};

}  // namespace tarv::client
