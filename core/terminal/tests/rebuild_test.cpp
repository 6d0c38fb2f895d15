#include "tarv/terminal/rebuild.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tarv/protocol/facts.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::terminal {
namespace {

namespace fs = std::filesystem;

Terminal make(std::uint16_t cols, std::uint16_t rows) {
  return std::move(*Terminal::new_with_facts(cols, rows, default_display_facts()));
}

// Applies a rebuild to a fresh emulator of its size, as a viewer does.
Terminal replay(const Rebuild& r) {
  auto viewer = make(r.cols, r.rows);
  for (const auto& f : r.frames) {
    const std::string payload(f.payload.begin(), f.payload.end());
    if (f.kind == protocol::frame_kind::data) {
      EXPECT_TRUE(viewer.write(payload));
    } else if (f.kind == protocol::frame_kind::facts) {
      auto facts = json::from_bytes<DisplayFacts>(payload);
      EXPECT_TRUE(facts);
      if (facts) {
        EXPECT_TRUE(viewer.configure_display(*facts));
      }
    }
  }
  return viewer;
}

std::uint16_t get16(Terminal& t, int key) {
  std::uint16_t v = 0;
  virarez_terminal_get(t.handle(), key, &v);
  return v;
}

std::uint8_t screen_of(Terminal& t) {
  std::uint8_t v = 0;
  virarez_terminal_get(t.handle(), VIRAREZ_KEY_ACTIVE_SCREEN, &v);
  return v;
}

// Cell by cell through the engine's formatters (text, styles, links and
// soft wraps of the scrollback and the active screen), plus what the
// formatters leave out: cursor, active screen and title.
void expect_same_terminal(Terminal& viewer, Terminal& original, const std::string& name) {
  EXPECT_EQ(*viewer.format(VIRAREZ_FORMAT_PLAIN, true),
            *original.format(VIRAREZ_FORMAT_PLAIN, true))
      << name;
  EXPECT_EQ(*viewer.format(VIRAREZ_FORMAT_VT, true), *original.format(VIRAREZ_FORMAT_VT, true))
      << name;
  EXPECT_EQ(*viewer.history_rows(), *original.history_rows()) << name;
  EXPECT_EQ(get16(viewer, VIRAREZ_KEY_CURSOR_X), get16(original, VIRAREZ_KEY_CURSOR_X)) << name;
  EXPECT_EQ(get16(viewer, VIRAREZ_KEY_CURSOR_Y), get16(original, VIRAREZ_KEY_CURSOR_Y)) << name;
  EXPECT_EQ(screen_of(viewer), screen_of(original)) << name;
  EXPECT_EQ(viewer.read_title(), original.read_title()) << name;
  EXPECT_EQ(viewer.win32_input(), original.win32_input()) << name;
  // The primary screen under an alternate one, as the program finds it
  // when it leaves.
  if (screen_of(original) == 1) {
    auto a = primary_copy(viewer), b = primary_copy(original);
    ASSERT_TRUE(a && b) << name;
    EXPECT_EQ(*a->format(VIRAREZ_FORMAT_VT, true), *b->format(VIRAREZ_FORMAT_VT, true)) << name;
  }
}

void expect_rebuilds(Terminal& t, const std::string& name) {
  auto r = rebuild_stream(t);
  ASSERT_TRUE(r) << name << ": " << r.error().message;
  ASSERT_FALSE(r->frames.empty());
  EXPECT_EQ(r->frames.front().kind, protocol::frame_kind::facts);
  auto viewer = replay(*r);
  expect_same_terminal(viewer, t, name);
}

Bytes screen_paint(Terminal& t) {
  auto sel = t.selection(Terminal::Rows::active, 0, static_cast<std::uint16_t>(t.cols() - 1),
                         static_cast<std::uint32_t>(t.rows() - 1));
  return *t.format(Terminal::Emit::vt, *sel, true);
}

TEST(Rebuild, PrimaryScreenWithoutScrollbackIsPrefixScreenAndContinuation) {
  auto t = make(30, 6);
  ASSERT_TRUE(t.write("\x1b[1;31mred\x1b[0m plain\r\nnext\x1b]2;unfinished"));
  auto bytes = rebuild_within(t, rebuild_budget);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, std::string(repaint_reset_prefix) + screen_paint(t) + "\x1b]2;unfinished");
}

