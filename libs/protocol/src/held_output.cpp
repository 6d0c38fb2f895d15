#include "tarv/protocol/held_output.hpp"

#include <algorithm>

namespace tarv::protocol {

void queue_output(std::deque<Frame>& queue, std::uint32_t channel, ByteView bytes) {
  std::size_t at = 0;
  if (!queue.empty() && queue.back().channel == channel && queue.back().kind == frame_kind::data &&
      queue.back().payload.size() < max_stream_data) {
    auto& last = queue.back().payload;
    at = std::min<std::size_t>(max_stream_data - last.size(), bytes.size());
    // A frame that output joins grows to its full size at once: grown by
    // doubling, each frame of a slow viewer's queue would keep a fifth to
    // a half of its room spare for as long as it waits.
    if (last.capacity() < max_stream_data) last.reserve(max_stream_data);
    last.insert(last.end(), bytes.begin(), bytes.begin() + at);
  }
  for (; at < bytes.size(); at += max_stream_data) {
    const std::size_t n = std::min<std::size_t>(max_stream_data, bytes.size() - at);
    queue.push_back(
        Frame{channel, frame_kind::data, Bytes(bytes.begin() + at, bytes.begin() + at + n)});
  }
}

}  // namespace tarv::protocol
