#pragma once
// Display width of a code point (0, 1 or 2 cells), as utf8proc gives it.

#include <array>
#include <cstdint>

namespace tarv::vt {

// The blocks most non-ASCII text comes from are answered without the
// Unicode property lookup; everything else asks utf8proc.
int char_width(char32_t cp);

// One bit for each aligned group of 16 code points below U+40000, and one
// past them that stays clear. A bit rather than a byte a group: every
// process that prints keeps these tables (each holder of a session among
// them), and they are written at start, so each byte is private memory.
class CodeGroups {
 public:
  static constexpr char32_t kGroups = 0x40000 / 16 + 1;
  bool test(char32_t cp) const {
    // Code points past the table read its last group, which is never set.
    const char32_t group = cp >> 4 < kGroups ? cp >> 4 : kGroups - 1;
    return (words_[group / 64] >> (group % 64)) & 1u;
  }
  void set(char32_t group) { words_[group / 64] |= std::uint64_t{1} << (group % 64); }

 private:
  std::array<std::uint64_t, (kGroups + 63) / 64> words_{};
};

// Which aligned groups of 16 code points below U+40000 are two cells wide
// throughout, built once from char_width(). Printing CJK text or emoji asks
// for every character; one table lookup answers almost all of them, where
// range checks would branch unpredictably in text that mixes scripts.
class WideTable {
 public:
  static const WideTable& get();

  // True only for code points whose char_width() is 2; false may still be
  // wide. Never true for surrogates or above U+3FFFF, whatever the value.
  bool surely_wide(char32_t cp) const { return groups_.test(cp); }

 private:
  WideTable();
  CodeGroups groups_;
};

// The grapheme break state after `cp` starts a cluster.
std::int32_t grapheme_start_state(char32_t cp);

// Clusters started by printable ASCII: all in one break state (`uniform`,
// as Unicode has it), so printing ASCII with clustering on need not ask
// utf8proc. Cheap to build: the first ASCII a terminal prints asks for it.
struct AsciiClusterStart {
  std::int32_t state = 0;
  bool uniform = false;
};
const AsciiClusterStart& ascii_cluster_start();

// The groups of WideTable whose every character is also a grapheme cluster
// of its own next to any other such character or printable ASCII: break
// class Other, starting a cluster in ascii_cluster_start().state. With
// clustering on, a run of these is printed a cell pair each without asking
// utf8proc about every pair (Other never joins Other). Built on the first
// wide character a terminal with clustering on prints.
class PlainWideTable {
 public:
  static const PlainWideTable& get();

  bool surely_plain_wide(char32_t cp) const { return groups_.test(cp); }

 private:
  PlainWideTable();
  CodeGroups groups_;
};

}  // namespace tarv::vt
