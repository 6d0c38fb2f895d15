#pragma once
// The program's output: one read of the PTY, fed to the terminal model and
// sent to the current controller as a numbered output frame.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "tarv/holder/state.hpp"

namespace tarv::holder {

// Free frames a controller's queue must have before the PTY is read: one
// for the output, the rest for the notices and answers that may follow it
// before the link drains.
inline constexpr std::size_t slots_per_read = 9;
// The payload one read may add: its output frame.
inline constexpr std::size_t bytes_per_read = protocol::max_stream_data;

enum class Output {
  read,     // a chunk was read and handed on
  drained,  // nothing to read now
  closed    // the terminal's other side is gone: no output will follow
};

// Reads once from the non-blocking PTY master. `panic_on`, when set, ends
// the holder when a chunk contains it (tests). `forward`, when given, is
// called once a short chunk's frame is queued and before the model reads
// the chunk: it sends the frame on at once.
Output read_output(State& state, int master, const std::optional<std::string>& panic_on,
                   const EndHolder& end_holder, const std::function<void()>& forward = {});

}  // namespace tarv::holder
