#pragma once
// The frames that bring a newly attached viewer's empty emulator to what
// the program's terminal shows: the display facts, then a repaint of the
// screens with as much scrollback as fits the budget, the parser's
// unfinished sequence, and the program's win32-input switch.

#include <cstdint>
#include <vector>

#include "tarv/protocol/frame.hpp"
#include "tarv/terminal/terminal.hpp"

namespace tarv::terminal {

inline constexpr std::uint64_t rebuild_budget = 16'777'216;

struct Rebuild {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::vector<protocol::Frame> frames;  // channel 1: one facts frame, then data frames
};

// Repaint bytes within `budget`: the whole state with the scrollback when it
// fits, else without it ("VT rebuild exceeds the bounded attach budget"
// when even that does not), then the continuation.
Result<Bytes> rebuild_within(Terminal& terminal, std::uint64_t budget);
Result<Rebuild> rebuild_stream(Terminal& terminal);

}  // namespace tarv::terminal
