#include "tarv/terminal/program_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarv::terminal {
namespace {

std::vector<Signal> scan_all(Scanner& scanner, std::string_view text, int* probes = nullptr) {
  std::vector<Signal> out;
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  while (!bytes.empty()) {
    auto r = scanner.scan_to_probe(bytes, out);
    if (r.probe && probes) ++*probes;
    bytes = bytes.subspan(r.consumed);
  }
  return out;
}

std::vector<Signal> scan_all(std::string_view text) {
  Scanner s;
  return scan_all(s, text);
}

TEST(ProgramStatusScanner, ProbeAnswerIsEightyBytes) { EXPECT_EQ(probe_answer.size(), 80u); }

TEST(ProgramStatusScanner, Bodies) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<SignalKind> kind;
  };
  const Case cases[] = {
      {"probe with blanks", "7501; ? \t", SignalKind::probe},
      {"question mark and x", "7501;?x", std::nullopt},
      {"working", "7501;state=working", SignalKind::report},
      {"no state", "7501;kind=auth", std::nullopt},
      {"unknown state", "7501;state=sleeping", std::nullopt},
      {"empty id segment", "7501;state=working:id=a//b", std::nullopt},
      {"long app", "7501;state=working:app=" + std::string(33, 'a'), std::nullopt},
      {"prompt mark", "133;A", SignalKind::prompt_start},
      {"prompt mark with options", "133;A;click_events=1", SignalKind::prompt_start},
      {"other prompt mark", "133;B", std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = parse_status_body(c.body);
    EXPECT_EQ(s.has_value(), c.kind.has_value()) << c.name;
    if (s && c.kind) {
      EXPECT_EQ(s->kind, *c.kind) << c.name;
    }
  }
}

TEST(ProgramStatusScanner, ReportFields) {
  auto blocked = parse_status_body("7501;state=blocked:kind=auth:id=worker/1:msg=aGk=");
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->report.state, 3);
  EXPECT_EQ(blocked->report.kind, 2);
  EXPECT_EQ(blocked->report.id, "worker/1");
  EXPECT_EQ(blocked->report.message, "hi");
  auto working = parse_status_body("7501;state=working:kind=auth");
  ASSERT_TRUE(working);
  EXPECT_EQ(working->report.kind, 3);
  auto long_message = parse_status_body("7501;state=blocked:msg=" + std::string(2733, 'Q'));
  ASSERT_TRUE(long_message);
  EXPECT_FALSE(long_message->report.message);
}

TEST(ProgramStatusScanner, SequencesInAStream) {
  auto out = scan_all(
      "a\x1b]7501;state=done\x07"
      "b\x1b"
      "c\x1b]2;title\x07\x1b]133;A\x1b\\");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].kind, SignalKind::report);
  EXPECT_EQ(out[1].kind, SignalKind::reset);
  EXPECT_EQ(out[2].kind, SignalKind::prompt_start);
  // ESC abandons an unfinished body: the report is lost and the ESC c that
  // follows resets the terminal, as it does in the emulator.
  auto abandoned = scan_all(
      "\x1b]7501;state=done\x1b"
      "c\x07");
  ASSERT_EQ(abandoned.size(), 1u);
  EXPECT_EQ(abandoned[0].kind, SignalKind::reset);
  // A 4093-byte body is ignored entirely.
  EXPECT_TRUE(scan_all("\x1b]7501;state=done:" + std::string(4093 - 16, 'x') + "\x07").empty());
}

TEST(ProgramStatusScanner, ProbeSplitAcrossWritesIsFoundOnceAtItsEnd) {
  Scanner s;
  int probes = 0;
  EXPECT_TRUE(scan_all(s, "x\x1b]7501;", &probes).empty());
  EXPECT_EQ(probes, 0);
  std::vector<Signal> out;
  const std::string_view rest = "?\x1b\\tail";
  auto r = s.scan_to_probe(
      std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()), out);
  EXPECT_TRUE(r.probe);
  EXPECT_EQ(r.consumed, 3u);
}

