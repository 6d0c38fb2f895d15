#pragma once
// Output held back for a viewer (no credit yet, or a full connection
// queue) joins the data frame waiting last: a viewer that falls behind a
// program writing small pieces gets a few full frames when it catches up,
// not thousands of small ones, which would overrun its queue of events.

#include <cstdint>
#include <deque>

#include "tarv/protocol/frame.hpp"

namespace tarv::protocol {

// Queues `bytes` as data frames of `channel`, topping up the last queued
// data frame to `max_stream_data` first.
void queue_output(std::deque<Frame>& queue, std::uint32_t channel, ByteView bytes);

}  // namespace tarv::protocol
