#pragma once
// Text rules of project files that both sides count the same way: the
// window a search hit shows, and the escaped size that bounds a document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::protocol {

// The shown part of a matching line, with the match's place in it.
struct HitWindow {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const HitWindow&, const HitWindow&) = default;
};

// Cuts `line` (UTF-8, with or without its line break) to the window shown
// for a match from character `match_start` up to `match_end`: from the
// line's first non-blank character, or from 24 characters before a match
// that lies further in (then beginning with "…"), at most 160 characters
// but never ending before the match (ending with "…" when cut). Positions
// count Unicode scalar values; an ill-formed UTF-8 run counts as one
// character and is shown as U+FFFD.
HitWindow hit_window(std::string_view line, std::uint64_t match_start, std::uint64_t match_end);

// How many bytes `text` takes inside a JSON string, counted as the size
// limits of documents count them (quotation marks excluded).
std::size_t json_escaped_size(std::string_view text);

// The longest prefix of `text`, cut at a character boundary, whose escaped
// size stays within `budget`; its length in bytes.
std::size_t escaped_prefix(std::string_view text, std::size_t budget);

// The version of a document that was cut: it never equals an edit version,
// so a truncated document cannot be saved.
std::string truncated_version(std::uint64_t size, std::uint64_t modified_ns);

}  // namespace tarv::protocol
