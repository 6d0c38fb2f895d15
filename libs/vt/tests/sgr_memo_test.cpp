// SGR sequences set on a default pen are remembered by their bytes, with
// the style id their pen got. A stream fed in one write (or split in two at
// every byte) uses the memo; the same writes cut again before every ESC
// never do, since the memo wants the whole sequence in the buffer, and
// print text in the same runs. Both must hold the same cells, style ids,
// reference counts and pen, and show what a byte at a time shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/vt/formatter.hpp"
#include "tarv/vt/sgr_memo.hpp"
#include "tarv/vt/terminal.hpp"

namespace tarv::vt {
namespace {

// --- the key -----------------------------------------------------------------

std::uint8_t key_length(std::string bytes) {
  // key_at reads sixteen bytes; what follows the sequence must not matter.
  bytes.resize(bytes.size() + SgrMemo::kMaxLength, 'x');
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return SgrMemo::key_at(p, p + bytes.size()).length;
}

TEST(SgrMemoKey, KeepsOnlyShortPlainSgrSequences) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"\x1b[m", 3},
      {"\x1b[0m", 4},
      {"\x1b[1;31m", 7},
      {"\x1b[38:5:196m", 11},
      {"\x1b[;;1m", 6},
      {"\x1b[38;2;255;0;12m", 16},  // sixteen bytes: the longest kept
      {"\x1b[38;2;255;0;123m", 0},  // seventeen
      {"\x1b[38;2;255;255;255;48;5;1m", 0},
      {"\x1b[?1m", 0},      // private marker
      {"\x1b[1 m", 0},      // intermediate
      {"\x1b[1;31H", 0},    // another final
      {"\x1b[1\r;31m", 0},  // a control inside
      {"\x1b]1;31m", 0},    // not a CSI
      {"\x1b[<1m", 0},
      {"\x1b[1;31", 0},  // no final within sixteen bytes ('x' follows)
  };
  for (const auto& [bytes, length] : cases) EXPECT_EQ(key_length(bytes), length) << bytes.substr(1);
}

TEST(SgrMemoKey, NeedsSixteenBytesInTheBuffer) {
  const std::string bytes = "\x1b[1;31mab";
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EXPECT_EQ(SgrMemo::key_at(p, p + bytes.size()).length, 0);
}

