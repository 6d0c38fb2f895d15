#pragma once
// Markdown text to the preview's block model. CommonMark with tables,
// strikethrough, task lists and "---" front matter; alerts, a safe HTML
// subset, standalone images and CJK line joining are added here.

#include <string_view>

#include "markdown/block.hpp"

namespace tarv::markdown {

// Never fails: any bytes give a (possibly empty) document. Invalid UTF-8
// is replaced by U+FFFD first.
Document parse(std::string_view text);

// CJK symbols, kana, ideographs and full-width forms: soft line breaks
// between them join without a space, and an alert marker may be followed
// directly by one.
bool is_cjk_char(char32_t c);

}  // namespace tarv::markdown
