// Replays the bytes real programs wrote (vim, less, htop, mc, a shell;
// recorded in tmux by scripts/record-vt-fixtures) and compares our screen
// with the one tmux showed at the same moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.hpp"
#include "tarv/vt/formatter.hpp"
#include "tarv/vt/terminal.hpp"

namespace tarv::vt {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TARV_TEST_DATA_DIR) / "fixtures";

// Hosts read the pty in chunks of this size; replaying the same way splits
// sequences where a live stream can be split.
constexpr std::size_t kChunk = 8 * 1024;

using testing::read_file;

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      if (start < text.size()) lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// tmux trims trailing blanks of every row and we may keep blank rows at
// the bottom, or the other way round: neither is a difference on screen.
std::vector<std::string> normalise(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    const auto end = row.find_last_not_of(' ');
    row.erase(end == std::string::npos ? 0 : end + 1);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The DEC special graphics set for 0x60..0x7E, as the Unicode characters
// a terminal shows for them.
constexpr std::u8string_view kDecGraphics[] = {
    u8"◆", u8"▒", u8"␉", u8"␌", u8"␍", u8"␊", u8"°", u8"±", u8"␤", u8"␋", u8"┘",
    u8"┐", u8"┌", u8"└", u8"┼", u8"⎺", u8"⎻", u8"─", u8"⎼", u8"⎽", u8"├", u8"┤",
    u8"┴", u8"┬", u8"│", u8"≤", u8"≥", u8"π", u8"≠", u8"£", u8"·"};

// tmux's plain capture prints a cell drawn with the DEC graphics set as its
// ASCII letter. Its capture with attributes brackets those cells with SO
// and SI, so the shown text can be rebuilt from it: drop the escape
// sequences, map the letters between SO and SI.
std::string text_from_attributed_capture(std::string_view ansi) {
  std::string out;
  bool graphics = false;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const char c = ansi[i];
    if (c == '\x0e') {
      graphics = true;
    } else if (c == '\x0f') {
      graphics = false;
    } else if (c == '\x1b' && i + 1 < ansi.size()) {
      const char kind = ansi[i + 1];
      if (kind == '[') {  // CSI: up to the final byte
        i += 2;
        while (i < ansi.size() && !(ansi[i] >= 0x40 && ansi[i] <= 0x7e)) ++i;
      } else if (kind == ']') {  // OSC: up to BEL or ST
        i += 2;
        while (i < ansi.size() && ansi[i] != '\x07' &&
               !(ansi[i] == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '\\'))
          ++i;
        if (i < ansi.size() && ansi[i] == '\x1b') ++i;
      } else if (kind == '(' || kind == ')') {
        i += 2;
      } else {
        i += 1;
      }
    } else if (graphics && c >= 0x60 && c <= 0x7e) {
      const std::u8string_view g = kDecGraphics[c - 0x60];
      out.append(reinterpret_cast<const char*>(g.data()), g.size());
    } else {
      out += c;
    }
  }
  return out;
}

struct Fixture {
  std::string name;
  std::uint16_t cols = 80, rows = 24;
  std::uint16_t cursor_x = 0, cursor_y = 0;
  bool alternate = false;
  std::string bytes;
  std::vector<std::string> expected;  // normalised rows
};

Fixture load_fixture(const std::string& name) {
  const fs::path dir = kFixtures / name;
  Fixture f;
  f.name = name;
  std::map<std::string, long> meta;
  for (const std::string& line : split_lines(read_file(dir / "meta.txt"))) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) meta[line.substr(0, eq)] = std::stol(line.substr(eq + 1));
  }
  f.cols = static_cast<std::uint16_t>(meta.at("cols"));
  f.rows = static_cast<std::uint16_t>(meta.at("rows"));
  f.cursor_x = static_cast<std::uint16_t>(meta.at("cursor_x"));
  f.cursor_y = static_cast<std::uint16_t>(meta.at("cursor_y"));
  f.alternate = meta.at("alternate") != 0;
  f.bytes = read_file(dir / "output.vt");
  const std::string ansi = read_file(dir / "screen.ansi");
  f.expected = normalise(split_lines(ansi.find('\x0e') != std::string::npos
                                         ? text_from_attributed_capture(ansi)
                                         : read_file(dir / "screen.txt")));
  return f;
}

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.is_directory() && fs::exists(entry.path() / "output.vt")) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void feed(Terminal& term, std::string_view bytes, std::size_t chunk) {
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    term.write(bytes.substr(at, std::min(chunk, bytes.size() - at)));
  }
}

