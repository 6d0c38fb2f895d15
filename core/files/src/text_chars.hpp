#pragma once
// Characters of UTF-8 text for the searches: decoding (ill-formed bytes
// become U+FFFD, one per byte), the first character of a character's
// lower-case mapping, and case tests, all from utf8proc's tables.

#include <string>
#include <string_view>

namespace tarv::files {

std::u32string decode_chars(std::string_view text);
char32_t lower_first(char32_t c);
// The full lower-case mapping (more than one character for a few).
void append_full_lower(std::u32string& out, char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);
bool is_white(char32_t c);
void append_utf8(std::string& out, char32_t c);

}  // namespace tarv::files
