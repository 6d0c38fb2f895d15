#pragma once
// Incremental UTF-8 decoding, one byte at a time. Kept as plain data so a
// terminal's decoder state can be inspected (is a character half read?) and
// copied freely; it lives in the header because it runs once per byte.

#include <cstdint>

namespace tarv::vt {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Utf8Decoder {
  enum class Result : std::uint8_t {
    Pending,      // byte consumed, character not complete yet
    Done,         // `codepoint` holds a complete character
    Invalid,      // byte consumed; it cannot start a character (emit U+FFFD)
    Interrupted,  // a partial character was cut off (emit U+FFFD), then the
                  // same byte must be decoded again from a clean state
  };

  char32_t codepoint = 0;
  std::uint8_t needed = 0;  // continuation bytes still expected
  std::uint8_t lower = 0x80;  // allowed range of the next continuation byte
  std::uint8_t upper = 0xBF;

  bool partial() const { return needed != 0; }
  void reset() { *this = Utf8Decoder{}; }

  // Follows the WHATWG decoder: overlong forms, surrogates and values above
  // U+10FFFF are refused at the earliest byte that proves them wrong.
  Result feed(std::uint8_t b) {
    if (needed == 0) {
      if (b < 0x80) {
        codepoint = b;
        return Result::Done;
      }
      if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        codepoint = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        codepoint = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        codepoint = b & 0x07;
      } else {
        return Result::Invalid;
      }
      return Result::Pending;
    }
    if (b < lower || b > upper) {
      reset();
      return Result::Interrupted;
    }
    lower = 0x80;
    upper = 0xBF;
    codepoint = (codepoint << 6) | (b & 0x3F);
    if (--needed == 0) return Result::Done;
    return Result::Pending;
  }
};

}  // namespace tarv::vt