TEST(SgrMemoKey, EqualOnlyForTheSameBytes) {
  auto key = [](std::string bytes) {
    bytes.resize(bytes.size() + SgrMemo::kMaxLength, static_cast<char>(bytes.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto k = SgrMemo::key_at(p, p + bytes.size());
    return std::pair(k.lo, k.hi);
  };
  EXPECT_EQ(key("\x1b[1;31m"), key("\x1b[1;31m"));
  EXPECT_NE(key("\x1b[1;31m"), key("\x1b[1;32m"));
  EXPECT_NE(key("\x1b[1m"), key("\x1b[1;m"));
  EXPECT_NE(key("\x1b[38;2;255;0;11m"), key("\x1b[38;2;255;0;12m"));
}

// --- the terminal ----------------------------------------------------------

// Every row of every page as raw cells, each page's styles with their
// reference counts, the cursor and the pen.
std::string memo_state(const Terminal& t) {
  std::string out;
  char buf[64];
  for (const Screen* s : {&t.primary(), t.alternate()}) {
    if (s == nullptr) continue;
    const auto& pages = s->pages();
    for (std::size_t i = 0; i < pages.page_count(); ++i) {
      const Page& page = pages.page(i);
      std::snprintf(buf, sizeof buf, "page %llu\n", static_cast<unsigned long long>(page.serial()));
      out += buf;
      for (std::uint16_t y = i == 0 ? pages.first_page_skip() : 0; y < page.size(); ++y) {
        std::snprintf(buf, sizeof buf, "%04X:", page.row(y).flags);
        out += buf;
        for (const Cell& c : page.cells(y)) {
          std::snprintf(buf, sizeof buf, " %llX", static_cast<unsigned long long>(c.raw));
          out += buf;
        }
        out += '\n';
      }
      page.styles().for_each([&](StyleId id, const Style& style, std::uint32_t refs) {
        std::snprintf(buf, sizeof buf, "style %u x%u ", id, refs);
        out += buf + sgr_for(style) + "\n";
      });
    }
    const Cursor& c = s->cursor();
    std::snprintf(buf, sizeof buf, "cursor %u,%u%s pen ", c.x, c.y, c.pending_wrap ? " wrap" : "");
    out += buf + sgr_for(c.pen) + "\n";
  }
  return out;
}

Terminal memo_terminal(std::uint16_t cols, std::uint16_t rows) {
  TerminalOptions options;
  options.cols = cols;
  options.rows = rows;
  options.scrollback.max_lines = 40;
  Terminal t(options);
  t.callbacks().write_pty = [](std::string_view) {};
  return t;
}

// The visible state only: a byte at a time prints every character on its
// own, which may number styles differently.
std::string memo_visible(const Terminal& t) {
  FormatOptions options;
  options.unwrap = false;
  return format_vt(t.screen(), options) + "|pen " + sgr_for(t.screen().cursor().pen);
}

std::string memo_bytewise(const std::string& text, std::uint16_t cols, std::uint16_t rows) {
  Terminal t = memo_terminal(cols, rows);
  for (char ch : text) t.write(std::string_view(&ch, 1));
  return memo_visible(t);
}

// `text` in the writes `cuts` make, each cut again before every ESC.
void write_without_memo(Terminal& t, std::string_view text, std::vector<std::size_t> cuts) {
  for (std::size_t at = 1; at < text.size(); ++at)
    if (text[at] == '\x1b') cuts.push_back(at);
  std::sort(cuts.begin(), cuts.end());
  std::size_t from = 0;
  for (std::size_t at : cuts) {
    t.write(text.substr(from, at - from));
    from = at;
  }
  t.write(text.substr(from));
}

struct MemoCase {
  const char* name;
  std::string text;
  std::uint16_t cols = 12, rows = 4;
};

// `times` copies of `piece`, so the memo is filled and then used.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<MemoCase> memo_cases() {
  return {
      {"colours after resets", repeated("\x1b[31;41;1mab\x1b[0m\x1b[32mcd\x1b[m", 6)},
      {"colons and empty parameters",
       repeated("\x1b[4:3mu\x1b[m\x1b[;1;mb\x1b[0m\x1b[38:5:9mx\x1b[m\x1b[58:2::1:2:3mz\x1b[m", 4)},
      {"256 and true colour", repeated("\x1b[38;5;196mr\x1b[0m\x1b[48;2;1;2;3mg\x1b[0m", 5)},
      {"longer than the memo keeps",
       repeated("\x1b[38;2;255;255;255;48;2;0;0;0mw\x1b[0m\x1b[38;2;255;0;12mq\x1b[0m", 4)},
      {"malformed colours", repeated("\x1b[38;5mx\x1b[m\x1b[38;2;1;2mq\x1b[m\x1b[38:2mz\x1b[m", 4)},
      {"values above 255 and huge", repeated("\x1b[38;5;300mx\x1b[m\x1b[99999mq\x1b[m", 4)},
      {"a reset inside", repeated("\x1b[1;0;4mx\x1b[m\x1b[7;0mq\x1b[m", 4)},
      // Only a default pen is looked up: these build on the pen before.
      {"on a pen already set", repeated("\x1b[1m\x1b[31mab\x1b[4mc\x1b[0m\x1b[31md\x1b[m", 4)},
      {"the same pen by other bytes",
       repeated("\x1b[1;31ma\x1b[m\x1b[31;1mb\x1b[m\x1b[01;031mc\x1b[m", 4)},
      {"other sequences between",
       repeated("\x1b[1;31ma\x1b[2K\x1b[m\x1b[?1;31mb\x1b[1;31Hc\x1b[m", 4)},
      {"wide text", repeated("\x1b[1;41m\xE4\xB8\xAD\x1b[0m\xE6\x96\x87 \x1b[1;41ma\x1b[m", 5)},
      {"wrap at the right margin", repeated("\x1b[33;44mabcdefg\x1b[0m\x1b[35mhij\x1b[m", 6)},
      {"new pages and scrolling",
       repeated("\x1b[31;41;1mab\x1b[0m\x1b[32;42mcd\x1b[0m\r\n\x1b[31;41;1mef\x1b[m\r\n", 40), 12,
       3},
      {"alternate screen between",
       repeated("\x1b[31;1ma\x1b[m\x1b[?1049h\x1b[31;1mb\x1b[m\x1b[?1049l\x1b[31;1mc\x1b[m", 4)},
      {"reset of the terminal between", repeated("\x1b[31;1ma\x1b[m\x1b"
                                                 "c\x1b[31;1mb\x1b[m",
                                                 4)},
      {"overwriting styled cells",
       repeated("\x1b[31mab\x1b[m\x1b[H\x1b[32mab\x1b[m\x1b[H\x1b[31mab\x1b[m\r\n", 8), 6, 2},
  };
}

void expect_memo_matches(const MemoCase& c) {
  const std::string visible = memo_bytewise(c.text, c.cols, c.rows);
  Terminal whole = memo_terminal(c.cols, c.rows);
  whole.write(c.text);
  Terminal plain = memo_terminal(c.cols, c.rows);
  write_without_memo(plain, c.text, {});
  ASSERT_EQ(memo_state(whole), memo_state(plain)) << c.name;
  ASSERT_EQ(memo_visible(whole), visible) << c.name;
  for (std::size_t at = 1; at < c.text.size(); ++at) {
    Terminal split = memo_terminal(c.cols, c.rows);
    split.write(std::string_view(c.text).substr(0, at));
    split.write(std::string_view(c.text).substr(at));
    Terminal split_plain = memo_terminal(c.cols, c.rows);
    write_without_memo(split_plain, c.text, {at});
    ASSERT_EQ(memo_state(split), memo_state(split_plain)) << c.name << ", cut after byte " << at;
    ASSERT_EQ(memo_visible(split), visible) << c.name << ", cut after byte " << at;
  }
}

TEST(SgrMemo, MatchesTheStateMachineAtEveryCut) {
  for (const MemoCase& c : memo_cases()) expect_memo_matches(c);
}

// More distinct sequences than the memo holds, in random order, so entries
// are replaced and the kept ids go stale as pages come and go.
TEST(SgrMemo, RandomSequencesMatchTheStateMachine) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&](unsigned n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((seed >> 33) % n);
  };
  for (int round = 0; round < 4; ++round) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
      switch (next(6)) {
        case 0:
          text += "\x1b[" + std::to_string(30 + next(8)) + ";" + std::to_string(40 + next(8)) + "m";
          break;
        case 1: text += "\x1b[38;5;" + std::to_string(next(256)) + "m"; break;
        case 2: text += "\x1b[" + std::to_string(next(10)) + "m"; break;
        case 3: text += next(2) ? "\x1b[m" : "\x1b[0m"; break;
        case 4: text += next(3) ? "\r\n" : "\x1b[H"; break;
        default: text += std::string(1 + next(5), static_cast<char>('a' + next(26))); break;
      }
    }
    Terminal whole = memo_terminal(20, 5);
    whole.write(text);
    Terminal plain = memo_terminal(20, 5);
    write_without_memo(plain, text, {});
    EXPECT_EQ(memo_state(whole), memo_state(plain)) << "round " << round;
    EXPECT_EQ(memo_visible(whole), memo_bytewise(text, 20, 5)) << "round " << round;
  }
}

}  // namespace
}  // namespace tarv::vt
