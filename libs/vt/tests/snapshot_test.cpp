// Snapshots through the C interface: a snapshot decodes into a terminal
// that looks and behaves like the original, and encoding that terminal
// again gives the same bytes, for recorded real programs and for random
// output cut at random points (continuations included).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "snapshot.hpp"
#include "tarv/vt/virarez.h"

namespace tarv::vt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct TerminalHandle {
  VirarezTerminal* t = nullptr;
  TerminalHandle() = default;
  TerminalHandle(std::uint16_t cols, std::uint16_t rows) {
    EXPECT_EQ(virarez_terminal_new(nullptr, &t, cols, rows), 0);
  }
  explicit TerminalHandle(VirarezTerminal* raw) : t(raw) {}
  TerminalHandle(TerminalHandle&& o) noexcept : t(std::exchange(o.t, nullptr)) {}
  TerminalHandle& operator=(TerminalHandle&& o) noexcept {
    std::swap(t, o.t);
    return *this;
  }
  ~TerminalHandle() { virarez_terminal_free(t); }
  void write(std::string_view bytes) {
    virarez_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void set_u64(int option, std::uint64_t v) { ASSERT_EQ(virarez_terminal_set(t, option, &v), 0); }
};

std::string format(VirarezTerminal* t, int kind) {
  uint8_t* out = nullptr;
  size_t len = 0;
  EXPECT_EQ(virarez_terminal_format_alloc(t, nullptr, kind, true, &out, &len), 0);
  std::string s(reinterpret_cast<const char*>(out), len);
  virarez_free(nullptr, out, len);
  return s;
}

// Everything a viewer could tell apart: the whole state as VT text, and
// the cells with scrollback.
std::string describe(VirarezTerminal* t) {
  return format(t, VIRAREZ_FORMAT_EXTRAS) + "\n--\n" + format(t, VIRAREZ_FORMAT_VT);
}

int encode(VirarezTerminal* t, Bytes& out) {
  uint8_t* p = nullptr;
  size_t len = 0;
  const int rc = virarez_snapshot_encode_alloc(t, nullptr, &p, &len);
  out.assign(p, p + len);
  virarez_free(nullptr, p, len);
  return rc;
}

struct DecodeOptions {
  std::uint64_t continuation_limit = 68'157'440;
  bool track = false;
};

int decode(const Bytes& bytes, TerminalHandle& out, DecodeOptions options = {}) {
  VirarezSnapshotDecoder* d = nullptr;
  EXPECT_EQ(virarez_snapshot_decoder_new_buf(nullptr, &d, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(virarez_snapshot_decoder_set(d, VIRAREZ_SNAPSHOT_CONTINUATION_LIMIT,
                                         &options.continuation_limit),
            0);
  const uint8_t track = options.track;
  EXPECT_EQ(virarez_snapshot_decoder_set(d, VIRAREZ_SNAPSHOT_TRACK_CONTINUATION, &track), 0);
  VirarezTerminal* t = nullptr;
  const int rc = virarez_snapshot_decoder_decode(d, &t);
  virarez_snapshot_decoder_free(d);
  out = TerminalHandle(t);
  return rc;
}

// Snapshot, restore, snapshot again: same bytes, same look.
void expect_round_trip(VirarezTerminal* original, DecodeOptions options = {}) {
  Bytes first, second;
  ASSERT_EQ(encode(original, first), 0);
  TerminalHandle restored;
  ASSERT_EQ(decode(first, restored, options), 0);
  ASSERT_EQ(encode(restored.t, second), 0);
  EXPECT_TRUE(first == second) << "sizes " << first.size() << " and " << second.size();
  EXPECT_EQ(describe(restored.t), describe(original));
}

using testing::read_file;

TEST(Snapshot, RecordedProgramsRoundTrip) {
  const fs::path fixtures = fs::path(TARV_TEST_DATA_DIR) / "fixtures";
  int seen = 0;
  for (const auto& dir : fs::directory_iterator(fixtures)) {
    if (!dir.is_directory()) continue;
    SCOPED_TRACE(dir.path().filename().string());
    std::istringstream meta(read_file(dir.path() / "meta.txt"));
    int cols = 80, rows = 24;
    for (std::string key; meta >> key;) {
      if (key == "cols")
        meta >> cols;
      else if (key == "rows")
        meta >> rows;
    }
    TerminalHandle t(static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows));
    t.set_u64(VIRAREZ_OPT_SCROLLBACK_LINES, 1000);
    t.write(read_file(dir.path() / "output.vt"));
    expect_round_trip(t.t);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Program output of every kind the engine stores: text in several widths
// and clusters, styles, links, protection, margins, both screens, charsets,
// modes, palette and title changes, and cut-off sequences.
std::string random_output(std::mt19937& rng, std::size_t pieces) {
  static const std::vector<std::string> kPieces = {
      "hello ",
      "world\r\n",
      "\r\n",
      "中文字",
      "e\xcc\x81",
      "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
      "\t",
      "\x1b[1;31m",
      "\x1b[38;2;10;20;30;48;5;99m",
      "\x1b[4:3;58;5;9m",
      "\x1b[m",
      "\x1b[7m",
      "\x1b]8;;https://example.com\x1b\\",
      "\x1b]8;id=x;https://a.b/c\x07",
      "\x1b]8;;\x1b\\",
      "\x1b[1\"q",
      "\x1b[0\"q",
      "\x1bV",
      "\x1bW",
      "\x1b[2;5r",
      "\x1b[r",
      "\x1b[?69h\x1b[3;30s",
      "\x1b[?69l",
      "\x1b[?1049h",
      "\x1b[?1049l",
      "\x1b[?47h",
      "\x1b[?47l",
      "\x1b(0lqk\x1b(B",
      "\x1b)0\x0e"
      "ab\x0f",
      "\x1b[5;10H",
      "\x1b[H",
      "\x1b[2J",
      "\x1b[K",
      "\x1b[3@",
      "\x1b[2P",
      "\x1b[2L",
      "\x1b[M",
      "\x1b[S",
      "\x1b[T",
      "\x1b"
      "7",
      "\x1b"
      "8",
      "\x1b[?6h",
      "\x1b[?6l",
      "\x1b[?7l",
      "\x1b[?7h",
      "\x1b[4h",
      "\x1b[4l",
      "\x1b]2;title\x07",
      "\x1b]7;file:///tmp\x07",
      "\x1b]4;3;#102030\x07",
      "\x1b]104\x07",
      "\x1b]10;#aabbcc\x07",
      "\x1b[?1000h\x1b[?1006h",
      "\x1b[?1000l",
      "\x1b[>1u",
      "\x1b[<u",
      "\x1b[5 q",
      "\x1b]133;A\x07",
      "\x1b]133;B\x07",
      "\x1b]133;C\x07",
      "\x1b[?2027h",
      "\x1b[?2027l",
      "x\x1b[3b",
      "\x1b[?2004h",
      "\x1bP$qm\x1b\\",
      "\x1b[s",
      "\x1b[u",
      "\x1b[10;10H\x1b[1K",
      "\x1b#8",
      "\x1b"
      "c",
      "\x1b[",
      "\x1b]0;half",
      "\xe4\xb8",
      "\x1bP1;2|abc",
      "\x1b[38;5",
  };
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> text(0, 3);
  for (std::size_t i = 0; i < pieces; ++i) {
    out += kPieces[pick(rng)];
    if (text(rng) == 0) out += "some text that runs past the edge of a small screen ";
  }
  return out;
}

TEST(Snapshot, RandomOutputRoundTripsAndContinues) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const std::string stream = random_output(rng, 400);
    std::uniform_int_distribution<std::size_t> cut(0, stream.size());
    const std::size_t at = cut(rng);

    TerminalHandle t(23, 7);
    t.set_u64(VIRAREZ_OPT_SCROLLBACK_LINES, 300);
    t.set_u64(VIRAREZ_OPT_CONTINUATION_LIMIT, 65536);
    t.write(std::string_view(stream).substr(0, at));
    expect_round_trip(t.t, {.track = true});

    // The restored terminal picks up a sequence cut in half where the
    // original would, so both end the same.
    Bytes bytes;
    ASSERT_EQ(encode(t.t, bytes), 0);
    TerminalHandle restored;
    ASSERT_EQ(decode(bytes, restored, {.track = true}), 0);
    const std::string_view rest = std::string_view(stream).substr(at);
    t.write(rest);
    restored.write(rest);
    EXPECT_EQ(describe(restored.t), describe(t.t));
    // Restored pages reflow like the engine's own.
    for (auto [cols, rows] : {std::pair{31, 9}, std::pair{11, 4}}) {
      ASSERT_EQ(virarez_terminal_resize(t.t, cols, rows, 0, 0), 0);
      ASSERT_EQ(virarez_terminal_resize(restored.t, cols, rows, 0, 0), 0);
      EXPECT_EQ(describe(restored.t), describe(t.t)) << cols << "x" << rows;
    }
  }
}

TEST(Snapshot, FullScrollbackRoundTrips) {
  TerminalHandle t(120, 40);
  t.set_u64(VIRAREZ_OPT_SCROLLBACK_LINES, 10'000);
  std::string text;
  for (int i = 0; i < 12'000; ++i)
    text +=
        "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " 中文 \x1b[m plain\r\n";
  t.write(text);
  expect_round_trip(t.t);
}

}  // namespace
}  // namespace tarv::vt
