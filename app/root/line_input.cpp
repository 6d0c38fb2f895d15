/*
 * Edits one line of text at its end: the caret is reported there and typed text is appended there.
 * Ranges count UTF-16 units while the text is kept as UTF-8, so range queries convert to UTF-16
 * and back.
 */
#include "root/line_input.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"

namespace tarv::app {

namespace {

std::u16string to_utf16(const std::string& text) {
  std::u16string out;
  for (char32_t c : text::decode_utf8(text)) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string from_utf16(std::u16string_view u) {
  std::u32string out;
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    // Only a high unit directly followed by a low one is joined; a lone half passes through as it
    // is.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
    out.push_back(c);
  }
  return text::encode_utf8(out);
}

}  // namespace

std::string LineInput::text_for_range(Range r) {
  auto u = to_utf16(text_);
  const int n = static_cast<int>(u.size());
  const int s = std::clamp(r.start, 0, n);
  // Clamping from `s` makes a reversed range empty: 5..1 in three units becomes 3..3.
  const int e = std::clamp(r.end, s, n);
  return from_utf16(
      std::u16string_view(u).substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
}

std::optional<LineInput::Range> LineInput::selected_text_range() {
  const int n = static_cast<int>(to_utf16(text_).size());
  return Range{n, n};
}

void LineInput::replace_text_in_range(std::optional<Range>, const std::string& text) {
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r') clean.push_back(c);
  // Input of line breaks alone reports no change.
  if (clean.empty()) return;
  changed_(text_ + clean);
}

std::string LineInput::backspace(const std::string& text) {
  auto u = text::decode_utf8(text);
  // Removes a whole code point, never part of its bytes.
  if (!u.empty()) u.pop_back();
  return text::encode_utf8(u);
}

}  // namespace tarv::app
