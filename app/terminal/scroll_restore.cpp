/*
 * Recognises one escape sequence in a byte stream with a small state machine that stores none of
 * the bytes. While in Ground, find jumps to the next ESC, and from there it feeds step byte by
 * byte. The state and the number read so far live in the object, so a sequence cut between two
 * calls is still found, provided the chunks arrive in order.
 */
#include "terminal/scroll_restore.hpp"

#include <cstring>

namespace tarv::app::vt {

namespace {
// These control bytes don't end a sequence they stand in; 0x18, 0x1A and 0x1B are left out because
// step handles them before its switch.
bool is_c0_kept(std::uint8_t b) { return b <= 0x17 || b == 0x19 || (b >= 0x1C && b <= 0x1F); }
}  // namespace

bool EraseScrollbackScanner::step(std::uint8_t b) {
  if (b == 0x18 || b == 0x1A) {
    state_ = State::Ground;
    return false;
  }
  if (b == 0x1B) {
    state_ = State::Escape;
    return false;
  }
  switch (state_) {
    case State::Ground: return false;
    case State::Escape:
      // These bytes open strings that run until ESC, 0x18 or 0x1A, so plain text inside them can't
      // pass for an erase.
      if (b == 0x50 || b == 0x58 || b == 0x5E || b == 0x5F)
        state_ = State::OtherString;
      else if (b == 0x5B)
        state_ = State::CsiEntry;
      else if (b == 0x5D)
        state_ = State::Osc;
      else if (b >= 0x20 && b <= 0x2F)
        state_ = State::EscapeIntermediate;
      else if (!is_c0_kept(b))
        state_ = State::Ground;
      return false;
    case State::EscapeIntermediate:
      if (!((b >= 0x20 && b <= 0x2F) || is_c0_kept(b))) state_ = State::Ground;
      return false;
    case State::CsiEntry:
      if (b >= '0' && b <= '9') {
        state_ = State::CsiParam;
        digits_ = true;
        param_ = std::uint16_t(b - '0');
      } else if (b == '?') {
        state_ = State::CsiParam;
        digits_ = false;
        param_ = 0;
      } else if (is_c0_kept(b)) {
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
      } else {
        state_ = State::CsiIgnore;
      }
      return false;
    case State::CsiParam:
      if (b >= '0' && b <= '9') {
        digits_ = true;
        const unsigned next = unsigned(param_) * 10 + unsigned(b - '0');
        // Capped because 65539 would wrap to 3 and pass for the erase.
        param_ = std::uint16_t(next > 65535 ? 65535 : next);
      } else if (is_c0_kept(b)) {
      } else if (b == 'J') {
        state_ = State::Ground;
        return param_ == 3 && digits_;
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
      } else {
        state_ = State::CsiIgnore;
      }
      return false;
    case State::CsiIgnore:
      if (b >= 0x40 && b <= 0x7E) state_ = State::Ground;
      return false;
    case State::Osc:
      if (b == 0x07) state_ = State::Ground;
      return false;
    case State::OtherString: return false;
  }
  return false;
}

std::size_t EraseScrollbackScanner::find(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (state_ == State::Ground) {
      const void* esc = std::memchr(bytes.data() + i, 0x1B, bytes.size() - i);
      if (!esc) return bytes.size();
      i = std::size_t(static_cast<const std::uint8_t*>(esc) - bytes.data());
    }
    // step has already returned to Ground on a hit, so a caller can go on from i + 1.
    if (step(bytes[i])) return i;
    ++i;
  }
  return bytes.size();
}

}  // namespace tarv::app::vt
