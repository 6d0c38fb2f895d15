#pragma once
// Keeping a user's place in the scrollback across a redraw. Full-screen
// programs that erase the scrollback (ESC [ 3 J) and print it again would
// throw a user who had scrolled back to the bottom; the emulator remembers
// how far above the bottom the viewport was and restores that distance
// once the output has settled (120 ms of quiet, at most 1 s).
//
// The scanner finds the erase sequence in output byte by byte, also when
// it is split across writes. Pure.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarv::app::vt {

class EraseScrollbackScanner {
 public:
  // True exactly when `b` completes ESC [ 3 J (also ESC [ 0 3 J and
  // ESC [ ? 3 J; not ESC [ 3 ; 1 J).
  bool step(std::uint8_t b);
  // Steps through `bytes` up to the first byte that completes the erase:
  // its index, or bytes.size() when none does. Output is mostly text
  // outside any sequence: there, only an ESC can start one, and the bytes
  // before the next ESC are passed over at once.
  std::size_t find(std::span<const std::uint8_t> bytes);

 private:
  enum class State : unsigned char {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIgnore,
    Osc,
    OtherString
  };
  State state_ = State::Ground;
  bool digits_ = false;
  std::uint16_t param_ = 0;
};

struct ScrollRestore {
  using Clock = std::chrono::steady_clock;
  std::uint64_t rows = 0;  // how far above the bottom the viewport was
  Clock::time_point deadline, cap;
};

inline constexpr std::chrono::milliseconds restore_settle{120}, restore_cap{1000};

}  // namespace tarv::app::vt
