/*
 * Checks what the terminal sends for keys and what it remembers of the prompt being typed. Key
 * names are looked up as codes or turned into editing sequences. The same keystrokes also update a
 * draft of the prompt, which at Enter is either used as it is or given up for the line on the
 * screen. The last tests watch program output for the Windows-style input mode and check the key
 * records written for it.
 */
#include "terminal/keys.hpp"

#include <span>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tarv/vt/virarez.h"

namespace tarv::app::terminal {
namespace {

ui::Keystroke key(const char* text) { return ui::parse_keystroke(text).value(); }

TEST(KeyTables, NamedKeysFunctionKeysAndPrintables) {
  EXPECT_EQ(key_code("up"), std::optional<std::uint32_t>(78));
  EXPECT_EQ(key_code("enter"), std::optional<std::uint32_t>(58));
  EXPECT_EQ(key_code("escape"), std::optional<std::uint32_t>(120));
  EXPECT_EQ(key_code("f1"), std::optional<std::uint32_t>(121));
  EXPECT_EQ(key_code("f12"), std::optional<std::uint32_t>(132));
  // A plus sign before the number is accepted. The codes run on from f1 at 121, so 5 gives 121 + 4
  // = 125, and numbers outside 1 to 12 give none.
  EXPECT_EQ(key_code("f+5"), std::optional<std::uint32_t>(125));
  EXPECT_EQ(key_code("f13"), std::nullopt);
  EXPECT_EQ(key_code("f0"), std::nullopt);
  // Letters have no entry among the named keys; printable_code below answers for them.
  EXPECT_EQ(key_code("a"), std::nullopt);

  EXPECT_EQ(printable_code("a"), 20u);
  EXPECT_EQ(printable_code("z"), 45u);
  EXPECT_EQ(printable_code("0"), 6u);
  EXPECT_EQ(printable_code("space"), 63u);
  EXPECT_EQ(printable_code("?"), 50u);
  // Zero means there is no code. Capitals and the shifted "!" get it, although "?" has a code of
  // its own.
  EXPECT_EQ(printable_code("A"), 0u);
  EXPECT_EQ(printable_code("!"), 0u);
}

TEST(KeyTables, EditKeys) {
  // Ctrl+Left, Ctrl+Right and Ctrl+Backspace arrive with the primary
  // modifier: by word, as a Linux terminal moves and deletes.
  EXPECT_EQ(edit_key(key("cmd-left")), std::optional<std::string>("\x1b[1;5D"));
  EXPECT_EQ(edit_key(key("cmd-right")), std::optional<std::string>("\x1b[1;5C"));
  EXPECT_EQ(edit_key(key("cmd-backspace")), std::optional<std::string>("\x17"));
  // The literal is split because b is a hex digit: written together, "\x1bb" would be read as one
  // longer escape. The same goes for the f below.
  EXPECT_EQ(edit_key(key("alt-left")), std::optional<std::string>("\x1b"
                                                                  "b"));
  EXPECT_EQ(edit_key(key("alt-right")), std::optional<std::string>("\x1b"
                                                                   "f"));
  // A second modifier or none at all leaves the key to the ordinary encoding.
  EXPECT_EQ(edit_key(key("cmd-alt-left")), std::nullopt);
  EXPECT_EQ(edit_key(key("left")), std::nullopt);
  EXPECT_EQ(edit_key(key("shift-alt-left")), std::nullopt);
}

TEST(PromptDraft, FollowsTheEditsItCan) {
  PromptDraft d;
  d.append("hello");
  d.track(key("backspace"));
  EXPECT_EQ(d.text, "hell");
  EXPECT_TRUE(d.exact);
  d.track(key("shift-enter"));
  EXPECT_EQ(d.text, "hell\n");
  // Moving the cursor makes the draft inexact, because later edits may no longer happen at its
  // end.
  d.track(key("left"));
  EXPECT_FALSE(d.exact);
  // Ctrl-U empties the line whatever it held, so the draft is known again.
  d.track(key("ctrl-u"));
  EXPECT_TRUE(d.exact);
  EXPECT_EQ(d.text, "");
  d.track(key("up"));  // history recall on an empty line
  EXPECT_FALSE(d.exact);
  d.clear();
  d.append("中文");
  d.track(key("backspace"));
  // Backspace takes off a whole character, here three bytes of UTF-8, and not a single byte.
  EXPECT_EQ(d.text, "中");
  d.track(key("cmd-backspace"));
  EXPECT_EQ(d.text, "");
  // Ctrl+Backspace rubs out one word and the space after it, as ^W does.
  d.append("fix the  bug ");
  d.track(key("cmd-backspace"));
  EXPECT_EQ(d.text, "fix the  ");
  EXPECT_TRUE(d.exact);
  // The two trailing spaces go first and then "the", which leaves the space after "fix".
  d.track(key("cmd-backspace"));
  EXPECT_EQ(d.text, "fix ");
}

TEST(PromptCapture, SubmittedPrompts) {
  struct Case {
    bool exact;
    std::string draft, line;
    bool password;
    Submitted want;
  };
  // An exact draft that is not blank wins and is marked true, unless it starts with a slash. A
  // blank or inexact draft gives way to the screen line, marked false. The password flag comes
  // before both and yields an empty text.
  const Case cases[] = {
      {true, "hi", "", false, {"hi", true}},
      {true, "/clear", "", false, {"/clear", false}},
      {true, "  > hi", "", false, {"  > hi", true}},
      {true, "   ", "$ ls", false, {"$ ls", false}},
      {false, "hi", "$ hi there", false, {"$ hi there", false}},
      // Typed at an echo-off prompt: never captured, whatever was tracked.
      {true, "hunter2", "", true, {"", false}},
      {false, "", "Password: ", true, {"", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draft);
    EXPECT_EQ(submitted(c.exact, c.draft, c.line, c.password), c.want);
  }
}

TEST(PromptDraft, ALoneDigitInAnEmptyPromptAnswersAChoice) {
  struct Case {
    const char* draft;
    const char* committed;
    bool choice;
  };
  // Only a single digit from 1 to 9 counts, and only while the draft is still empty.
  const Case cases[] = {
      {"", "2", true},   {"", "1", true},   {"", "9", true},  {"", "0", false},
      {"x", "2", false}, {"", "12", false}, {"", "a", false}, {"", "", false},
  };
  for (const auto& c : cases) {
    PromptDraft d;
    // The draft holds what was typed before; the committed text is passed separately and is not
    // yet part of it.
    d.append(c.draft);
    EXPECT_EQ(d.answers_choice(c.committed), c.choice) << c.draft << " + " << c.committed;
  }
}

TEST(PromptDraft, ASecretIsForgotten) {
  PromptDraft d;
  d.append("hunter2");
  d.forget_secret();
  EXPECT_EQ(d.text, "");
  // An inexact draft reads the screen line at Enter, which the password
  // guard of the capture then refuses while echo is off.
  EXPECT_FALSE(d.exact);
}

// The Windows-style input mode follows the program's exact set and reset
// sequences, across chunk boundaries.
TEST(Win32Mode, FollowsTheExactSequencesAcrossChunks) {
  auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  struct Case {
    const char* name;
    std::vector<std::string_view> chunks;
    bool enabled;
  };
  // The last complete sequence decides the mode. Each is 8 bytes long, so up to 7 bytes of one may
  // sit at the end of a chunk and must be remembered until the next. A list such as 9001;1004 is
  // not an exact match and changes nothing.
  const std::vector<Case> cases = {
      {"set", {"abc\x1b[?9001hdef"}, true},
      {"set then reset", {"\x1b[?9001h..\x1b[?9001l"}, false},
      {"reset then set", {"\x1b[?9001l..\x1b[?9001h"}, true},
      {"split", {"text\x1b[?90", "01h more"}, true},
      {"split at every byte", {"\x1b", "[", "?", "9", "0", "0", "1", "h"}, true},
      {"split after a long chunk", {"0123456789\x1b[?900", "1h"}, true},
      {"set, later split reset", {"\x1b[?9001h", "xx\x1b[?9", "001l"}, false},
      {"combined list ignored", {"\x1b[?9001;1004h"}, false},
      {"other mode", {"\x1b[?1004h\x1b[?2004h"}, false},
      {"no sequence keeps the mode", {"\x1b[?9001h", "plain output", "more"}, true},
      {"set among colours", {"\x1b[31m\x1b[?9001h\x1b[1m bold \x1b[0m"}, true},
      {"reset after a set, colours around", {"\x1b[?9001h\x1b[32m\x1b[?9001l\x1b[0m"}, false},
      {"a lone ESC at the end", {"\x1b[?9001h text \x1b"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new watcher for each case, so that no mode or half-read sequence carries over; it starts
    // out disabled.
    win32::Watcher w;
    for (std::string_view chunk : c.chunks) w.watch(bytes(chunk));
    EXPECT_EQ(w.enabled(), c.enabled);
  }
}

TEST(Win32Mode, EnterAndEscapeRecords) {
  struct Case {
    std::string got, want;
  };
  // Each string holds two records, key down and then key up, told apart by the 1 or 0 in the
  // fourth field. The fifth field adds up the modifiers: 16 for the first argument, 8 for the
  // second and 2 for the third, so all three give 26. With the second one set, Enter also reports
  // character 10 instead of 13.
  const std::vector<Case> cases = {
      {win32::enter(false, false, false), "\x1b[13;28;13;1;0;1_\x1b[13;28;13;0;0;1_"},
      {win32::enter(true, false, false), "\x1b[13;28;13;1;16;1_\x1b[13;28;13;0;16;1_"},
      {win32::enter(false, true, false), "\x1b[13;28;10;1;8;1_\x1b[13;28;10;0;8;1_"},
      {win32::enter(false, false, true), "\x1b[13;28;13;1;2;1_\x1b[13;28;13;0;2;1_"},
      {win32::escape(false, false, false), "\x1b[27;1;27;1;0;1_\x1b[27;1;27;0;0;1_"},
      {win32::escape(true, true, true), "\x1b[27;1;27;1;26;1_\x1b[27;1;27;0;26;1_"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tarv::app::terminal
