/*
 * Checks search within one string and across a parsed document, including which block a hit
 * belongs to and the order in which texts are visited.
 */
#include "markdown/find.hpp"

#include <gtest/gtest.h>

#include "markdown/parse.hpp"

namespace tarv::markdown {
namespace {

// Ranges are half-open byte offsets: each Chinese character takes three bytes, so the second one
// is 3..6. Matches don't overlap, hence one hit for "aa" in "aaa".
TEST(Find, CaseInsensitiveRanges) {
  struct Case {
    const char* text;
    const char* query;
    std::vector<ByteRange> ranges;
  } cases[] = {
      {"aaaa", "AA", {{0, 2}, {2, 4}}},
      {"aaa", "aa", {{0, 2}}},
      {"É", "é", {{0, 2}}},
      {"é", "e", {}},
      {"straße", "ss", {}},
      {"中文中文", "文", {{3, 6}, {9, 12}}},
      {"İx", "i", {{0, 2}}},
      {"", "a", {}},
      {"abc", "", {}},
      {"ab", "abc", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_case_insensitive_ranges(c.text, c.query), c.ranges) << c.text << "/" << c.query;
}

TEST(Find, HitsCountNestedMatchesUnderTheTopLevelIndex) {
  auto doc = parse(
      "ab\n\n> - ab ab\n\n| ab | x |\n|---|---|\n| y | ab |\n\n```\nab\n```\n\n"
      "<details>\n<summary>ab</summary>\n\nab\n\n</details>\n");
  auto hits = collect_hits(doc, "  AB ");
  // One entry per hit, naming the top-level block: the quote's two matches give 1, 1.
  EXPECT_EQ(hits, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3, 4, 4}));
  EXPECT_TRUE(collect_hits(doc, "   ").empty());
}

TEST(Find, WalkerOrderMatchesDrawingOrder) {
  auto doc = parse("---\ntitle: ab\n---\n\n![alt ab](x.png \"t\")\n");
  std::vector<std::string> texts;
  for (const auto& b : doc)
    for_each_searchable_text(b, [&](std::string_view t) { texts.emplace_back(t); });
  // The image's title is visited but its alt text isn't.
  EXPECT_EQ(texts, (std::vector<std::string>{"title", "ab", "t"}));
}

}  // namespace
}  // namespace tarv::markdown
