#include "tarv/vt/char_width.h"

#include <utf8proc.h>

namespace tarv::vt {

namespace {
// Blocks whose every code point is assigned and two cells wide: the CJK
// unified ideographs, Hangul syllables and the emoticons.
constexpr bool in_wide_block(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1F600 && cp <= 0x1F64F);
}
}  // namespace

int char_width(char32_t cp) {
  if (cp >= 0xA0 && cp < 0x300) return 1;  // Latin-1 and Latin extended letters and symbols
  if (in_wide_block(cp)) return 2;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

}  // namespace tarv::vt
