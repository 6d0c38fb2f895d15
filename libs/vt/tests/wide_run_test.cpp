// The bulk path for multi-byte text (whole-character decoding, the width
// table, runs of wide characters with single ASCII bytes between them) must
// decide exactly as the byte-at-a-time path does. Each case feeds the same
// bytes to one terminal in one write (or split in two at every point) and to
// another one byte per write, which never takes the bulk path, and compares
// every cell, row flag and the cursor.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarv/vt/char_width.hpp"
#include "tarv/vt/terminal.hpp"
#include "tarv/vt/utf8_decoder.hpp"

namespace tarv::vt {
namespace {

// --- decode_complete against the byte-at-a-time decoder ----------------------

// What Utf8Decoder makes of the start of `bytes`: the character and its
// length when the first character completes within them, else length 0.
Utf8Char decode_by_bytes(const std::uint8_t* bytes, std::size_t n) {
  Utf8Decoder d;
  for (std::size_t i = 0; i < n; ++i) {
    switch (d.feed(bytes[i])) {
      case Utf8Decoder::Result::Pending: continue;
      case Utf8Decoder::Result::Done:
        return {.codepoint = d.codepoint,
                .length = static_cast<std::uint32_t>(i + 1),
                .well_formed = 1,
                .valid = 1};
      case Utf8Decoder::Result::Invalid:
      case Utf8Decoder::Result::Interrupted: return {};
    }
  }
  return {};
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
    s += buf;
  }
  return s;
}

void expect_same_decoding(const std::uint8_t* bytes, std::size_t n) {
  const Utf8Char bulk = decode_complete(bytes, bytes + n);
  const Utf8Char slow = decode_by_bytes(bytes, n);
  ASSERT_EQ(bulk.valid, slow.valid) << hex(bytes, n);
  if (!bulk.valid) {
    // Well formed but invalid: only surrogates and values above U+10FFFF.
    if (bulk.well_formed) {
      EXPECT_TRUE(bulk.codepoint > 0x10FFFF ||
                  (bulk.codepoint >= 0xD800 && bulk.codepoint <= 0xDFFF))
          << hex(bytes, n);
    }
    return;
  }
  ASSERT_TRUE(bulk.well_formed) << hex(bytes, n);
  ASSERT_EQ(bulk.codepoint, slow.codepoint) << hex(bytes, n);
  ASSERT_EQ(bulk.length, slow.length) << hex(bytes, n);
}

// Every first byte, followed by bytes from each boundary of the ranges the
// WHATWG rules distinguish, with the buffer cut after each length.
TEST(DecodeComplete, MatchesTheByteDecoderOnEveryBoundary) {
  const std::uint8_t follow[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xFF};
  for (unsigned lead = 0; lead < 256; ++lead) {
    for (std::uint8_t b1 : follow) {
      for (std::uint8_t b2 : follow) {
        for (std::uint8_t b3 : follow) {
          const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(lead), b1, b2, b3};
          for (std::size_t n = 1; n <= 4; ++n) expect_same_decoding(bytes, n);
        }
      }
    }
  }
}

std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(DecodeComplete, DecodesEveryScalarValue) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string s = utf8(cp) + "\x80";  // a byte after it must not matter
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const Utf8Char c = decode_complete(p, p + s.size());
    ASSERT_TRUE(c.valid) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(c.codepoint, cp);
    ASSERT_EQ(c.length, s.size() - 1);
  }
}

// --- the width table ------------------------------------------------------------

