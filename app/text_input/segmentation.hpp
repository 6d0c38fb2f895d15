#pragma once
// Extended grapheme clusters and word boundaries (Unicode Standard Annex
// #29) found around one byte offset of a UTF-8 text. Both work from a
// nearby point that is a boundary whatever precedes it (a line start, or
// two characters no rule joins), so a move in a text of megabytes looks
// only at the neighbourhood of the caret.

#include <cstddef>
#include <string_view>

namespace tarv::input {

// The start of the first grapheme that begins after `pos`, else the length.
std::size_t next_grapheme(std::string_view text, std::size_t pos);
// The start of the last grapheme that begins before `pos`, else 0.
std::size_t previous_grapheme(std::string_view text, std::size_t pos);
// Graphemes from `from` up to `to` (both boundaries).
std::size_t grapheme_count(std::string_view text, std::size_t from, std::size_t to);
// The start of grapheme number `column` counted from `from` (0 is `from`),
// or `to` when [from, to) holds fewer.
std::size_t advance_graphemes(std::string_view text, std::size_t from, std::size_t to,
                              std::size_t column);

// Words are the segments holding a letter (Alphabetic) or a number.
// The end of the first word whose end lies after `pos`, else the length.
std::size_t next_word_end(std::string_view text, std::size_t pos);
// The start of the last word whose start lies before `pos`, else 0.
std::size_t previous_word_start(std::string_view text, std::size_t pos);

// The last character boundary at or before `pos`.
std::size_t floor_boundary(std::string_view text, std::size_t pos);

}  // namespace tarv::input
