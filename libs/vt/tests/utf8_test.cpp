#include "tarv/vt/utf8_decoder.hpp"

#include <gtest/gtest.h>

#include "tarv/text/testing/bad_utf8_cases.hpp"

#include <string>
#include <vector>

namespace tarv::vt {
namespace {

// Decodes a whole byte string the way the parser drives the decoder:
// an interrupted character yields U+FFFD and the byte is decoded again.
std::u32string decode(const std::string& bytes, bool* partial_at_end = nullptr) {
  Utf8Decoder d;
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (d.feed(b)) {
      case Utf8Decoder::Result::Done: out.push_back(d.codepoint); break;
      case Utf8Decoder::Result::Invalid: out.push_back(kReplacementChar); break;
      case Utf8Decoder::Result::Interrupted:
        out.push_back(kReplacementChar);
        --i;
        break;
      case Utf8Decoder::Result::Pending: break;
    }
  }
  if (partial_at_end) *partial_at_end = d.partial();
  return out;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u32string expected;
  bool partial;
};

TEST(Utf8Decoder, Table) {
  const std::vector<Utf8Case> cases = {
      {"ascii", "abc", U"abc", false},
      {"two byte", "\xC3\xA9", U"\u00E9", false},
      {"three byte", "\xE4\xB8\xAD", U"\u4E2D", false},
      {"four byte", "\xF0\x9F\x98\x80", U"\U0001F600", false},
      {"highest scalar", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", false},
      {"overlong two byte", "\xC0\xAF", U"\uFFFD\uFFFD", false},
      {"overlong three byte", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"lone continuation", "\x80x", U"\uFFFDx", false},
      {"cut by ascii", "\xE4\xB8x", U"\uFFFDx", false},
      {"cut by lead byte", "\xE4\xC3\xA9", U"\uFFFD\u00E9", false},
      {"partial at end", "a\xE4\xB8", U"a", true},
      {"invalid lead", "\xFF", U"\uFFFD", false},
  };
  for (const auto& c : cases) {
    bool partial = false;
    EXPECT_EQ(decode(c.bytes, &partial), c.expected) << c.name;
    EXPECT_EQ(partial, c.partial) << c.name;
  }
}

// The streaming decoder keeps the system's one replacement policy: each
// ill-formed run becomes one U+FFFD. A character still cut off when the
// bytes end is replaced too (the next byte, whatever it is, would cut it).
TEST(Utf8Decoder, FollowsTheSharedBadInputTable) {
  for (const auto& c : text::testing::kUtf8Cases) {
    bool partial = false;
    std::u32string decoded = decode(std::string(c.bytes), &partial);
    if (partial) decoded.push_back(kReplacementChar);
    EXPECT_EQ(decoded, c.decoded) << c.name;
  }
}

// The whole-character fast path accepts exactly the well-formed characters.
TEST(Utf8Decoder, CompleteCharactersFollowTheSharedTable) {
  for (const auto& c : text::testing::kUtf8Cases) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const auto* end = p + c.bytes.size();
    bool all_valid = true;
    while (p < end) {
      const Utf8Char ch = decode_complete(p, end);
      all_valid &= ch.valid != 0 && (ch.length != 1 || *p < 0x80);
      p += ch.valid ? ch.length : 1;
    }
    EXPECT_EQ(all_valid, c.valid) << c.name;
  }
}

}  // namespace
}  // namespace tarv::vt
