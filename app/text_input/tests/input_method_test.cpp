/*
 * Drives a text input as an input method would, through the window's compose and commit or through
 * a handler taken straight from the entity. Expected buffer positions are UTF-8 bytes, while
 * handler ranges are UTF-16 units, so the same caret has different numbers on the two sides.
 * Marked text is provisional: it shows in the buffer without a Changed event until a commit makes
 * it one edit. The later cases check how ranges are cut to whole characters and what a handler
 * answers with no painted frame or on a read-only input.
 */
#include <gtest/gtest.h>

#include "input_fixture.hpp"
#include "text_input/input_method.hpp"

namespace tarv::input {
namespace {

using testing::InputFixture;
using Kind = InputEvent::Kind;

TEST_F(InputFixture, PinyinCompositionShowsInPlaceThenCommitsOnce) {
  open("前", false);
  window->compose("n");
  window->compose("ni");
  window->compose("nihao");
  EXPECT_EQ(text(), "前nihao");
  ASSERT_TRUE(buffer().marked);
  // 前 takes three bytes in UTF-8, so the five letters of the composition occupy bytes 3 to 8, with
  // the caret at their end.
  EXPECT_EQ(*buffer().marked, (ByteRange{3, 8}));
  EXPECT_EQ(selection(), (ByteRange{8, 8}));
  EXPECT_EQ(count(Kind::Changed), 0u);

  // Keys belong to the input method while it composes.
  window->press("backspace");
  // key() returns before looking at the key while a range is marked, so neither the text nor the
  // caret moves and Enter emits no Submit.
  window->press("left");
  window->press("enter");
  EXPECT_EQ(text(), "前nihao");
  EXPECT_EQ(count(Kind::Submit), 0u);

  // The commit replaces bytes 3 to 8 by six bytes, which puts the caret at 3 + 6 = 9, and it is
  // the first step here that reports Changed.
  window->commit("你好");
  EXPECT_EQ(text(), "前你好");
  EXPECT_FALSE(buffer().marked);
  EXPECT_EQ(selection(), (ByteRange{9, 9}));
  ASSERT_EQ(count(Kind::Changed), 1u);
  EXPECT_EQ(events().back().text, "前你好");

  // One undo step takes the whole composition back.
  window->press("ctrl-z");
  EXPECT_EQ(text(), "前");
}

TEST_F(InputFixture, CompositionReplacesTheSelectionAndCanBeCancelled) {
  open("abc", false);
  window->press("shift-left");
  // The selected "c" is replaced as soon as the composition starts, so composing an empty string
  // afterwards leaves "ab" and does not bring it back.
  window->compose("zhong");
  EXPECT_EQ(text(), "abzhong");
  window->compose("");
  EXPECT_EQ(text(), "ab");
  EXPECT_FALSE(buffer().marked);
}

TEST_F(InputFixture, SingleLineCommitTurnsLineFeedsIntoSpaces) {
  open("", false);
  // Marked text keeps its line feed, because line breaks are turned into spaces when text is
  // committed and not while it is composed.
  window->compose("a\nb");
  EXPECT_EQ(text(), "a\nb");
  window->commit("a\nb");
  EXPECT_EQ(text(), "a b");
}

TEST_F(InputFixture, CommitIntoAFullInputIsRefusedAndTheCompositionStays) {
  open(std::string(16380, 'a'), false);
  window->compose("ni");
  EXPECT_EQ(text().size(), 16382u);
  // Replacing "ni" by nine bytes would give 16382 - 2 + 9 = 16389, above the single-line budget of
  // 16384. The refusal must leave both the marked text and its range as they were, so the user can
  // still shorten the candidate.
  window->commit("你好呀");
  EXPECT_EQ(count(Kind::Rejected), 1u);
  EXPECT_EQ(text().substr(16380), "ni");
  ASSERT_TRUE(buffer().marked);
  EXPECT_EQ(*buffer().marked, (ByteRange{16380, 16382}));
}

TEST_F(InputFixture, CandidateWindowSitsAtTheCaret) {
  open("", false);
  auto box = window->get("native-input").bounds;
  auto handler = input_method(input.downgrade());
  auto at_start = handler->bounds_for_range({0, 0});
  ASSERT_TRUE(at_start);
  // Eight ASCII letters are eight bytes and also eight UTF-16 units, so offset 8 is the end of the
  // composition in either unit.
  window->compose("zhongwen");
  auto marked = handler->marked_text_range();
  ASSERT_TRUE(marked);
  EXPECT_EQ(*marked, (ui::InputHandler::Range{0, 8}));
  auto caret = handler->bounds_for_range({8, 8});
  ASSERT_TRUE(caret);
  // Inside the border (1 px) and the text inset (8, 4), one row high.
  EXPECT_FLOAT_EQ(at_start->x, box.x + 1 + 8);
  EXPECT_FLOAT_EQ(caret->y, box.y + 1 + 4);
  EXPECT_FLOAT_EQ(caret->height, 22);
  // The caret must have moved well past the first letters: 40 px over eight letters asks for more
  // than 5 px a letter.
  EXPECT_GT(caret->x, at_start->x + 40);
  // The hit test maps the caret's place back to its UTF-16 offset.
  EXPECT_EQ(handler->character_index_for_point({caret->x, caret->y + 5}), 8);
}

TEST_F(InputFixture, RangesInsideSurrogatePairsActOnTheCharacterStart) {
  // The emoji's last byte and the "b" stand in separate literals because b is a hex digit and
  // would otherwise be read as part of the \x80 escape.
  open(
      "a\xF0\x9F\x98\x80"
      "b",
      false);
  auto handler = input_method(input.downgrade());
  // In UTF-16 the text is a at 0, the emoji at 1 and 2, and b at 3. Offset 2 falls between the two
  // halves of the pair and moves back to 1.
  auto cut = handler->text_for_range({2, 4});
  EXPECT_EQ(cut.text,
            "\xF0\x9F\x98\x80"
            "b");
  EXPECT_EQ(cut.range, (ui::InputHandler::Range{1, 4}));  // the start moved to the character
  handler->replace_text_in_range(ui::InputHandler::Range{2, 2}, "x");
  EXPECT_EQ(text(),
            "ax\xF0\x9F\x98\x80"
            "b");  // [2,2) became [1,1): an insertion
  auto sel = handler->selected_text_range();
  ASSERT_TRUE(sel);
  // The caret stands after the inserted x, at UTF-16 offset 2, which is a character boundary now
  // that the emoji begins there.
  EXPECT_EQ(*sel, (ui::InputHandler::Selection{{2, 2}, false}));
}

TEST_F(InputFixture, ASelectionMadeBackwardsReportsReversed) {
  open("abcdef", false);
  auto handler = input_method(input.downgrade());
  // A single-line input opens with its caret at the end, so two steps left leave the anchor at 6
  // and the cursor at 4. The range is reported in ascending order and the flag tells which end the
  // caret is on.
  window->press("shift-left");
  window->press("shift-left");
  auto back = handler->selected_text_range();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (ui::InputHandler::Selection{{4, 6}, true}));
  EXPECT_EQ(back->caret(), 4);

