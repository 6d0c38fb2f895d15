/*
 * Maps between the UTF-8 bytes of a composition and the UTF-16 units in which the platform counts.
 * Ranges are cut on a UTF-16 copy and converted back, while lengths and byte positions come from
 * walking the UTF-8 directly.
 */
#include "terminal/marked_text.hpp"

#include <algorithm>
#include <string>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal {

namespace {

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (char32_t cp : text::decode_utf8(text)) {
    // Beyond the basic plane a character becomes two units: U+1F600 leaves 0xF600 after the
    // subtraction and gives D83D DE00.
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

bool high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string from_utf16(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high half is joined only with a low half right after it. A half left alone, as when a
    // range cuts through a pair, becomes U+FFFD.
    if (high_surrogate(u) && i + 1 < units.size() && low_surrogate(units[i + 1])) {
      text::append_utf8(
          out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (high_surrogate(u) || low_surrogate(u)) {
      text::append_utf8(out, text::kReplacementCharacter);
    } else {
      text::append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

int utf16_length(std::string_view text) {
  int units = 0;
  for (char32_t cp : text::decode_utf8(text)) units += cp > 0xFFFF ? 2 : 1;
  return units;
}

ui::InputHandler::RangeText marked_text_in(std::string_view marked, ui::InputHandler::Range range) {
  const std::u16string units = to_utf16(marked);
  const int n = int(units.size());
  const int start = std::clamp(range.start, 0, n);
  // The lower bound is the clamped start, so a reversed range such as 5..2 in eight units becomes
  // the empty 5..5.
  const int end = std::clamp(range.end, start, n);
  return {
      from_utf16(std::u16string_view(units).substr(std::size_t(start), std::size_t(end - start))),
      {start, end}};
}

std::size_t byte_of_unit(std::string_view marked, int unit) {
  std::size_t at = 0;
  int units = 0;
  while (at < marked.size()) {
    const text::Utf8Step step = text::decode_utf8(marked, at);
    const int width = step.valid() && step.scalar > 0xFFFF ? 2 : 1;
    // Stops before a character that would pass the unit, so either half of a pair gives its first
    // byte. In "a😀b", units 1 and 2 give byte 1, and unit 3 gives byte 5.
    if (units + width > unit) break;
    units += width;
    at += step.length;
  }
  return at;
}

ui::InputHandler::Selection caret_after(std::string_view marked) {
  const int n = utf16_length(marked);
  return {{n, n}, false};
}

}  // namespace tarv::app::terminal