TEST(Rebuild, AlternateScreenIsPaintedOverThePrimary) {
  auto t = make(30, 6);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(t.write("shell line " + std::to_string(i) + "\r\n"));
  ASSERT_TRUE(t.write("\x1b[?2026h\x1b[?1049h\x1b[3;4H\x1b[7mfull screen\x1b[0m"));
  auto bytes = rebuild_within(t, rebuild_budget);
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto enter = bytes->find("\x1b[?1049h\x1b[!p");
  ASSERT_NE(enter, std::string::npos);
  EXPECT_TRUE(bytes->starts_with(repaint_reset_prefix));
  EXPECT_TRUE(bytes->substr(0, enter).find("shell line 11") != std::string::npos);
  const auto alternate = bytes->substr(enter + 13);
  for (std::string_view filtered : {"\x1b[?2026h", "\x1b[?1047h", "\x1b[?1049h", "\x1b[?47h"})
    EXPECT_EQ(alternate.find(filtered), std::string::npos);
  EXPECT_NE(alternate.find("full screen"), std::string::npos);
  expect_rebuilds(t, "alternate");
}

TEST(Rebuild, HistoryGivesWayToTheBudget) {
  auto t = make(40, 5);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(t.write("row " + std::to_string(i) + "\r\n"));
  const auto history = *t.history_rows();
  ASSERT_GT(history, 100u);
  const auto full = *rebuild_within(t, rebuild_budget);
  const auto bare = *paint_with_primary(t, 0, nullptr);

  struct Case {
    std::uint64_t budget;
    std::uint32_t min_history, max_history;
  };
  const std::uint64_t middle = bare.size() + (full.size() - bare.size()) / 2;
  for (const Case& c : {Case{full.size(), history, history}, Case{bare.size(), 0, 0},
                        Case{middle, history / 3, history * 2 / 3}}) {
    auto bytes = rebuild_within(t, c.budget);
    ASSERT_TRUE(bytes) << c.budget;
    EXPECT_LE(bytes->size(), c.budget);
    auto viewer = make(40, 5);
    ASSERT_TRUE(viewer.write(*bytes));
    const auto kept = *viewer.history_rows();
    EXPECT_GE(kept, c.min_history) << c.budget;
    EXPECT_LE(kept, c.max_history) << c.budget;
    // The screen is whole and the rows kept are the newest ones.
    EXPECT_EQ(*viewer.format(VIRAREZ_FORMAT_PLAIN, false), *t.format(VIRAREZ_FORMAT_PLAIN, false));
    if (kept > 0) {
      const auto last = *t.selection(Terminal::Rows::history, history - 1, 39, history - 1);
      const auto viewer_last = *viewer.selection(Terminal::Rows::history, kept - 1, 39, kept - 1);
      EXPECT_EQ(*viewer.format(Terminal::Emit::plain, viewer_last, false),
                *t.format(Terminal::Emit::plain, last, false));
    }
    if (kept > 0 && kept < history) {
      // One row more would not have fitted.
      EXPECT_GT(paint_with_primary(t, kept + 1, nullptr)->size(), c.budget);
    }
  }
  auto refused = rebuild_within(t, bare.size() - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "VT rebuild exceeds the bounded attach budget");
}

TEST(Rebuild, ProgramColoursComeFirst) {
  struct Case {
    std::string output, expected_start;
  };
  for (const Case& c :
       {Case{"plain", std::string(repaint_reset_prefix)},
        Case{"\x1b]11;rgb:12/34/56\x07", "\x1b]11;rgb:12/34/56\x1b\\\x18"},
        Case{"\x1b]10;#abcdef\x1b\\\x1b]11;rgb:0/0/0\x07", "\x1b]10;rgb:ab/cd/ef\x1b\\\x18"}}) {
    auto t = make(20, 4);
    ASSERT_TRUE(t.write(c.output));
    auto bytes = rebuild_within(t, rebuild_budget);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with(c.expected_start)) << c.output;
  }
}

TEST(Rebuild, UnfinishedSequenceIsCompletedOnTheViewer) {
  auto t = make(30, 5);
  ASSERT_TRUE(t.write("before \x1b[38;2;10;20;3"));
  auto r = rebuild_stream(t);
  ASSERT_TRUE(r);
  auto viewer = replay(*r);
  ASSERT_TRUE(t.write("0mafter"));
  ASSERT_TRUE(viewer.write("0mafter"));
  expect_same_terminal(viewer, t, "continued");
}