std::vector<std::string> screen_rows(const Terminal& term) {
  FormatOptions options;
  options.scrollback = false;
  options.unwrap = false;  // tmux shows rows, not lines
  options.trim = true;
  return normalise(split_lines(format_plain(term.screen(), options)));
}

// Every differing row, both versions, so one failure shows the whole story.
std::string describe_differences(const std::vector<std::string>& expected,
                                 const std::vector<std::string>& actual) {
  std::ostringstream out;
  const std::size_t n = std::max(expected.size(), actual.size());
  for (std::size_t y = 0; y < n; ++y) {
    const std::string e = y < expected.size() ? expected[y] : "";
    const std::string a = y < actual.size() ? actual[y] : "";
    if (e != a) out << "row " << y << "\n  tmux: |" << e << "|\n  ours: |" << a << "|\n";
  }
  return out.str();
}

class RecordedScreen : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedScreen, ReplayShowsTheRecordedScreen) {
  const Fixture f = load_fixture(GetParam());
  Terminal term(f.cols, f.rows);
  feed(term, f.bytes, kChunk);
  const std::vector<std::string> actual = screen_rows(term);
  EXPECT_TRUE(actual == f.expected) << describe_differences(f.expected, actual);
}

TEST_P(RecordedScreen, ReplayEndsWithTheRecordedCursorAndScreenKind) {
  const Fixture f = load_fixture(GetParam());
  Terminal term(f.cols, f.rows);
  feed(term, f.bytes, kChunk);
  const Cursor& cursor = term.screen().cursor();
  // tmux reports a cursor waiting to wrap one past the last column.
  EXPECT_EQ(cursor.x, std::min<std::uint16_t>(f.cursor_x, f.cols - 1));
  EXPECT_EQ(cursor.y, f.cursor_y);
  EXPECT_EQ(term.active_screen() == ScreenKey::Alternate, f.alternate);
}

// Sequences and UTF-8 split anywhere must not change the outcome.
TEST_P(RecordedScreen, ByteByByteReplayMatchesWholeReplay) {
  const Fixture f = load_fixture(GetParam());
  Terminal whole(f.cols, f.rows);
  feed(whole, f.bytes, f.bytes.size() + 1);
  Terminal bytewise(f.cols, f.rows);
  feed(bytewise, f.bytes, 1);
  EXPECT_EQ(screen_rows(bytewise), screen_rows(whole));
  EXPECT_EQ(bytewise.screen().cursor().x, whole.screen().cursor().x);
  EXPECT_EQ(bytewise.screen().cursor().y, whole.screen().cursor().y);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedScreen, ::testing::ValuesIn(fixture_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The expected screens themselves: the two captures of one recording must
// agree, or the rebuilt text (DEC graphics) would hide a broken recording.
TEST(RecordedFixtures, PlainAndAttributedCapturesAgree) {
  for (const std::string& name : fixture_names()) {
    const fs::path dir = kFixtures / name;
    const std::string ansi = read_file(dir / "screen.ansi");
    if (ansi.find('\x0e') != std::string::npos) continue;
    EXPECT_EQ(normalise(split_lines(text_from_attributed_capture(ansi))),
              normalise(split_lines(read_file(dir / "screen.txt"))))
        << name;
  }
}

TEST(RecordedFixtures, DecGraphicsCellsAreShownAsLineDrawing) {
  const std::string text = text_from_attributed_capture("\x1b[0m\x0elqqk\x0f x\n");
  EXPECT_EQ(text, "┌──┐ x\n");
}

}  // namespace
}  // namespace tarv::vt
