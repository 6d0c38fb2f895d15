/*
 * Pins down the JSON form of a layout in both directions: the exact text written, the looser forms
 * accepted on reading, and the message and position of refusals. Layouts are built with the tree
 * helpers or as raw text, passed through the json functions and compared as whole values, so a
 * lost ratio, focus or zoom flag shows up. Two text generators, chain and balanced, produce trees
 * just inside and just outside the limits on depth and pane count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "panes/layout.hpp"
#include "tarv/json/json.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace testing;

TEST(LayoutJson, WritesKeysInOrderWithShortestRatios) {
  // Ratios are floats, written with the fewest digits that read back to the same float: 1/3
  // becomes 0.33333334, and 0.05f stays 0.05 instead of showing the digits it would have as a
  // double.
  const Layout l = layout(row(leaf("a"), col(leaf("b"), leaf("c"), 1.0f / 3), 0.05f), "b", true);
  EXPECT_EQ(
      json::to_text(l),
      R"({"root":{"kind":"split","axis":"row","ratio":0.05,"first":{"kind":"leaf","launch":"a"},)"
      R"("second":{"kind":"split","axis":"column","ratio":0.33333334,"first":{"kind":"leaf",)"
      R"("launch":"b"},"second":{"kind":"leaf","launch":"c"}}},"focus":"b","zoomed":true})");
  // JSON has no NaN, so the ratio is written as null. The reader refuses a null ratio, which means
  // such a layout can be written but not read back.
  EXPECT_EQ(
      json::to_text(layout(row(leaf("a"), leaf("b"), NAN), "a")),
      R"({"root":{"kind":"split","axis":"row","ratio":null,"first":{"kind":"leaf","launch":"a"},)"
      R"("second":{"kind":"leaf","launch":"b"}},"focus":"a","zoomed":false})");
}

TEST(LayoutJson, RoundTripKeepsEveryRatio) {
  // 0.123456789f has more digits than a float holds. The comparison is between the stored floats,
  // so the round trip must return the same float, not the same decimal text.
  const Layout l = layout(
      row(leaf("a"), col(leaf("b"), row(leaf("c"), leaf("d"), 0.95f), 1.0f / 3), 0.123456789f),
      "d");
  auto back = json::from_bytes<Layout>(json::to_text(l, json::Style::Pretty));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, l);
  // Through a parsed value too (the view-state file read as a whole).
  auto again = json::from_value<Layout>(json::to_value(l));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, l);
}

TEST(LayoutJson, ReadsTheAcceptedForms) {
  struct Case {
    const char* name;
    std::string text;
    Layout want;
  };
  // The reader checks form, not sense: a ratio of -3.5 and a focus on a pane that is not in the
  // tree come through unchanged, so code using a freshly read layout can't rely on either. In
  // array form the fields go by position, with the kind first in a node, and a trailing zoomed may
  // be left out. An axis given as a number is an index, so 1 is the column.
  const Case cases[] = {
      {"zoomed absent", R"({"root":{"kind":"leaf","launch":"a"},"focus":"a"})",
       Layout::single("a")},
      {"kind after the fields", R"({"root":{"launch":"a","kind":"leaf"},"focus":"a"})",
       Layout::single("a")},
      {"unknown keys ignored",
       R"({"x":1,"root":{"kind":"leaf","launch":"a","extra":[1,{"k":2}]},"focus":"a","zoomed":false,"y":null})",
       Layout::single("a")},
      {"axis by index, integer ratio",
       R"({"root":{"first":{"kind":"leaf","launch":"a"},"ratio":1,"axis":1,"kind":"split",)"
       R"("second":{"kind":"leaf","launch":"b"}},"focus":"b","zoomed":true})",
       layout(col(leaf("a"), leaf("b"), 1.0f), "b", true)},
      {"ratio and focus taken as written",
       R"({"root":{"kind":"split","axis":"row","ratio":-3.5,"first":{"kind":"leaf","launch":"a"},)"
       R"("second":{"kind":"leaf","launch":"b"}},"focus":"gone"})",
       layout(row(leaf("a"), leaf("b"), -3.5f), "gone")},
      {"array form", R"([{"kind":"leaf","launch":"a"},"a",true])", layout(leaf("a"), "a", true)},
      {"array form without zoomed", R"([{"kind":"leaf","launch":"a"},"a"])", Layout::single("a")},
      {"split fields as an array",
       R"({"root":["split","row",0.5,["leaf","a"],["leaf","b"]],"focus":"a"})",
       layout(row(leaf("a"), leaf("b")), "a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = json::from_bytes<Layout>(c.text);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(LayoutJson, RefusalsCarryTheirTextAndPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Errors found inside a node given as an object are placed at its closing brace, not at the bad
  // value: {"kind":"tab"} starts at column 9 and is reported at column 22, where it ends. A
  // repeated focus, which belongs to the layout itself, is reported right after the second key
  // instead. The short split array gives length 2, not 3, because the leading kind is not counted
  // among the four elements.
  const Case cases[] = {
      {"focus missing", R"({"root":{"kind":"leaf","launch":"a"}})",
       "missing field `focus` at line 1 column 37"},
      {"root missing", R"({"focus":"a"})", "missing field `root` at line 1 column 13"},
      {"kind is case-sensitive", R"({"root":{"kind":"Leaf","launch":"a"},"focus":"a"})",
       "unknown variant `Leaf`, expected `leaf` or `split` at line 1 column 36"},
      {"unknown kind", R"({"root":{"kind":"tab"},"focus":"a"})",
       "unknown variant `tab`, expected `leaf` or `split` at line 1 column 22"},
      {"kind by number", R"({"root":{"kind":0,"launch":"a"},"focus":"a"})",
       "invalid type: integer `0`, expected variant identifier at line 1 column 31"},
      {"kind missing", R"({"root":{"launch":"a"},"focus":"a"})",
       "missing field `kind` at line 1 column 22"},
      {"kind twice", R"({"root":{"kind":"leaf","kind":"leaf","launch":"a"},"focus":"a"})",
       "duplicate field `kind` at line 1 column 50"},
      {"launch not a string", R"({"root":{"kind":"leaf","launch":5},"focus":"a"})",
       "invalid type: integer `5`, expected a string at line 1 column 34"},
      {"split without second",
       R"({"root":{"kind":"split","axis":"row","ratio":0.5,"first":{"kind":"leaf","launch":"a"}},"focus":"a"})",
       "missing field `second` at line 1 column 86"},
      {"null ratio",
       R"({"root":{"kind":"split","axis":"row","ratio":null,"first":{"kind":"leaf","launch":"a"},)"
       R"("second":{"kind":"leaf","launch":"b"}},"focus":"a"})",
       "invalid type: null, expected f32 at line 1 column 125"},
      {"unknown axis",
       R"({"root":{"kind":"split","axis":"Row","ratio":0.5,"first":{"kind":"leaf","launch":"a"},)"
       R"("second":{"kind":"leaf","launch":"b"}},"focus":"a"})",
       "unknown variant `Row`, expected `row` or `column` at line 1 column 124"},
      {"focus twice", R"({"root":{"kind":"leaf","launch":"a"},"focus":"a","focus":"a"})",
       "duplicate field `focus` at line 1 column 57"},
      {"short split array", R"({"root":["split","row",0.5],"focus":"a"})",
       "invalid length 2, expected struct variant Node::Split with 4 elements at line 1 column 27"},
      {"not a node", R"({"root":"leaf","focus":"a"})",
       "invalid type: string \"leaf\", expected internally tagged enum Node at line 1 column 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = json::from_bytes<Layout>(c.text);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), c.error);
  }
}

// Nests every split in the second child of the one before, so depth splits hold depth + 1 panes
// and a depth of 0 gives a lone leaf. The closing braces are gathered separately because they can
// only follow the innermost leaf.
std::string chain(std::size_t depth) {
  // row(a0, row(a1, ... row(a_{depth-1}, end)))
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += R"({"kind":"split","axis":"row","ratio":0.5,"first":{"kind":"leaf","launch":"a)" +
            std::to_string(i) + R"("},"second":)";
    close += "}";
  }
  return R"({"root":)" + open + R"({"kind":"leaf","launch":"end"})" + close + R"(,"focus":"end"})";
}

// Builds a full tree of 2^levels panes, named p0, p1 and so on from left to right. The counter is
// passed by reference so that names stay unique across both halves.
std::string balanced(std::size_t levels, std::size_t& next) {
  if (levels == 0) return R"({"kind":"leaf","launch":"p)" + std::to_string(next++) + R"("})";
  // The halves are built in separate statements because the order of two calls within one
  // expression is not fixed, and the numbering depends on it.
  const std::string a = balanced(levels - 1, next);
  const std::string b = balanced(levels - 1, next);
  return R"({"kind":"split","axis":"column","ratio":0.5,"first":)" + a + R"(,"second":)" + b + "}";
}

TEST(LayoutJson, DepthAndPaneCountAreBounded) {
  // 32 nested splits hold 33 panes, well below 64, so only the depth limit is at work here and in
  // the next case.
  ASSERT_TRUE(json::from_bytes<Layout>(chain(max_layout_depth)));
  auto deep = json::from_bytes<Layout>(chain(max_layout_depth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(),
            "invalid value: splits nested 33 deep, expected a layout nested at most 32 deep");
  EXPECT_TRUE(deep.error().position().has_value());

  std::size_t n = 0;
  // Six levels give 64 panes at a depth of only 6, which puts the pane limit to the test without
  // nearing the depth limit.
  const std::string six = R"({"root":)" + balanced(6, n) + R"(,"focus":"p0"})";
  ASSERT_TRUE(json::from_bytes<Layout>(six));  // 64 panes
  n = 0;
  const std::string seven = R"({"root":)" + balanced(7, n) + R"(,"focus":"p0"})";
  auto wide = json::from_bytes<Layout>(seven);
  ASSERT_FALSE(wide);
  // The message gives the full 128 panes, so counting does not stop at the first pane over the
  // limit.
  EXPECT_EQ(wide.error().message(), "invalid length 128, expected a layout of at most 64 panes");

  // Nesting beyond the parser's own limit is refused, not followed.
  auto huge = json::from_bytes<Layout>(chain(400));
  ASSERT_FALSE(huge);
  // The message is the parser's own; the layout's wording with the number of nested splits never
  // comes up.
  EXPECT_EQ(huge.error().message(), "recursion limit exceeded");
}

TEST(LayoutJson, BoardsReadAsAMapFromTheirKeys) {
  using Boards = json::Map<Layout, json::KeyOrder::Bytes>;
  auto boards = json::from_bytes<Boards>(
      R"({"/b":{"root":{"kind":"leaf","launch":"x"},"focus":"x"},"/a":[{"kind":"leaf","launch":"y"},"y"]})");
  ASSERT_TRUE(boards) << boards.error().text();
  ASSERT_EQ(boards->size(), 2u);
  // The text has /b first, so finding /a at the front shows that the map orders by key and not by
  // input. The /a entry also uses the array form, which works inside a map as well.
  EXPECT_EQ(boards->begin()->first, "/a");
}

}  // namespace
}  // namespace tarv::app::panes