// What a scanner reports for `text` fed in the given pieces: every signal,
// where each probe ended (as an offset into the whole text) and the mode
// switch it saw.
struct Scanned {
  std::vector<Signal> signals;
  std::vector<std::size_t> probe_ends;
  std::optional<bool> win32;
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

Scanned scan_pieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  Scanner scanner;
  Scanned got;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + from, to - from);
    std::size_t at = from;
    while (!bytes.empty()) {
      auto r = scanner.scan_to_probe(bytes, got.signals);
      at += r.consumed;
      if (r.probe) got.probe_ends.push_back(at);
      bytes = bytes.subspan(r.consumed);
    }
    if (auto w = scanner.take_win32_switch()) got.win32 = w;
    from = to;
  }
  return got;
}

// CSI sequences are passed over in one step when they cannot be the mode
// switch; fed a byte at a time they go through every state. Both must see
// the same signals, probes and switches, wherever the text is cut.
TEST(ProgramStatusScanner, SkippingCsiSequencesMatchesByteByByte) {
  const std::string probe = "\x1b]7501;?\x07";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"colours around a probe", "\x1b[31;1mab\x1b[0m" + probe + "\x1b[m"},
      {"mode switch on", "\x1b[1m\x1b[?9001h\x1b[0m"},
      {"mode switch off after colours", "\x1b[?9001h\x1b[32m\x1b[?9001l"},
      {"other private modes", "\x1b[?1049h\x1b[?9000h\x1b[?90011h\x1b[?2004l"},
      {"escape right after ESC [", "\x1b[\x1b]7501;?\x07\x1b[\x1b[?9001h"},
      {"OSC right after ESC [", "\x1b[]7501;?\x07x" + probe},
      {"reset right after ESC [",
       "\x1b[c\x1b[1mx\x1b"
       "c"},
      {"ESC [ at the very end", "ab\x1b["},
      {"ESC [ and one byte at the end", "ab\x1b[3"},
      {"double escape", "\x1b\x1b[31m\x1b\x1b]133;A\x07"},
      {"prompt and report between colours",
       "\x1b[33m$\x1b]133;A\x1b\\\x1b[0m\x1b]7501;state=working\x07\x1b[7m"},
      {"escapes past a block of text", std::string(20, 'x') + "\x1b[?9001h" + std::string(17, 'y') +
                                           probe + std::string(31, 'z') + "\x1b[1m" +
                                           std::string(15, 'w') + "\x1b]133;A\x07"},
      {"report cut by a CSI", "\x1b]7501;state=done\x1b[31m\x07" + probe},
      // Blocks of sixteen bytes are judged at once: escapes to stop at in
      // every place of a block, among many to pass over, and at its edges.
      {"dense colours around the mode switch",
       "\x1b[1m\x1b[31m\x1b[0mab\x1b[?9001h\x1b[m\x1b[m\x1b[m\x1b[m\x1b[32mx\x1b[?9001l\x1b[0m"},
      {"a probe at every offset",
       [&] {
         std::string s;
         for (int k = 0; k < 18; ++k) s += std::string(k, 'x') + "\x1b[1;31m" + probe + "\x1b[m";
         return s;
       }()},
      {"ESC [ ? and ESC [ ESC at block edges", std::string(14, 'x') + "\x1b[?9001h" +
                                                   std::string(13, 'y') + "\x1b[\x1b[?9001l" +
                                                   std::string(15, 'z') + "\x1b[m\x1b"},
  };
  for (const auto& [name, text] : cases) {
    std::vector<std::size_t> bytewise;
    for (std::size_t i = 1; i < text.size(); ++i) bytewise.push_back(i);
    const Scanned expected = scan_pieces(text, bytewise);
    EXPECT_EQ(scan_pieces(text, {}), expected) << name;
    for (std::size_t at = 1; at < text.size(); ++at) {
      EXPECT_EQ(scan_pieces(text, {at}), expected) << name << ", cut after byte " << at;
    }
  }
}

}  // namespace
}  // namespace tarv::terminal
