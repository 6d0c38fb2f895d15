/*
 * Checks the find bar's arithmetic and the heading outline of the Markdown preview. step_hit moves
 * between hits and find_count words the position; both treat a missing active hit as the first.
 * The outline tests parse real Markdown and check which headings are offered and how far they are
 * indented.
 */
#include "files/preview_find.hpp"

#include <gtest/gtest.h>

#include "files/outline.hpp"
#include "markdown/parse.hpp"

namespace tarv::app::files {
namespace {

TEST(FindSteps, WrapAtBothEndsAndCountAMissingHitAsTheFirst) {
  struct Case {
    std::optional<std::size_t> active;
    std::size_t count;
    bool forward;
    std::optional<std::size_t> next;
  };
  // A missing hit counts as index 0: forward gives 1, and backward among 4 wraps to 3. With no
  // hits there is nothing to step to.
  const Case cases[] = {
      {1, 3, true, 2},
      {2, 3, true, 0},
      {2, 3, false, 1},
      {0, 3, false, 2},
      {std::nullopt, 3, true, 1},
      {std::nullopt, 4, false, 3},
      {std::nullopt, 1, true, 0},
      {0, 1, false, 0},
      {std::nullopt, 0, true, std::nullopt},
      {2, 0, false, std::nullopt},
      // An active hit left over from a longer list still lands in range.
      {7, 3, true, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(step_hit(c.active, c.count, c.forward), c.next)
        << c.active.value_or(99) << " of " << c.count << (c.forward ? " vezu" : " previous");
}

TEST(FindCount, BlankQueryHitsAndNoMatch) {
  struct Case {
    std::string_view query;
    std::size_t hits;
    std::optional<std::size_t> active;
    std::string text;
    bool none;
  };
  // The active index is zero-based and shown one-based, so 1 of 3 reads "2/3". A blank query shows
  // nothing, even with hits left over.
  const Case cases[] = {
      {"", 0, std::nullopt, "", false},
      {"  \t", 3, 1, "", false},
      {"ab", 3, 1, "2/3", false},
      {"ab", 3, std::nullopt, "1/3", false},
      {" ab ", 0, std::nullopt, "无匹配", true},
      {"中文", 12, 11, "12/12", false},
  };
  for (const auto& c : cases) {
    const auto count = find_count(c.query, c.hits, c.active);
    EXPECT_EQ(count.text, c.text) << c.query;
    EXPECT_EQ(count.none, c.none) << c.query;
  }
}

TEST(Outline, HeadingsOfTheShownBlocksWithTheirLevels) {
  const auto doc = markdown::parse(
      "# 标题\n\nintro\n\n## Install\n\n- item\n\n> # quoted heading\n\n### Deep *one*\n\n"
      "####### not a heading\n");
  // Each entry is block index, level and text. The list and the quote take indexes 3 and 4, so
  // "Deep one" is at 5; the heading inside the quote is not a top-level block and is left out.
  const std::vector<OutlineEntry> want = {{0, 1, "标题"}, {2, 2, "Install"}, {5, 3, "Deep one"}};
  EXPECT_EQ(outline_entries(doc), want);

  // Headings past the blocks the preview shows are not offered.
  std::string long_doc;
  // The paragraphs fill blocks 0 to 4000, which puts the heading at index 4001.
  for (int i = 0; i < 4001; ++i) long_doc += "para\n\n";
  long_doc += "# late\n";
  EXPECT_TRUE(outline_entries(markdown::parse(long_doc)).empty());
}

TEST(Outline, IndentGrowsPerLevelAndLevelZeroCountsAsOne) {
  // 8 for the first level and 11 for each one below it: level 6 gives 8 + 5 × 11 = 63.
  EXPECT_FLOAT_EQ(outline_indent(0), 8);
  EXPECT_FLOAT_EQ(outline_indent(1), 8);
  EXPECT_FLOAT_EQ(outline_indent(2), 19);
  EXPECT_FLOAT_EQ(outline_indent(6), 63);
}

}  // namespace
}  // namespace tarv::app::files
