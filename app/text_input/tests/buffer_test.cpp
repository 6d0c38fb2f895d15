/*
 * Checks the buffer's cached and incremental results against plain recomputation, and segmentation
 * and caret moves against tables of byte offsets. The UTF-16 tests compare byte_of and utf16_of
 * with the static conversions that take the whole text. The metrics tests compare a buffer edited
 * step by step with one measured from nothing. A direct write to text after a lookup needs a new
 * version set by hand; an edit made with splice does not.
 */
#include "text_input/buffer.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/app.hpp"
#include "tarv/ui/testing.hpp"
#include "text_input/segmentation.hpp"

namespace tarv::input {
namespace {

TEST(Utf16, ConvertsAroundSurrogatePairs) {
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b";  // a, U+1F600, b
  // Unit 2 is the second half of the surrogate pair and maps back to byte 1, where U+1F600 starts.
  // Unit 5 lies past the end and gives the length, 6.
  const std::size_t expected[] = {0, 1, 1, 5, 6, 6};
  for (int u = 0; u < 6; ++u) EXPECT_EQ(Buffer::utf16_to_byte(text, u), expected[u]) << u;
  EXPECT_EQ(Buffer::utf16_to_byte(text, 100), 6u);
  EXPECT_EQ(Buffer::byte_to_utf16(text, 5), 3);
  EXPECT_EQ(Buffer::utf16_range("", 0, 3), (ByteRange{0, 0}));
}

TEST(Utf16, CheckpointsAgreeWithTheWalk) {
  Buffer b;
  // Three rounds add 3 + 2 + 2 units in 7 + 2 + 2 bytes, so the two kinds of offset drift apart:
  // 11000 bytes against 7000 units at the end.
  for (int i = 0; i < 3000; ++i) b.text += i % 3 ? "ab" : "中\xF0\x9F\x98\x80";
  b.version = 1;
  const int total = Buffer::byte_to_utf16(b.text, b.text.size());
  for (int u = 0; u <= total + 2; u += 7)
    EXPECT_EQ(b.byte_of(u), Buffer::utf16_to_byte(b.text, u)) << u;
  // Steps of 5 bytes also land inside characters, where both ways must round alike: byte 5 is in
  // the middle of the first emoji, which spans 3..7.
  for (std::size_t i = 0; i <= b.text.size(); i += 5)
    EXPECT_EQ(b.utf16_of(i), Buffer::byte_to_utf16(b.text, i)) << i;
  b.text.insert(0, "\xF0\x9F\x98\x80");
  b.version = 2;  // a new version rebuilds them
  EXPECT_EQ(b.utf16_of(b.text.size()), total + 2);
  // Edits move the checkpoints after them instead of building them again.
  auto at = [&](std::size_t i) { return floor_boundary(b.text, i); };
  // Raw offsets such as 5000 can fall inside a character, so they are floored first; a cut there
  // would leave broken UTF-8.
  b.splice(at(10), at(30), "中文\xF0\x9F\x98\x80");
  b.splice(b.text.size(), b.text.size(), "尾");
  b.splice(0, 0, "x");
  b.splice(at(5000), at(9000), "");
  for (std::size_t i = 0; i <= b.text.size(); i += 3)
    ASSERT_EQ(b.utf16_of(i), Buffer::byte_to_utf16(b.text, i)) << i;
  const int now = Buffer::byte_to_utf16(b.text, b.text.size());
  for (int u = 0; u <= now; u += 5) ASSERT_EQ(b.byte_of(u), Buffer::utf16_to_byte(b.text, u)) << u;
  Buffer empty;
  // After this lookup the splice has to update state derived from an empty text.
  empty.utf16_of(0);
  empty.splice(0, 0, "ab");
  EXPECT_EQ(empty.utf16_of(1), 1);
  EXPECT_EQ(empty.byte_of(0), 0u);
}

struct GraphemeCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> starts;  // every grapheme start, then the length
};

// In the flags case four regional indicators of 4 bytes pair up from the left, giving 0, 8, 16. In
// the family case the joiner binds 4 + 3 + 4 bytes into one cluster.
TEST(Graphemes, StepOverWholeClusters) {
  const std::vector<GraphemeCase> cases = {
      {"ascii", "abc", {0, 1, 2, 3}},
      {"cjk", "中文字", {0, 3, 6, 9}},
      {"combining", "e\xCC\x81x", {0, 3, 4}},  // e + U+0301, x
      {"flags",
       "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"
       "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5",
       {0, 8, 16}},
      {"zwj family",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
       "a",
       {0, 11, 12}},
      {"skin tone",
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "!",
       {0, 8, 9}},
      {"crlf", "a\r\nb", {0, 1, 3, 4}},
      {"hangul jamo",
       "\xE1\x84\x80\xE1\x85\xA1"
       "z",
       {0, 6, 7}},
  };
  for (const auto& c : cases) {
    // Neighbouring entries are checked both ways. The last entry is the length, so it closes a
    // cluster but starts none.
    for (std::size_t i = 0; i + 1 < c.starts.size(); ++i) {
      EXPECT_EQ(next_grapheme(c.text, c.starts[i]), c.starts[i + 1]) << c.name << " at " << i;
      EXPECT_EQ(previous_grapheme(c.text, c.starts[i + 1]), c.starts[i]) << c.name << " at " << i;
    }
    EXPECT_EQ(grapheme_count(c.text, 0, c.text.size()), c.starts.size() - 1) << c.name;
  }
  EXPECT_EQ(next_grapheme("", 0), 0u);
  EXPECT_EQ(previous_grapheme("", 0), 0u);
}

struct WordCase {
  std::string text;
  std::size_t from;
  bool forward;
  std::size_t expected;
};

// In the hello text the words span 2..7 and 9..14. Forward from 7 skips the comma and space and
// ends at 14; back from 2 finds no word and gives 0. An ideograph is a word of its own, so the
// first stop in 中文 is 3.
TEST(Words, MoveByUax29Segments) {
  const std::string hello = "  hello, world";
  const std::vector<WordCase> cases = {
      {hello, 0, true, 7},
      {hello, 7, true, 14},
      {hello, 14, false, 9},
      {hello, 9, false, 2},
      {hello, 2, false, 0},
      {"foo.bar baz", 0, true, 7},
      {"3.14 pi", 0, true, 4},
      {"snake_case x", 0, true, 10},
      {"don't stop", 0, true, 5},
      {"", 0, true, 0},
      {"", 0, false, 0},
      {"中文 输入", 0, true, 3},
      {"中文 输入", 13, false, 10},
      {"a\nb", 1, true, 3},
      {"ab cd", 3, false, 0},
  };
  for (const auto& c : cases) {
    std::size_t got =
        c.forward ? next_word_end(c.text, c.from) : previous_word_start(c.text, c.from);
    EXPECT_EQ(got, c.expected) << "'" << c.text << "' from " << c.from
                               << (c.forward ? " fwd" : " back");
  }
}

TEST(Horizontal, CollapsesThenMoves) {
  Buffer b;
  b.text = "abcdefg";
  b.anchor = 2;
  b.cursor = 5;
  // With a selection and no extending, a move left only collapses to the lower edge, 2, without a
  // further step.
  b.horizontal(false, false, false, false);
  EXPECT_EQ(b.cursor, 2u);
  EXPECT_EQ(b.anchor, 2u);
  b.anchor = 2;
  b.cursor = 5;
  b.horizontal(false, true, false, false);
  EXPECT_EQ(b.cursor, 4u);
  EXPECT_EQ(b.anchor, 2u);
  b.text = "ab\ncd";
  b.anchor = b.cursor = 4;
  b.horizontal(true, false, false, true);
  EXPECT_EQ(b.cursor, 5u);
  b.anchor = b.cursor = 3;
  // The fourth flag moves to the line's edge. Offset 3 already starts "cd", so the caret stays and
  // does not cross the newline to 2.
  b.horizontal(false, false, false, true);
  EXPECT_EQ(b.cursor, 3u);
}

class Metrics : public ::testing::Test {
 protected:
  void SetUp() override { ui::testing::ensure_qt(); }
  ui::testing::TestApp app;
};

TEST_F(Metrics, MeasuresLogicalLines) {
  auto& ts = app->text_system();
  for (bool wrapped : {false, true}) {
    Buffer b;
    b.ensure_multiline_metrics(ts, "", false, wrapped, 400);
    ASSERT_EQ(b.metrics.size(), 1u);
    EXPECT_EQ(b.metrics[0], (LineMetric{0, 0, 0, 22}));
    EXPECT_FLOAT_EQ(b.content_size.height, 38);
    Buffer c;
    c.version = 1;
    c.ensure_multiline_metrics(ts, "abc\n", false, wrapped, 400);
    ASSERT_EQ(c.metrics.size(), 2u);
    // The range leaves out the newline at byte 3, so the next line starts at 4. A closing newline
    // still yields an empty last line, at y 22.
    EXPECT_EQ(c.metrics[0], (LineMetric{0, 3, 0, 22}));
    EXPECT_EQ(c.metrics[1], (LineMetric{4, 4, 22, 22}));
  }
}

TEST_F(Metrics, WrapsLongLinesAndCachesByKey) {
  auto& ts = app->text_system();
  Buffer b;
  std::string long_line;
  for (int i = 0; i < 40; ++i) long_line += "word ";
  b.ensure_multiline_metrics(ts, long_line + "\nshort", false, true, 400);
  ASSERT_EQ(b.metrics.size(), 2u);
  EXPECT_GT(b.metrics[0].height, 22);
  EXPECT_EQ(b.metrics[1].height, 22);
  EXPECT_EQ(b.metrics[1].y, b.metrics[0].height);
  auto key = b.metrics_key;
  // The version is unchanged and 400.4 gives the same key as 400, so the new text is not measured:
  // it has one line, yet two metrics remain. A caller that changes the text must also change the
  // version.
  b.ensure_multiline_metrics(ts, "changed but same key", false, true, 400.4f);
  EXPECT_EQ(b.metrics_key, key);
  EXPECT_EQ(b.metrics.size(), 2u);
}

TEST_F(Metrics, MeasuringAfterEditsMatchesMeasuringAnew) {
  auto& ts = app->text_system();
  std::string base;
  for (int i = 0; i < 60; ++i)
    base += i % 3 == 0   ? std::string("中文输入法组字并提交候选词，这一行足够长以便在窄处换行。\n")
            : i % 3 == 1 ? std::string(i, 'a') + " words wrap here and there\n"
                         : std::string("\n");
  struct Step {
    std::size_t start, end;
    std::string with;
  };
  // Each step applies to the result of those before it. After the first, 文 spans bytes 4..7, so
  // the second step's 5 floors to 4 and the line breaks between 中 and 文.
  const std::vector<Step> steps = {
      {0, 0, "x"}, {5, 5, "\n"},    {40, 60, ""}, {100, 100, "中文\n\n"},
      {3, 4, ""},  {200, 260, "y"}, {0, 0, "\n"}, {500, 500, "末尾"},
  };
  for (bool wrapped : {true, false}) {
    Buffer live;
    live.text = base;
    live.ensure_multiline_metrics(ts, live.text, false, wrapped, 240);
    for (const auto& st : steps) {
      // End is clamped to the text and start to end, so no step reaches past the text or reverses
      // its range.
      std::size_t end = std::min(st.end, live.text.size());
      std::size_t start = std::min(st.start, end);
      start = floor_boundary(live.text, start);
      end = floor_boundary(live.text, end);
      live.splice(start, end, st.with);
      live.ensure_multiline_metrics(ts, live.text, false, wrapped, 240);
      Buffer fresh;
      fresh.text = live.text;
      fresh.version = live.version;
      fresh.ensure_multiline_metrics(ts, fresh.text, false, wrapped, 240);
      ASSERT_EQ(live.metrics, fresh.metrics)
          << (wrapped ? "wrapped" : "unwrapped") << " after " << start << ".." << end;
      EXPECT_EQ(live.content_size, fresh.content_size);
    }
  }
}

}  // namespace
}  // namespace tarv::input
