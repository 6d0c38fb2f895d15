#pragma once

// Code-point level helpers behind the title and summary rules. Internal to
// the domain library.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::domain::unicode {

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD, so
// every result re-encodes to valid UTF-8.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view text);

std::size_t utf8_length(char32_t cp);
std::size_t utf8_length(std::u32string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// Control characters, line and paragraph separators and the bidirectional
// marks, embeddings, overrides and isolates: characters that could break a
// one-line display or reorder the text around it.
bool is_unsafe(char32_t cp);

// Start index of every extended grapheme cluster (UAX #29), plus text.size()
// at the end, so cluster i spans [starts[i], starts[i+1]).
std::vector<std::size_t> grapheme_bounds(std::u32string_view text);

std::size_t grapheme_count(std::u32string_view text);

std::u32string_view trim(std::u32string_view text);

// Splits at runs of White space and joins the pieces with single spaces.
std::u32string collapse_white_space(std::u32string_view text);

// The longest leading run of whole graphemes with at most `max_graphemes`
// graphemes and `max_bytes` UTF-8 bytes.
std::u32string_view leading_graphemes(std::u32string_view text, std::size_t max_graphemes,
                                      std::size_t max_bytes);

}  // namespace tarv::domain::unicode
