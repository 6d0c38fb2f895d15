/*
 * Checks the helpers that place a caret and read ranges in text still being composed. The text is
 * held as UTF-8, while the ranges and carets count UTF-16 units, so the cases mix ASCII,
 * three-byte Chinese characters and a four-byte emoji, where the two counts drift apart. Each test
 * calls the helpers directly with literal values and shares nothing but the emoji constant.
 */
#include "terminal/marked_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarv::app::terminal {
namespace {

using Range = ui::InputHandler::Range;
using RangeText = ui::InputHandler::RangeText;

const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(MarkedText, ARangeReadsTheCompositionClampedToItsLength) {
  struct Case {
    std::string marked;
    Range asked;
    RangeText want;
  };
  // A reversed range comes back empty at its start, and one wholly past the end collapses to the
  // length: {5, 9} on two units gives {2, 2}.
  const Case cases[] = {
      {"ab", {1, 10}, {"b", {1, 2}}},
      {"ab", {0, 2}, {"ab", {0, 2}}},
      {"ab", {5, 9}, {"", {2, 2}}},
      {"ab", {2, 1}, {"", {2, 2}}},
      {"ab", {-3, 1}, {"a", {0, 1}}},
      {"", {0, 5}, {"", {0, 0}}},
      {"你好", {1, 2}, {"好", {1, 2}}},
      {grin + "x", {0, 3}, {grin + "x", {0, 3}}},
      // Half of a surrogate pair is no character.
      {grin + "x", {1, 3}, {"\xEF\xBF\xBDx", {1, 3}}},
      {grin, {0, 1}, {"\xEF\xBF\xBD", {0, 1}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(marked_text_in(c.marked, c.asked), c.want)
        << c.marked << " " << c.asked.start << ".." << c.asked.end;
}

TEST(MarkedText, TheCaretSitsAfterTheCompositionInUtf16Units) {
  EXPECT_EQ(caret_after(""), (ui::InputHandler::Selection{{0, 0}, false}));
  EXPECT_EQ(caret_after("ni"), (ui::InputHandler::Selection{{2, 2}, false}));
  EXPECT_EQ(caret_after(grin), (ui::InputHandler::Selection{{2, 2}, false}));
  EXPECT_EQ(utf16_length("你好" + grin), 4);
}

TEST(MarkedText, AUnitIsFoundAtTheByteOfItsCharacter) {
  const std::string text = "a你" + grin + "b";  // units: a 你 (grin grin) b
  // The characters start at bytes 0, 1, 4 and 8; unit 9 is past the end and gives the byte length,
  // 9.
  EXPECT_EQ(byte_of_unit(text, 0), 0u);
  EXPECT_EQ(byte_of_unit(text, 1), 1u);
  EXPECT_EQ(byte_of_unit(text, 2), 4u);
  EXPECT_EQ(byte_of_unit(text, 3), 4u);  // inside the pair: its start
  EXPECT_EQ(byte_of_unit(text, 4), 8u);
  EXPECT_EQ(byte_of_unit(text, 9), 9u);
}

}  // namespace
}  // namespace tarv::app::terminal