  window->press("home");
  window->press("shift-right");
  auto forth = handler->selected_text_range();
  ASSERT_TRUE(forth);
  EXPECT_EQ(*forth, (ui::InputHandler::Selection{{0, 1}, false}));
  EXPECT_EQ(forth->caret(), 1);
}

// Ranges the platform names are cut to the text, and the range used is
// the one reported back.
TEST_F(InputFixture, TextForARangeReportsTheRangeItUsed) {
  const std::string zhong = "\xE4\xB8\xAD", face = "\xF0\x9F\x98\x80";
  // 中 is unit 0, a is unit 1 and the emoji is units 2 and 3, so the text ends at 4 although it is
  // eight bytes long.
  open(zhong + "a" + face, false);  // four UTF-16 units
  auto handler = input_method(input.downgrade());
  struct Case {
    const char* what;
    ui::InputHandler::Range asked, used;
    std::string text;
  };
  // An end inside the pair moves back to 2, and a start after the end gives an empty range at the
  // start, as in {2, 1} becoming {2, 2}.
  const Case cases[] = {
      {"inside the text", {0, 2}, {0, 2}, zhong + "a"},
      {"past the end", {1, 99}, {1, 4}, "a" + face},
      {"an end inside a pair", {0, 3}, {0, 2}, zhong + "a"},
      {"both ends inside a pair", {3, 3}, {2, 2}, ""},
      {"before the start", {-5, 1}, {0, 1}, zhong},
      {"start after the end", {2, 1}, {2, 2}, ""},
      {"wholly past the end", {50, 60}, {4, 4}, ""},
  };
  for (const Case& c : cases) {
    auto got = handler->text_for_range(c.asked);
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_EQ(got.range, c.used) << c.what;
  }
}

TEST_F(InputFixture, QueriesBeforeThePaintAnswerSafely) {
  // This input is never placed in a window, so no line has been painted for it. The point query
  // falls back to offset 0 and the bounds query gives no value.
  auto lone = app->new_entity<TextInput>(
      [&](TextInput::Cx& cx) { return TextInput("text", "", true, cx.app()); });
  auto handler = input_method(lone.downgrade());
  EXPECT_EQ(handler->character_index_for_point({50, 50}), 0);
  EXPECT_FALSE(handler->bounds_for_range({0, 0}));
}

TEST_F(InputFixture, ReadOnlyIgnoresTheInputMethod) {
  open("abc", false);
  with([](TextInput& t, TextInput::Cx&) { t.read_only = true; });
  window->compose("ni");
  window->commit("你");
  EXPECT_EQ(text(), "abc");
  // Not even a Rejected event is expected: a read-only input drops the text silently instead of
  // refusing it.
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace tarv::input
