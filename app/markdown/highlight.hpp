#pragma once
// The code blocks' own highlighter: one forward pass over the bytes with
// a small table of rules per language id.

#include <cstdint>
#include <string_view>
#include <vector>

#include "markdown/merge.hpp"

namespace tarv::markdown {

enum class TokenClass : std::uint8_t {
  Comment,
  Annotation,
  TableHeader,
  String,
  Key,
  Number,
  Keyword,
  Type,
  DiffHeader,
  DiffRemoved,
  DiffAdded
};

struct Token {
  ByteRange range;
  TokenClass cls;
  friend bool operator==(const Token&, const Token&) = default;
};

// Non-overlapping tokens in text order.
std::vector<Token> tokenize_code(std::string_view lang, std::string_view code);

}  // namespace tarv::markdown

#include "markdown/palette.hpp"

namespace tarv::markdown {

// The colour, weight and slant of a token class in a scheme.
ui::TextStyle token_style(TokenClass cls, Scheme scheme);
// Tokens as highlight styles, ready for `merge`.
std::vector<Highlight> highlight_code(std::string_view lang, std::string_view code, Scheme scheme);

}  // namespace tarv::markdown