// A program stopped inside a sequence longer than a continuation holds:
// the viewer still gets the screen, and the rest of that sequence is
// swallowed on it instead of showing as text.
TEST(Rebuild, SequenceTooLongToContinueIsSwallowedOnTheViewer) {
  const struct {
    const char* name;
    std::string start, end;
  } cases[] = {
      {"title", "\x1b]0;", "\x07"},
      {"clipboard ended by ST", "\x1b]52;c;", "\x1b\\"},
      {"DCS", "\x1bPq", "\x1b\\"},
      {"APC", "\x1b_Ga=q;", "\x1b\\"},
  };
  for (const auto& c : cases) {
    auto t = make(30, 5);
    ASSERT_TRUE(t.write("before\r\n" + c.start + std::string(100'000, 'a')));
    auto r = rebuild_stream(t);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    auto viewer = replay(*r);
    const std::string rest = std::string(5'000, 'a') + c.end + "after";
    ASSERT_TRUE(t.write(rest));
    ASSERT_TRUE(viewer.write(rest));
    EXPECT_EQ(*viewer.text(), "before\nafter") << c.name;
    EXPECT_EQ(*viewer.text(), *t.text()) << c.name;
    EXPECT_EQ(get16(viewer, VIRAREZ_KEY_CURSOR_X), get16(t, VIRAREZ_KEY_CURSOR_X)) << c.name;
  }
}

TEST(Rebuild, StateAViewerMustShareIsRebuilt) {
  const std::string cases[] = {
      // Soft-wrapped lines across the scrollback and the screen.
      std::string(200, 'w') + "\r\n" + std::string(95, 'x'),
      // Margins, origin mode, saved cursor, charsets and a pending wrap.
      "\x1b[2;4r\x1b[?6h\x1b[2;3Hin region\x1b"
      "7\x1b[?6l\x1b(0lqk\x1b(B\x1b[1;40Hz",
      // Modes, keyboard protocol, tab stops, cursor style, links.
      "\x1b[?2004h\x1b[?1002h\x1b[?1006h\x1b[>1u\x1b[3g\x1b[5G\x1bH\x1b[5 q"
      "\x1b]8;;https://example.com\x1b\\link\x1b]8;;\x1b\\ \x1b[4:3;58;5;9mcurly",
      // Wide characters and clusters, a title, win32 input.
      "\x1b]2;标题\x07中文字符 e\xcc\x81 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\x1b[?9001h",
      // The alternate screen with its own cursor and pen.
      "primary\x1b[?1049h\x1b[5;5H\x1b[44malt\x1b[?25l",
      "primary\x1b[?1047h\x1b[2;2Halt by 1047",
  };
  int i = 0;
  for (const auto& output : cases) {
    auto t = make(40, 6);
    for (int k = 0; k < 10; ++k) ASSERT_TRUE(t.write("history " + std::to_string(k) + "\r\n"));
    ASSERT_TRUE(t.write(output));
    expect_rebuilds(t, "case " + std::to_string(i++));
  }
}

// --- recorded programs ---------------------------------------------------

const fs::path fixtures = fs::path(TARV_TEST_DATA_DIR) / "../../../libs/vt/tests/fixtures";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<std::string, int> read_meta(const fs::path& path) {
  std::map<std::string, int> meta;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) meta[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
  }
  return meta;
}

TEST(Rebuild, RecordedProgramsRebuildOnAViewer) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fixtures)) {
    if (!entry.is_directory()) continue;
    auto meta = read_meta(entry.path() / "meta.txt");
    const std::string output = read_file(entry.path() / "output.vt");
    const std::string name = entry.path().filename();
    const bool resized = meta.contains("resize_at");
    auto t = make(static_cast<std::uint16_t>(resized ? meta["start_cols"] : meta["cols"]),
                  static_cast<std::uint16_t>(resized ? meta["start_rows"] : meta["rows"]));
    const std::size_t resize_at = resized ? static_cast<std::size_t>(meta["resize_at"]) : SIZE_MAX;
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t end =
          std::min({output.size(), at + 8192, at < resize_at ? resize_at : SIZE_MAX});
      ASSERT_TRUE(t.write(std::string_view(output).substr(at, end - at)));
      at = end;
      if (at == resize_at) {
        ASSERT_TRUE(t.resize(static_cast<std::uint16_t>(meta["resize_cols"]),
                             static_cast<std::uint16_t>(meta["resize_rows"])));
      }
      // Half way through the program too, where sequences are cut.
      if (at == output.size() / 2 || at == output.size()) expect_rebuilds(t, name);
    }
    ++seen;
  }
  EXPECT_GE(seen, 10);
}

// --- random streams --------------------------------------------------------

