#include "tarv/vt/char_width.hpp"

#include <utf8proc.h>

namespace tarv::vt {

namespace {
// Blocks whose every code point is assigned and two cells wide: the CJK
// unified ideographs, Hangul syllables and the emoticons.
constexpr bool in_wide_block(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0x1F600 && cp <= 0x1F64F);
}
}  // namespace

int char_width(char32_t cp) {
  if (cp >= 0xA0 && cp < 0x300) return 1;  // Latin-1 and Latin extended letters and symbols
  if (in_wide_block(cp)) return 2;
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

const WideTable& WideTable::get() {
  static const WideTable table;
  return table;
}

std::int32_t grapheme_start_state(char32_t cp) {
  utf8proc_int32_t state = 0;
  utf8proc_grapheme_break_stateful(0, static_cast<utf8proc_int32_t>(cp), &state);
  return state;
}

namespace {
// Break class Other, and the cluster it starts is in `plain`: between two
// such characters a break is always allowed, and after one the state is
// `plain` again.
bool plain_grapheme(char32_t cp, std::int32_t plain) {
  const auto* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  return property->boundclass == UTF8PROC_BOUNDCLASS_OTHER && grapheme_start_state(cp) == plain;
}
}  // namespace

const AsciiClusterStart& ascii_cluster_start() {
  static const AsciiClusterStart start = [] {
    AsciiClusterStart s;
    s.state = grapheme_start_state('a');
    s.uniform = true;
    for (char32_t cp = 0x20; cp < 0x7F; ++cp) s.uniform = s.uniform && plain_grapheme(cp, s.state);
    return s;
  }();
  return start;
}

WideTable::WideTable() {
  for (char32_t group = 0; group + 1 < CodeGroups::kGroups; ++group) {
    // Callers rely on surrogates never being called wide.
    bool all = group * 16 < 0xD800 || group * 16 > 0xDFFF;
    for (char32_t cp = group * 16; cp < group * 16 + 16 && all; ++cp) all = char_width(cp) == 2;
    if (all) groups_.set(group);
  }
}

const PlainWideTable& PlainWideTable::get() {
  static const PlainWideTable table;
  return table;
}

PlainWideTable::PlainWideTable() {
  const WideTable& wide = WideTable::get();
  const std::int32_t plain = ascii_cluster_start().state;
  for (char32_t group = 0; group + 1 < CodeGroups::kGroups; ++group) {
    bool all = wide.surely_wide(group * 16);
    for (char32_t cp = group * 16; cp < group * 16 + 16 && all; ++cp)
      all = plain_grapheme(cp, plain);
    if (all) groups_.set(group);
  }
}

}  // namespace tarv::vt
