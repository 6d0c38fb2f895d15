#pragma once
// Display width of a code point (0, 1 or 2 cells), as utf8proc gives it.

#include <array>
#include <cstdint>

namespace tarv::vt {

// The blocks most non-ASCII text comes from are answered without the
// Unicode property lookup; everything else asks utf8proc.
int char_width(char32_t cp);

// Which aligned groups of 16 code points below U+40000 are two cells wide
// throughout, built once from char_width(). Printing CJK text or emoji asks
// for every character; one table lookup answers almost all of them, where
// range checks would branch unpredictably in text that mixes scripts.
class WideTable {
 public:
  static const WideTable& get();

  // True only for code points whose char_width() is 2; false may still be
  // wide. Never true for surrogates or above U+3FFFF, whatever the value.
  bool surely_wide(char32_t cp) const { return (group_of(cp) & kWide) != 0; }

  // Surely wide, and a grapheme cluster of its own next to any other such
  // character or printable ASCII: its break class is Other and a cluster
  // started with it is in plain_grapheme_state(). With clustering on, a
  // run of these is printed one cell pair each without asking utf8proc
  // about every pair (Other never joins Other).
  bool surely_plain_wide(char32_t cp) const { return (group_of(cp) & kPlainWide) != 0; }
  // The break state of a cluster started with printable ASCII or with a
  // plain wide character (all the same).
  std::int32_t plain_grapheme_state() const { return plain_state_; }
  // Every printable ASCII character starts a cluster in that state.
  bool ascii_plain() const { return ascii_plain_; }

 private:
  static constexpr char32_t kGroups = 0x40000 / 16 + 1;
  static constexpr std::uint8_t kWide = 1, kPlainWide = 2;
  WideTable();
  std::uint8_t group_of(char32_t cp) const {
    // Code points past the table read its last group, which is never wide.
    const char32_t group = cp >> 4;
    return groups_[group < kGroups ? group : kGroups - 1];
  }
  std::array<std::uint8_t, kGroups> groups_{};
  std::int32_t plain_state_ = 0;
  bool ascii_plain_ = false;
};

// The grapheme break state after `cp` starts a cluster.
std::int32_t grapheme_start_state(char32_t cp);

}  // namespace tarv::vt
