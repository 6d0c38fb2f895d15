#pragma once
// Display width of a code point (0, 1 or 2 cells), as utf8proc gives it.

namespace tarv::vt {

// The blocks most non-ASCII text comes from are answered without the
// Unicode property lookup; everything else asks utf8proc.
int char_width(char32_t cp);

}  // namespace tarv::vt
