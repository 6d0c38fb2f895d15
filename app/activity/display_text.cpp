/*
 * Decodes the UTF-8 text to code points, drops those `removed` rejects, caps what is left and
 * encodes it again.
 */
#include "activity/display_text.hpp"

#include "tarv/text/utf8.hpp"

namespace tarv::app::activity {

namespace {

bool removed(char32_t c, bool keep_line_breaks) {
  if (c == U'\n') return !keep_line_breaks;
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  // Direction overrides and isolates can make a name read as another one.
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c;
}

}  // namespace

std::string display_text(std::string_view text, std::size_t max_chars, bool keep_line_breaks) {
  std::u32string kept;
  for (char32_t c : text::decode_utf8(text))
    if (!removed(c, keep_line_breaks)) kept.push_back(c);
  // The cap counts code points left after the removal, and the "…" is part of it: "abcdefg" with a
  // cap of 5 becomes "abcd…". A cap of 0 gives an empty string.
  if (kept.size() > max_chars) {
    kept.resize(max_chars > 0 ? max_chars - 1 : 0);
    if (max_chars > 0) kept.push_back(U'…');
  }
  return text::encode_utf8(kept);
}

}  // namespace tarv::app::activity