std::string random_stream(std::mt19937& rng, std::size_t pieces) {
  static const std::vector<std::string> parts = {
      "hello ",
      "world",
      "\r\n",
      "\r\n",
      "\n",
      "\r",
      "\t",
      "\b",
      "中文",
      "한글",
      "e\xcc\x81",
      "\xf0\x9f\x98\x80",
      "\x1b[1m",
      "\x1b[3;4:2m",
      "\x1b[31m",
      "\x1b[48;5;22m",
      "\x1b[38;2;1;2;3m",
      "\x1b[0m",
      "\x1b[7m",
      "\x1b[K",
      "\x1b[1K",
      "\x1b[J",
      "\x1b[2J",
      "\x1b[H",
      "\x1b[5;10H",
      "\x1b[A",
      "\x1b[3B",
      "\x1b[20C",
      "\x1b[2D",
      "\x1b[2L",
      "\x1b[M",
      "\x1b[3P",
      "\x1b[2@",
      "\x1b[4X",
      "\x1b[2S",
      "\x1b[T",
      "\x1b[3;7r",
      "\x1b[r",
      "\x1b"
      "7",
      "\x1b"
      "8",
      "\x1b[?1049h",
      "\x1b[?1049l",
      "\x1b[?47h",
      "\x1b[?47l",
      "\x1b[?7l",
      "\x1b[?7h",
      "\x1b[4h",
      "\x1b[4l",
      "\x1b(0",
      "\x1b(B",
      "\x1b]2;title\x07",
      "\x1b[?25l",
      "\x1b[?25h",
      "\x1b[2 q",
      "\x1bM",
      "\x1b"
      "D",
      "\x1b"
      "E",
      "\x1b[?2004h",
      "\x1b[?1000h",
      "\x1b[3g",
      "\x1bH",
      "\x1b]8;id=k;http://x\x1b\\",
      "\x1b]8;;\x1b\\",
      "\x1b[1\"q",
      "\x1b[0\"q",
  };
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
  std::uniform_int_distribution<int> text(0, 3);
  for (std::size_t i = 0; i < pieces; ++i) {
    if (text(rng) == 0) {
      out += std::string(static_cast<std::size_t>(text(rng) * 17 + 1),
                         static_cast<char>('a' + static_cast<int>(i % 26)));
    } else {
      out += parts[pick(rng)];
    }
  }
  return out;
}

TEST(Rebuild, RandomStreamsWithScrollbackRebuildOnAViewer) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const auto cols = static_cast<std::uint16_t>(20 + seed % 50);
    const auto rows = static_cast<std::uint16_t>(4 + seed % 12);
    auto t = make(cols, rows);
    const std::string stream = random_stream(rng, 400);
    // Cut anywhere, so some streams stop inside a sequence.
    const std::size_t cut = stream.size() - seed % 7;
    ASSERT_TRUE(t.write(std::string_view(stream).substr(0, cut)));
    expect_rebuilds(t, "seed " + std::to_string(seed));
  }
}

TEST(Rebuild, CompactedJournalStillRebuildsFromTheLiveState) {
  // A terminal without images rebuilds from its live state even when its
  // journal has been compacted many times.
  auto t = make(80, 10);
  const std::string line(79, 'z');
  for (int i = 0; i < 120'000; ++i) ASSERT_TRUE(t.write(line + "\r\n"));
  auto r = rebuild_stream(t);
  ASSERT_TRUE(r) << r.error().message;
  auto viewer = replay(*r);
  EXPECT_EQ(*viewer.text(), *t.text());
}

// A model restored from saved pages (a snapshot, or compacted) and written
// to afterwards: its rebuild shows the rows written since, not saved rows
// whose pages' numbering the new ones repeated.
TEST(Rebuild, RestoredModelWrittenOnRebuildsItsNewestRows) {
  for (const bool from_envelope : {false, true}) {
    auto t = make(80, 24);
    const std::string line = std::string(70, 'x') + "\r\n";
    // Past the scrollback limit, so the saved history is whole pages.
    for (int i = 0; i < 12000; ++i) ASSERT_TRUE(t.write(line));
    std::optional<Terminal> model;
    if (from_envelope) {
      auto restored = Terminal::restore_for_controller(*t.snapshot(), default_display_facts());
      ASSERT_TRUE(restored);
      model.emplace(std::move(restored->terminal));
    } else {
      ASSERT_TRUE(t.compact());
      model.emplace(std::move(t));
    }
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(model->write("row-" + std::to_string(i) + "\r\n"));
    ASSERT_TRUE(model->write("END\r\n$ "));
    auto rebuild = rebuild_stream(*model);
    ASSERT_TRUE(rebuild) << from_envelope;
    auto viewer = replay(*rebuild);
    EXPECT_EQ(*viewer.format(VIRAREZ_FORMAT_PLAIN, false),
              *model->format(VIRAREZ_FORMAT_PLAIN, false))
        << from_envelope;
    EXPECT_EQ(*viewer.text(), *model->text()) << from_envelope;
  }
}

}  // namespace
}  // namespace tarv::terminal
