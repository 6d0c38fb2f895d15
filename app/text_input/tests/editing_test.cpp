/*
 * Drives a TextInput through keys, typed text, menu actions, clipboard and mouse, then compares
 * the buffer's text, its selection and the emitted events. A table test runs many short scripts,
 * and the other tests look at single behaviours, some setting flags or the selection through
 * with(). Each open() makes a new input and recorder, so event counts restart at zero, while the
 * clipboard is reached through the app, which stays the same within a test. Selections are byte
 * ranges, so a CJK character takes 3.
 */
#include <gtest/gtest.h>

#include <functional>

#include "input_fixture.hpp"

namespace tarv::input {
namespace {

using testing::InputFixture;
using Kind = InputEvent::Kind;

// One edit script: the initial text, the mode, steps through the window's
// real key and input-method path, and what the buffer holds after.
struct EditCase {
  const char* name;
  std::string initial;
  // Also settles where the caret starts, as the cases show: at the end in a single-line input, at
  // 0 in a multi-line one. Backspace on "hello" can thus delete at once, while multi-line scripts
  // first move right or down.
  bool multiline;
  // Each step: a keystroke ("ctrl-z"), or text to type after "type:".
  std::vector<std::string> steps;
  std::string text;
  // Ordered by offset, whichever end the caret is on: shift-home from 5 gives {3, 5}.
  ByteRange selection;
};

class EditTable : public InputFixture {
 protected:
  void run(const EditCase& c) {
    for (const auto& s : c.steps) {
      // Searching backwards from position 0 can match only at the front, so this is a prefix test;
      // 5 is the length of "type:".
      if (s.rfind("type:", 0) == 0)
        window->type(s.substr(5));
      else
        window->press(s);
    }
  }
};

// Three emoji of 4 bytes and two joiners of 3 make 18 bytes, which one backspace must remove
// together.
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // with a skin tone
// Two flags of 8 bytes, so removing one leaves substr(0, 8) or substr(8).
const std::string kFlags = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
const std::string kAcute = "e\xCC\x81";  // e and a combining acute

// In the vertical case four moves right reach column 4, the one-character line holds the caret at
// 8, and the next down returns to column 4 of the line starting at 9, which is 13. Undo works in
// groups: "abc def" goes back to "abc " and then to nothing, and two backspaces are undone
// together. Undoing a replacement also restores the selection it replaced, {0, 3}.
TEST_F(EditTable, EditsNeverSplitACharacterOrCluster) {
  const std::vector<EditCase> cases = {
      {"typing", "", false, {"type:hello"}, "hello", {5, 5}},
      {"typing chinese", "", false, {"type:中文输入"}, "中文输入", {12, 12}},
      {"backspace ascii", "hello", false, {"backspace"}, "hell", {4, 4}},
      {"backspace cjk", "中文", false, {"backspace"}, "中", {3, 3}},
      {"backspace combining", "a" + kAcute, false, {"backspace"}, "a", {1, 1}},
      {"backspace skin tone", "a" + kThumb + "b", false, {"left", "backspace"}, "ab", {1, 1}},
      {"backspace zwj family", kFamily, false, {"backspace"}, "", {0, 0}},
      {"backspace flag", kFlags, false, {"backspace"}, kFlags.substr(0, 8), {8, 8}},
      {"delete forward flag", kFlags, false, {"home", "delete"}, kFlags.substr(8), {0, 0}},
      {"right over cjk", "中文", true, {"right", "shift-right"}, "中文", {3, 6}},
      {"replace selection", "中文", true, {"right", "shift-right", "type:字"}, "中字", {6, 6}},
      {"select all ctrl", "abc", false, {"ctrl-a", "type:x"}, "x", {1, 1}},
      {"select all cmd", "abc", false, {"cmd-a", "backspace"}, "", {0, 0}},
      {"word left", "hello world", false, {"alt-left"}, "hello world", {6, 6}},
      {"word select", "hello world", false, {"alt-shift-left"}, "hello world", {6, 11}},
      {"word left ctrl", "hello world", false, {"ctrl-left"}, "hello world", {6, 6}},
      {"word right ctrl", "hello world", false, {"home", "ctrl-right"}, "hello world", {5, 5}},
      {"word select ctrl", "hello world", false, {"ctrl-shift-left"}, "hello world", {6, 11}},
      {"word left ctrl from a line start", "ab\ncd", true, {"down", "ctrl-left"}, "ab\ncd", {0, 0}},
      {"line start", "ab\ncd", true, {"down", "right", "home"}, "ab\ncd", {3, 3}},
      {"line end", "ab\ncd", true, {"right", "end"}, "ab\ncd", {2, 2}},
      {"text start", "ab\ncd", true, {"down", "ctrl-up"}, "ab\ncd", {0, 0}},
      {"home end", "ab\ncd", true, {"down", "end", "shift-home"}, "ab\ncd", {3, 5}},
      {"vertical keeps column",
       "abcdef\nx\nabcdef",
       true,
       {"right", "right", "right", "right", "down", "down"},
       "abcdef\nx\nabcdef",
       {13, 13}},
      {"up on first line stays", "abc", true, {"right", "up"}, "abc", {1, 1}},
      {"enter multi-line", "ab", true, {"right", "enter"}, "a\nb", {2, 2}},
      {"enter single-line", "ab", false, {"enter"}, "ab", {2, 2}},
      {"tab multi-line", "", true, {"tab"}, "    ", {4, 4}},
      {"undo typing", "", false, {"type:abc def", "ctrl-z"}, "abc ", {4, 4}},
      {"undo twice", "", false, {"type:abc def", "ctrl-z", "ctrl-z"}, "", {0, 0}},
      {"redo", "", false, {"type:abc def", "ctrl-z", "ctrl-z", "ctrl-shift-z"}, "abc ", {4, 4}},
      {"redo with y", "", false, {"type:ab", "ctrl-z", "ctrl-y"}, "ab", {2, 2}},
      {"undo deletes", "hello", false, {"backspace", "backspace", "ctrl-z"}, "hello", {5, 5}},
      {"undo replace keeps selection", "abc", false, {"ctrl-a", "type:x", "ctrl-z"}, "abc", {0, 3}},
      {"cut and paste",
       "hello world",
       false,
       {"alt-shift-left", "ctrl-x", "home", "ctrl-v"},
       "worldhello ",
       {5, 5}},
      {"copy and paste", "ab", false, {"ctrl-a", "ctrl-c", "end", "ctrl-v"}, "abab", {4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.initial, c.multiline);
    run(c);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(selection(), c.selection) << selection().start << ".." << selection().end;
  }
}

// The edit menu's entries act on the focused field as their keys do.
TEST_F(InputFixture, TheEditMenuActsOnTheFocusedInput) {
  struct Case {
    const char* name;
    bool read_only;
    std::vector<std::string> actions;
    std::string text;
    std::string clipboard;
  };
  const Case cases[] = {
      {"select all and copy", false, {"tarv::SelectAll", "tarv::Copy"}, "hello", "hello"},
      {"paste at the caret",
       false,
       {"tarv::SelectAll", "tarv::Copy", "tarv::Paste"},
       "hello",
       "hello"},
      {"copy of nothing", false, {"tarv::Copy"}, "hello", "before"},
      {"paste into read-only", true, {"tarv::Paste"}, "hello", "before"},
      {"copy from read-only", true, {"tarv::SelectAll", "tarv::Copy"}, "hello", "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open("hello", false);
    with([&](TextInput& t, TextInput::Cx&) { t.read_only = c.read_only; });
    // Written again for each row, so finding "before" at the end shows that the row copied
    // nothing, whatever the previous row left there.
    app->write_to_clipboard("before");
    for (const auto& a : c.actions) {
      window->window().dispatch_action(a);
      window->find("native-input");
    }
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(app->read_from_clipboard().value_or(""), c.clipboard);
  }
  // Paste replaces the selection the menu's select all made.
  open("hello", false);
  app->write_to_clipboard("x");
  window->window().dispatch_action("tarv::SelectAll");
  window->window().dispatch_action("tarv::Paste");
  window->find("native-input");
  EXPECT_EQ(text(), "x");
  // Selecting all emits no Changed, so the one counted comes from the paste.
  EXPECT_EQ(count(Kind::Changed), 1u);
}

TEST_F(InputFixture, EnterSubmitsAndEscapeCancels) {
  open("ab", false);
  window->press("enter");
  window->press("shift-enter");
  window->press("escape");
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(count(Kind::Submit), 2u);
  EXPECT_EQ(count(Kind::Cancel), 1u);
  EXPECT_EQ(count(Kind::Changed), 0u);

  open("ab", true);
  window->press("ctrl-s");
  window->press("ctrl-enter");
  // The second open() replaced the recorder, so these two are ctrl-s and ctrl-enter alone.
  EXPECT_EQ(count(Kind::Submit), 2u);
}

TEST_F(InputFixture, TabIsLeftToTheOwnerWhenAsked) {
  open("", true);
  // Without this flag tab inserts four spaces in a multi-line input, as the table test expects.
  with([](TextInput& t, TextInput::Cx&) { t.pass_tab = true; });
  window->press("tab");
  EXPECT_EQ(text(), "");
  open("ab", false);
  window->press("tab");
  window->press("ctrl-s");
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(count(Kind::Submit), 0u);
}

TEST_F(InputFixture, BackspaceAtStartStillReportsTheText) {
  open("ab", true);
  window->press("backspace");
  // Nothing lies before offset 0 to delete, yet an event carries the unchanged text. A listener
  // must not take Changed as proof of a difference.
  ASSERT_EQ(count(Kind::Changed), 1u);
  EXPECT_EQ(events().back().text, "ab");
}

TEST_F(InputFixture, PasteFollowsTheBudgetAndLineRules) {
  open(std::string(16000, 'a'), false);
  app->write_to_clipboard("x\r\ny");
  window->press("ctrl-v");
  // A single-line input turns CR and LF into one space each, so four bytes stay four.
  EXPECT_EQ(text().substr(16000), "x  y");

  open(std::string(16000, 'a'), false);
  // 16000 + 384 is exactly 16384, which is still accepted. The one byte pasted next is refused,
  // and text and caret stay as they were.
  app->write_to_clipboard(std::string(384, 'b'));
  window->press("ctrl-v");
  EXPECT_EQ(text().size(), 16384u);
  app->write_to_clipboard("c");
  window->press("ctrl-v");
  EXPECT_EQ(text().size(), 16384u);
  ASSERT_EQ(count(Kind::Rejected), 1u);
  EXPECT_EQ(events().back().text, kBudgetRefusal);
  EXPECT_EQ(selection(), (ByteRange{16384, 16384}));

  // Replacing a selection with as many bytes keeps the length and is accepted.
  with([](TextInput& t, TextInput::Cx&) { t.buffer->anchor = 100, t.buffer->cursor = 110; });
  app->write_to_clipboard("0123456789");
  window->press("ctrl-v");
  EXPECT_EQ(text().substr(100, 10), "0123456789");
  // Still only the earlier refusal: what counts is the resulting length, 16384 - 10 + 10, not the
  // bytes added.
  EXPECT_EQ(count(Kind::Rejected), 1u);
}

TEST_F(InputFixture, ReadOnlyMovesButNeverEdits) {
  open("abc", true);
  with([](TextInput& t, TextInput::Cx&) { t.read_only = true; });
  window->type("x");
  window->press("backspace");
  window->press("right");
  window->press("ctrl-v");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(selection(), (ByteRange{1, 1}));
  // Backspace at offset 0 reports Changed in an editable input, but not in a read-only one.
  EXPECT_EQ(count(Kind::Changed), 0u);
}

TEST_F(InputFixture, SelectionReportsLines) {
  open("one\ntwo\nthree", true);
  with([](TextInput& t, TextInput::Cx&) {
    t.buffer->anchor = 4;
    t.buffer->cursor = 8;  // "two\n"
  });
  auto s = input.read().selection();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "two\n");
  EXPECT_EQ(s->first_line, 2u);
  EXPECT_EQ(s->last_line, 2u);
  with([](TextInput& t, TextInput::Cx&) { t.buffer->anchor = t.buffer->cursor = 3; });
  EXPECT_FALSE(input.read().selection());
}

TEST_F(InputFixture, GoToLineSelectsTheLine) {
  open("one\ntwo\nthree", true);
  const std::vector<std::pair<std::uint32_t, ByteRange>> cases = {
      {0, {0, 3}}, {1, {0, 3}}, {2, {4, 7}}, {3, {8, 13}}, {99, {8, 13}}};
  for (auto [n, range] : cases) {
    with([n](TextInput& t, TextInput::Cx& cx) { t.go_to_line(n, cx); });
    EXPECT_EQ(selection(), range) << n;
  }
}

TEST_F(InputFixture, SetTextWithTheSameTextKeepsTheSelection) {
  open("abc", false);
  window->press("shift-left");
  with([](TextInput& t, TextInput::Cx& cx) { t.set_text("abc", cx); });
  // Shift-left selected the last character. Setting an equal text must neither move that selection
  // nor emit an event.
  EXPECT_EQ(selection(), (ByteRange{2, 3}));
  EXPECT_TRUE(events().empty());
}

TEST_F(InputFixture, ClickAndDragSelect) {
  open("hello world", false);
  auto box = window->get("native-input").bounds;
  window->click({box.x + 9, box.y + 16});
  EXPECT_EQ(selection(), (ByteRange{0, 0}));
  // The drag ends to the right of the last character, which selects up to the length, 11.
  window->drag({box.x + 9, box.y + 16}, {box.right() - 4, box.y + 16});
  EXPECT_EQ(selection(), (ByteRange{0, 11}));
}

TEST_F(InputFixture, ShiftClickExtendsAndClicksBelowHitTheLastLine) {
  open("first\nsecond\nthird", true, {300, 200});
  auto box = window->get("native-input").bounds;
  window->click({box.x + 9, box.y + 6});
  EXPECT_EQ(selection(), (ByteRange{0, 0}));
  ui::Modifiers shift;
  shift.shift = true;
  // Below the last line, far right: the end of the last line.
  window->click({box.right() - 5, box.bottom() - 5}, ui::MouseButton::Left, shift);
  EXPECT_EQ(selection(), (ByteRange{0, 18}));
  // Shift moves only the cursor, here to 5 + 1 + 6 + 1 + 5 = 18; the anchor stays where the plain
  // click put it.
  EXPECT_EQ(buffer().anchor, 0u);
}

}  // namespace
}  // namespace tarv::input