TEST(WideTable, NeverCallsANarrowCharacterWide) {
  const WideTable& table = WideTable::get();
  for (char32_t cp = 0xD800; cp <= 0xDFFF; ++cp) ASSERT_FALSE(table.surely_wide(cp));
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool wide = char_width(cp) == 2;
    if (table.surely_wide(cp)) {
      ASSERT_TRUE(wide) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
  for (char32_t cp : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(table.surely_wide(cp));
  }
}

// U+3041 stands in the tests below for wide characters the table leaves
// to char_width().
TEST(WideTable, LeavesGroupsWithANarrowMemberToCharWidth) {
  EXPECT_FALSE(WideTable::get().surely_wide(0x3041));
  EXPECT_EQ(char_width(0x3041), 2);
}

TEST(WideTable, AnswersTheCommonBlocksItself) {
  const WideTable& table = WideTable::get();
  for (char32_t cp : {char32_t{0x4E00}, char32_t{0x9FFF}, char32_t{0xAC00}, char32_t{0x3052},
                      char32_t{0xFF21}, char32_t{0x1F600}, char32_t{0x1F64F}, char32_t{0x20000}}) {
    EXPECT_TRUE(table.surely_wide(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// The plain wide characters are what a run may hold with clustering on:
// every one starts a cluster in the same state as printable ASCII, and
// none joins one of them or printable ASCII before it.
TEST(WideTable, PlainWideCharactersNeverJoinTheirNeighbours) {
  const WideTable& wide = WideTable::get();
  const PlainWideTable& table = PlainWideTable::get();
  ASSERT_TRUE(ascii_cluster_start().uniform);
  const std::int32_t plain = ascii_cluster_start().state;
  std::vector<char32_t> neighbours;
  for (char32_t cp = 0x20; cp < 0x7F; ++cp) {
    ASSERT_EQ(grapheme_start_state(cp), plain) << std::hex << static_cast<std::uint32_t>(cp);
    neighbours.push_back(cp);
  }
  std::size_t count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (!table.surely_plain_wide(cp)) continue;
    ++count;
    ASSERT_TRUE(wide.surely_wide(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(grapheme_start_state(cp), plain) << std::hex << static_cast<std::uint32_t>(cp);
    if (count % 97 == 0) neighbours.push_back(cp);
  }
  // The blocks the bench and most CJK text come from are in the table.
  for (char32_t cp : {char32_t{0x4E00}, char32_t{0x9FFF}, char32_t{0x3052}, char32_t{0xFF21}}) {
    EXPECT_TRUE(table.surely_plain_wide(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  }
  // Characters that can join or be joined are not.
  for (char32_t cp : {char32_t{0x1100}, char32_t{0xAC00}, char32_t{0x1F600}, char32_t{0x1F1FA}}) {
    EXPECT_FALSE(table.surely_plain_wide(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  }
  for (char32_t cp : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(table.surely_plain_wide(cp));
  }
  for (char32_t a : neighbours) {
    for (char32_t b : neighbours) {
      std::int32_t state = plain;
      ASSERT_TRUE(utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(a),
                                                   static_cast<utf8proc_int32_t>(b), &state))
          << std::hex << static_cast<std::uint32_t>(a) << " " << static_cast<std::uint32_t>(b);
    }
  }
}

// --- whole terminals ---------------------------------------------------------------

// Every row from the oldest scrollback line down, with its flags, each
// cell's bits and the extra code points of grapheme cells, then the cursor.
std::string snapshot(const Terminal& t) {
  const Screen& s = t.screen();
  const auto& pages = s.pages();
  std::string out;
  char buf[32];
  for (std::size_t i = 0; i < pages.page_count(); ++i) {
    const Page& page = pages.page(i);
    for (std::uint16_t y = i == 0 ? pages.first_page_skip() : 0; y < page.size(); ++y) {
      std::snprintf(buf, sizeof buf, "%04X:", page.row(y).flags);
      out += buf;
      auto cells = page.cells(y);
      for (std::uint16_t x = 0; x < page.cols(); ++x) {
        std::snprintf(buf, sizeof buf, " %llX", static_cast<unsigned long long>(cells[x].raw));
        out += buf;
        if (cells[x].has_grapheme()) {
          for (char32_t cp : page.grapheme(y, x)) {
            std::snprintf(buf, sizeof buf, "+%X", static_cast<unsigned>(cp));
            out += buf;
          }
        }
      }
      out += '\n';
    }
  }
  const Cursor& c = s.cursor();
  std::snprintf(buf, sizeof buf, "cursor %u,%u%s", c.x, c.y, c.pending_wrap ? " pending" : "");
  out += buf;
  return out;
}

struct WideRunCase {
  const char* name;
  std::string setup;  // fed whole to both terminals first (modes, cursor, old content)
  std::string text;   // fed whole, in two writes, or byte by byte
  std::string after;  // fed whole to both afterwards (REP, a combining mark ...)
  std::uint16_t cols = 10;
  std::uint16_t rows = 3;
};

const std::string kHan = "\xE4\xB8\xAD";              // U+4E2D, 3 bytes, wide
const std::string kWen = "\xE6\x96\x87";              // U+6587
const std::string kHangul = "\xEA\xB0\x80";           // U+AC00
const std::string kSmile = "\xF0\x9F\x98\x80";        // U+1F600, 4 bytes, wide
const std::string kKana = "\xE3\x81\x82";             // U+3042, wide, in the table
const std::string kSmallA = "\xE3\x81\x81";           // U+3041, wide, its group not all wide
const std::string kEacute = "\xC3\xA9";               // U+00E9, narrow
const std::string kAcute = "\xCC\x81";                // U+0301, combining
const std::string kPlaceholder = "\xF4\x8E\xBB\xAE";  // U+10EEEE

std::string repeat_piece(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<WideRunCase> cases() {
  const std::string line = kHan + " " + kSmile + kHangul + " " + kWen + kHan;
  return {
      {"plain run", "", kHan + kWen + kHangul + kSmile, ""},
      {"spaces between", "", line, ""},
      {"wraps and scrolls", "", line + line + line + line + line, ""},
      {"ascii letters and punctuation between", "", kHan + "a" + kWen + "," + kSmile + "~" + kHan,
       ""},
      {"double space ends the run", "", kHan + "  " + kWen + " " + kHan, ""},
      {"space before the line end", "", kHan + " \r\n" + kWen + " ", ""},
      {"space at the end of the buffer", "", kHan + " ", ""},
      {"control byte between", "", kHan + "\t" + kWen + "\b" + kHan + "\x7F" + kHan, ""},
      {"narrow and combining characters between", "",
       kHan + kEacute + kWen + kAcute + kHan + " " + kAcute + kSmile, ""},
      {"wide characters outside the table", "", kSmallA + kHan + kKana + kSmallA + " " + kSmallA,
       ""},
      {"cut off before another character", "", kHan + "\xE4\xB8" + kWen + " \xF0\x9F\x98" + kHan,
       ""},
      {"cut off at the end", "", kHan + kWen + "\xF0\x9F\x98", ""},
      {"stray continuation bytes", "", kHan + "\x80" + kWen + " \xBF" + kHan, ""},
      {"overlong forms", "",
       kHan + "\xC0\xAF" + kWen + "\xE0\x9F\xBF" + kHan + "\xF0\x8F\xBF\xBF" + kHan +
           "\xE0\x80\xAF",
       ""},
      {"overlong form of a wide character", "", kHan + "\xF0\x84\xB8\xAD" + kWen, ""},
      {"surrogates", "", kHan + "\xED\xA0\x80" + kWen + "\xED\xBF\xBF" + kHan, ""},
      {"above U+10FFFF", "", kHan + "\xF4\x90\x80\x80" + kWen + "\xF5\x80\x80\x80" + kHan, ""},
      {"bytes that never start a character", "", kHan + "\xFF" + kWen + "\xFE\xC1" + kHan, ""},
      {"C1 control encoded", "", kHan + "\xC2\x85" + kWen + "\xC2\x9B" + "1m" + kHan, ""},
      {"escape sequence inside", "", kHan + "\x1b[31m" + kWen + " \x1b[0m" + kHan, ""},
      {"wide character at the last column", "\x1b[1;10H", kHan + kWen, ""},
      {"lone wide character at the last column", "\x1b[1;10H", kHan, ""},
      {"run exactly as wide as the rest of the row", "\x1b[1;4H", kHan + " " + kWen + kHan, ""},
      {"run one column wider than the rest of the row", "\x1b[1;4H", kHan + " " + kWen + " " + kHan,
       ""},
      {"space at the last column", "\x1b[1;9H", kHan + " " + kWen, ""},
      {"odd start column", "\x1b[1;2H", kHan + kWen + kHan + kWen + kHan + kWen, ""},
      {"pending wrap before", "abcdefghij", kHan + " " + kWen, ""},
      {"autowrap off", "\x1b[?7l", line + line, ""},
      {"autowrap off at the last column", "\x1b[?7l\x1b[1;10H", kHan + " " + kWen, ""},
      {"insert mode", "0123456789\r\x1b[4h", kHan + " " + kWen, ""},
      {"overwriting halves of wide characters", kHan + kHan + kHan + kHan + "\x1b[1;2H",
       kWen + " " + kWen, ""},
      {"overwriting a wide character with a space", kHan + kHan + kHan + "\x1b[1;1H",
       kWen + " " + kSmile, ""},
      {"left and right margins", "\x1b[?69h\x1b[3;7s\x1b[1;3H", line + line, ""},
      {"cursor right of the margin", "\x1b[?69h\x1b[2;5s\x1b[1;7H", line, ""},
      {"one-column margin", "\x1b[?69h\x1b[4;4s\x1b[1;4H", kHan + " " + kWen, ""},
      {"styled and linked", "\x1b[1;38;2;1;2;3m\x1b]8;;http://x\x1b\\", line + line,
       "\x1b]8;;\x1b\\\x1b[0m"},
      {"restyled over styled cells", "\x1b[7m" + line + "\x1b[H\x1b[4m", line, ""},
      {"protected", "\x1b[1\"q", line, ""},
      {"DEC graphics charset", "\x1b(0", kHan + "q" + kWen + " " + kHan + "x" + kHan, "\x1b(B"},
      {"British charset", "\x1b(A", kHan + "#" + kWen, "\x1b(B"},
      {"single shift", "\x1b*0\x1bN", kHan + "q" + kWen, ""},
      {"single shift before ascii", "\x1b*0", kHan + "\x1bNq" + kWen + " " + kHan, ""},
      {"grapheme clustering", "\x1b[?2027h", line + kHan + kAcute + "\xE2\x80\x8D" + kSmile, ""},
      {"grapheme clustering with emoji presentation", "\x1b[?2027h",
       kHan + "\xE2\x9D\xA4\xEF\xB8\x8F" + kWen, ""},
      {"placeholder row flag", "", kHan + kPlaceholder + kWen, ""},
      {"repeat the last character", "", kHan + " " + kWen, "\x1b[3b"},
      {"repeat after a trailing space", "", kHan + " " + kWen + " ", "\x1b[2b"},
      {"combining mark after the run", "", kHan + " " + kWen, kAcute},
      {"combining mark after a space", "", kHan + " ", kAcute},
      {"long run beyond one chunk", "",
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i)
           s += (i % 7 == 3) ? std::string(" ") : (i % 2 ? kHan : kSmile);
         return s;
       }(),
       "", 37, 5},
      {"alternate screen", "\x1b[?1049h", line + line, ""},
      // Five three-byte characters are taken in one step where all five
      // are in the table; any other three-byte form among them (narrow,
      // outside the table, a surrogate, overlong, cut off) must leave the
      // block to the character loop.
      {"three-byte blocks", "", repeat_piece(kHan + kWen + kKana, 9), "", 37, 5},
      {"three-byte blocks with a narrow one", "",
       repeat_piece(kHan, 3) + "\xE2\x94\x80" + repeat_piece(kWen, 7) + "\xE2\x94\x80", "", 37, 5},
      {"three-byte blocks with one outside the table", "",
       repeat_piece(kHan, 4) + kSmallA + repeat_piece(kWen, 6) + kHangul + repeat_piece(kHan, 5),
       "", 37, 5},
      {"three-byte blocks with a surrogate", "",
       repeat_piece(kHan, 2) + "\xED\xA0\x80" + repeat_piece(kWen, 7), "", 37, 5},
      {"three-byte blocks with an overlong form", "",
       repeat_piece(kHan, 2) + "\xE0\x80\xAF" + repeat_piece(kWen, 7), "", 37, 5},
      {"three-byte blocks with a stray byte", "",
       repeat_piece(kHan, 3) + "\x80" + repeat_piece(kWen, 7) + "\xE4\xB8" + repeat_piece(kHan, 6),
       "", 37, 5},
      {"three-byte blocks wrap at the edge", "", repeat_piece(kHan, 40), "", 9, 4},
      {"three-byte blocks cut off at the end", "", repeat_piece(kHan, 6) + "\xE4\xB8", kHan, 37, 5},
  };
}

// With grapheme clustering on, a run holds only characters that never join
// their neighbours; everything that can (marks, joiners, prepended signs,
// Hangul jamo, emoji and regional indicators) must come out as print()
// makes it one character at a time.
std::vector<WideRunCase> clustering_cases() {
  const std::string on = "\x1b[?2027h";
  const std::string zwj = "\xE2\x80\x8D";         // U+200D
  const std::string vs16 = "\xEF\xB8\x8F";        // U+FE0F
  const std::string prepend = "\xD8\x80";         // U+0600, grapheme class Prepend
  const std::string jamo_l = "\xE1\x84\x80";      // U+1100, Hangul L: wide, joins V
  const std::string jamo_v = "\xE1\x85\xA1";      // U+1161, Hangul V
  const std::string flag_u = "\xF0\x9F\x87\xBA";  // U+1F1FA, regional indicator
  const std::string flag_s = "\xF0\x9F\x87\xB8";  // U+1F1F8
  const std::string heart = "\xE2\x9D\xA4";       // U+2764, pictographic, narrow
  const std::string line = kHan + kWen + " " + kHan + kKana + "a" + kWen;
  std::vector<WideRunCase> out = {
      {"clustering: plain run", on, line + line + line, ""},
      {"clustering: combining mark inside the run", on, kHan + kWen + kAcute + kHan + kWen, ""},
      {"clustering: joiner inside the run", on, kHan + zwj + kWen + kHan, ""},
      {"clustering: emoji presentation inside the run", on, kHan + vs16 + kWen + kHan, ""},
      {"clustering: prepended sign before the run", on, prepend + kHan + kWen + kHan, ""},
      {"clustering: prepended sign inside the run", on, kHan + prepend + kWen + kHan, ""},
      {"clustering: Hangul jamo inside the run", on, kHan + jamo_l + jamo_v + kWen + kHan, ""},
      {"clustering: Hangul syllables", on, kHan + kHangul + kHangul + kWen, ""},
      {"clustering: emoji joined before the run", on, kSmile + zwj + kHan + kWen, ""},
      {"clustering: emoji sequence between", on, kHan + heart + zwj + kSmile + kWen, ""},
      {"clustering: flags between", on, kHan + flag_u + flag_s + flag_u + kWen + kHan, ""},
      {"clustering: ASCII then mark then run", on, "a" + kAcute + kHan + kWen, ""},
      {"clustering: wide characters outside the table", on, kHan + kSmallA + kWen + kSmallA, ""},
      {"clustering: mark after the run", on, kHan + " " + kWen, kAcute},
      {"clustering: joiner after the run", on, kHan + kWen, zwj + kHan},
      {"clustering: wraps and scrolls", on, line + line + line + line, "", 7, 3},
      {"clustering: autowrap off", on + "\x1b[?7l", line + line, ""},
      {"clustering: margins", on + "\x1b[?69h\x1b[3;7s\x1b[1;3H", line + line, ""},
      {"clustering: repeat the last character", on, kHan + " " + kWen, "\x1b[3b"},
      {"clustering: long run beyond one chunk", on,
       [&] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += (i % 7 == 3) ? std::string(" ") : kHan;
         return s;
       }(),
       "", 37, 5},
  };
  // Every plain case again with clustering on.
  for (WideRunCase c : cases()) {
    c.setup = on + c.setup;
    out.push_back(c);
  }
  return out;
}

std::vector<WideRunCase> all_cases() {
  std::vector<WideRunCase> out = cases();
  for (auto& c : clustering_cases()) out.push_back(std::move(c));
  return out;
}

void feed_bytewise(Terminal& t, const std::string& bytes) {
  for (char ch : bytes) t.write(std::string_view(&ch, 1));
}

Terminal make(const WideRunCase& c) {
  TerminalOptions options;
  options.cols = c.cols;
  options.rows = c.rows;
  options.scrollback.max_lines = 20;
  Terminal t(options);
  t.callbacks().write_pty = [](std::string_view) {};
  t.write(c.setup);
  return t;
}

TEST(WideRun, OneWriteMatchesByteByByte) {
  for (const WideRunCase& c : all_cases()) {
    Terminal bulk = make(c);
    Terminal slow = make(c);
    bulk.write(c.text);
    feed_bytewise(slow, c.text);
    bulk.write(c.after);
    slow.write(c.after);
    EXPECT_EQ(snapshot(bulk), snapshot(slow)) << c.name;
  }
}

// A character cut by the end of one write completes in the next.
TEST(WideRun, TwoWritesMatchByteByByteAtEverySplit) {
  for (const WideRunCase& c : all_cases()) {
    Terminal slow = make(c);
    feed_bytewise(slow, c.text);
    slow.write(c.after);
    const std::string expected = snapshot(slow);
    const std::size_t splits = std::min<std::size_t>(c.text.size(), 64);
    for (std::size_t at = 1; at < splits; ++at) {
      Terminal bulk = make(c);
      bulk.write(c.text.substr(0, at));
      bulk.write(c.text.substr(at));
      bulk.write(c.after);
      ASSERT_EQ(snapshot(bulk), expected) << c.name << ", split after byte " << at;
    }
  }
}

// Random mixes of the pieces the cases above are made of, including the
// mode and charset changes, on a narrow screen with margins now and then.
TEST(WideRun, RandomMixesMatchByteByByte) {
  const std::vector<std::string> pieces = {kHan,
                                           kWen,
                                           kHangul,
                                           kSmile,
                                           kKana,
                                           kSmallA,
                                           kEacute,
                                           kAcute,
                                           kPlaceholder,
                                           " ",
                                           " ",
                                           "a",
                                           "#",
                                           "q",
                                           "\r\n",
                                           "\t",
                                           "\b",
                                           "\xE4\xB8",
                                           "\xF0\x9F",
                                           "\x80",
                                           "\xC0\xAF",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\xFF",
                                           "\xC2\x85",
                                           "\x1b[?7l",
                                           "\x1b[?7h",
                                           "\x1b[4h",
                                           "\x1b[4l",
                                           "\x1b(0",
                                           "\x1b(B",
                                           "\x1b*0\x1bN",
                                           "\x1b[?2027h",
                                           "\x1b[?2027l",
                                           "\x1b[31m",
                                           "\x1b[0m",
                                           "\x1b[2;3H",
                                           "\x1b[1;6H",
                                           "\x1b[?69h\x1b[2;5s",
                                           "\x1b[?69l",
                                           "\x1b[b",
                                           "\xE2\x9D\xA4\xEF\xB8\x8F",
                                           "\xE2\x80\x8D"};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state](std::size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  for (int round = 0; round < 300; ++round) {
    WideRunCase c{"random",
                  "",
                  "",
                  "",
                  static_cast<std::uint16_t>(3 + next(8)),
                  static_cast<std::uint16_t>(2 + next(3))};
    for (int i = 0; i < 40; ++i) c.text += pieces[next(pieces.size())];
    Terminal slow = make(c);
    feed_bytewise(slow, c.text);
    Terminal bulk = make(c);
    const std::size_t at = next(c.text.size() + 1);
    bulk.write(c.text.substr(0, at));
    bulk.write(c.text.substr(at));
    ASSERT_EQ(snapshot(bulk), snapshot(slow)) << "round " << round << ", split after byte " << at;
  }
}

TEST(WideTable, KeepsABitForEachGroup) {
  // Every process that prints builds both tables at start; a byte a group
  // would be 16 kB each of private memory in every holder.
  EXPECT_LE(sizeof(WideTable), 0x40000 / 16 / 8 + 8);
  EXPECT_LE(sizeof(PlainWideTable), 0x40000 / 16 / 8 + 8);
}

}  // namespace
}  // namespace tarv::vt
