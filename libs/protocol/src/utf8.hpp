#pragma once
// Small UTF-8 helpers shared by the path escaping, the refusal lookup and the
// close-reason text: decoding one scalar at a time and Unicode white space.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::protocol::detail {

struct Utf8Step {
  char32_t scalar = 0;
  std::size_t length = 1;  // bytes consumed; for an invalid run, its maximal valid prefix (>= 1)
  bool valid = false;
};

// Decodes the scalar at `pos` following the well-formed byte ranges of the
// Unicode standard, so that an invalid run is consumed as its maximal prefix
// and replacement gives one U+FFFD per such run.
inline Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t scalar = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, scalar = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  std::size_t len = 1;
  for (; len <= need; ++len) {
    if (pos + len >= text.size()) return {0, len, false};
    const std::uint8_t b = byte(pos + len);
    if (b < low || b > high) return {0, len, false};
    low = 0x80, high = 0xBF;
    scalar = (scalar << 6) | (b & 0x3F);
  }
  return {scalar, len, true};
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The White_Space property of Unicode.
inline bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Trims Unicode white space at both ends of valid UTF-8 text.
inline std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto step = decode_utf8(text, begin);
    if (!step.valid || !is_unicode_whitespace(step.scalar)) break;
    begin += step.length;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const auto step = decode_utf8(text, pos);
    pos += step.length;
    if (!step.valid || !is_unicode_whitespace(step.scalar)) end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tarv::protocol::detail
