#include "terminal/keys.hpp"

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
  EXPECT_EQ(key_code("f+5"), std::optional<std::uint32_t>(125));
  EXPECT_EQ(key_code("f13"), std::nullopt);
  EXPECT_EQ(key_code("f0"), std::nullopt);
  EXPECT_EQ(key_code("a"), std::nullopt);

  EXPECT_EQ(printable_code("a"), 20u);
  EXPECT_EQ(printable_code("z"), 45u);
  EXPECT_EQ(printable_code("0"), 6u);
  EXPECT_EQ(printable_code("space"), 63u);
  EXPECT_EQ(printable_code("?"), 50u);
  EXPECT_EQ(printable_code("A"), 0u);
  EXPECT_EQ(printable_code("!"), 0u);
}

TEST(KeyTables, EditKeys) {
  EXPECT_EQ(edit_key(key("cmd-left")), std::optional<std::string>("\x01"));
  EXPECT_EQ(edit_key(key("cmd-right")), std::optional<std::string>("\x05"));
  EXPECT_EQ(edit_key(key("cmd-backspace")), std::optional<std::string>("\x15"));
  EXPECT_EQ(edit_key(key("alt-left")), std::optional<std::string>("\x1b"
                                                                  "b"));
  EXPECT_EQ(edit_key(key("alt-right")), std::optional<std::string>("\x1b"
                                                                   "f"));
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
  d.track(key("left"));
  EXPECT_FALSE(d.exact);
  d.track(key("ctrl-u"));
  EXPECT_TRUE(d.exact);
  EXPECT_EQ(d.text, "");
  d.track(key("up"));  // history recall on an empty line
  EXPECT_FALSE(d.exact);
  d.clear();
  d.append("中文");
  d.track(key("backspace"));
  EXPECT_EQ(d.text, "中");
  d.track(key("cmd-backspace"));
  EXPECT_EQ(d.text, "");
}

TEST(PromptCapture, SubmittedPrompts) {
  struct Case {
    bool exact;
    std::string draft, line;
    bool password;
    Submitted want;
  };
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

TEST(PromptDraft, ASecretIsForgotten) {
  PromptDraft d;
  d.append("hunter2");
  d.forget_secret();
  EXPECT_EQ(d.text, "");
  // An inexact draft reads the screen line at Enter, which the password
  // guard of the capture then refuses while echo is off.
  EXPECT_FALSE(d.exact);
}

}  // namespace
}  // namespace tarv::app::terminal
