// The shortcut rules: labels, canonical text, reserved keys, conflicts,
// assigning and resetting, recording a press and the overrides file.

#include "keymap/overrides.hpp"

#include <gtest/gtest.h>

#include "keymap/shortcuts.hpp"

namespace tarv::keymap {
namespace {

// Both counts move together: a new row with a new action raises 35 and 52 by one each, while a new
// extra in action_names raises only the second.
TEST(Shortcuts, TheTableHasItsRowsAndEveryActionIsNamedOnce) {
  EXPECT_EQ(shortcuts().size(), 35u);
  auto names = action_names();
  EXPECT_EQ(names.size(), 52u);
  // std::unique only drops equal neighbours, so the names are sorted first; it returns the end
  // iterator exactly when no name occurs twice.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(find_shortcut("font-larger")->defaults.size(), 2u);
  EXPECT_EQ(find_shortcut("nope"), nullptr);
}

// Pins three separate readings of one keystroke. For a letter, cmd alone shows as Ctrl+Shift and
// cmd-shift as Ctrl+Alt+Shift, while digits and arrows take plain Ctrl for cmd; next to an
// explicit ctrl, cmd shows as Super. The canonical text moves cmd behind the other modifiers, so
// cmd-alt-left becomes alt-cmd-left.
TEST(Shortcuts, LabelsNormalFormsAndReservedKeys) {
  struct Case {
    const char* text;
    const char* label;
    const char* canonical;
    bool reserved;
  };
  // Reserved covers more than the fixed keys: a letter with no modifier, or with only shift, alt
  // or ctrl, is refused too, while f5 and shift-f10 pass without a modifier. An unknown key name
  // comes back unchanged as label and canonical text, and counts as reserved.
  const Case cases[] = {
      {"cmd-alt-left", "Ctrl+Alt+Left", "alt-cmd-left", false},
      {"cmd-shift-f", "Ctrl+Alt+Shift+F", "shift-cmd-f", false},
      {"ctrl-cmd-f", "Ctrl+Super+F", "ctrl-cmd-f", false},
      {"shift-f10", "Shift+F10", "shift-f10", false},
      {"f5", "F5", "f5", false},
      {"ctrl-alt-x", "Ctrl+Alt+X", "ctrl-alt-x", false},
      {"cmd-shift-1", "Ctrl+Shift+1", "shift-cmd-1", false},
      {"cmd-0", "Ctrl+0", "cmd-0", false},
      {"cmd-1", "Ctrl+1", "cmd-1", true},
      {"cmd-5", "Ctrl+5", "cmd-5", true},
      {"cmd-c", "Ctrl+Shift+C", "cmd-c", true},
      {"cmd-backspace", "Ctrl+Backspace", "cmd-backspace", true},
      {"alt-left", "Alt+Left", "alt-left", true},
      {"a", "A", "a", true},
      {"shift-a", "Shift+A", "shift-a", true},
      {"alt-x", "Alt+X", "alt-x", true},
      {"ctrl-x", "Ctrl+X", "ctrl-x", true},
      {"cmd-nonsense-key", "cmd-nonsense-key", "cmd-nonsense-key", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(label(c.text), c.label);
    EXPECT_EQ(normalize(c.text), c.canonical);
    EXPECT_EQ(reserved(c.text), c.reserved);
  }
}

// An id absent from the map means the default keys, while an id with an empty list means no key at
// all. Without a key, or with an unknown id, the hint is empty and the title stays bare, with no
// empty brackets.
TEST(Shortcuts, HintsAndTitlesFollowTheOverrides) {
  Overrides none;
  EXPECT_EQ(hint(none, "new-session"), "Ctrl+Shift+T");
  EXPECT_EQ(titled("新建会话", none, "new-session"), "新建会话（Ctrl+Shift+T）");
  Overrides moved{{"new-session", {"cmd-r"}}, {"toggle-wall", {}}};
  EXPECT_EQ(hint(moved, "new-session"), "Ctrl+Shift+R");
  EXPECT_EQ(titled("新建会话", moved, "new-session"), "新建会话（Ctrl+Shift+R）");
  EXPECT_TRUE(keys(moved, "toggle-wall").empty());
  EXPECT_EQ(hint(moved, "toggle-wall"), "");
  EXPECT_EQ(titled("多项目分屏", moved, "toggle-wall"), "多项目分屏");
  EXPECT_TRUE(keys(none, "nope").empty());
  EXPECT_EQ(titled("标题", none, "nope"), "标题");
}

// The refusals also fix the order of the checks: an unknown id with a taken key reports the
// conflict, and only with a free key does it report the unknown id.
TEST(Shortcuts, ConflictsAndAssignments) {
  struct Case {
    Overrides map;
    const char* id;
    const char* key;
    std::optional<Overrides> result;  // nothing: refused with `message`
    const char* message;
  };
  // Assigning a row its own default removes the entry instead of storing it, and the comparison
  // uses canonical text, so shift-cmd-f equals cmd-shift-f. For font-larger, cmd-= leaves the map
  // empty and both defaults in force, whereas cmd-+ is stored as the row's single key. In the last
  // case cmd-t is free because new-session has moved to cmd-r.
  const Case cases[] = {
      {{}, "quick-access", "cmd-t", std::nullopt, "Ctrl+Shift+T 已经用于“新建会话”"},
      {{},
       "quick-access",
       "cmd-c",
       std::nullopt,
       "Ctrl+Shift+C 是终端或系统保留的按键，或缺少 Ctrl 修饰键"},
      {{},
       "quick-access",
       "alt-x",
       std::nullopt,
       "Alt+X 是终端或系统保留的按键，或缺少 Ctrl 修饰键"},
      {{}, "quick-access", "bogus-", std::nullopt, "无法识别这个按键"},
      {{}, "quick-access", "cmd-0", std::nullopt, "Ctrl+0 已经用于“恢复默认字号”"},
      // Same Linux chord as a default: Ctrl+Alt+Q is "cmd-alt-q" (quit-all).
      {{},
       "quick-access",
       "ctrl-alt-q",
       std::nullopt,
       "Ctrl+Alt+Q 已经用于“完全退出（含后台服务）”"},
      {{}, "nope", "cmd-t", std::nullopt, "Ctrl+Shift+T 已经用于“新建会话”"},
      {{}, "nope", "cmd-shift-y", std::nullopt, "没有这个快捷键"},
      {{}, "search-text", "shift-cmd-f", Overrides{}, ""},
      {{{"search-text", {"cmd-j"}}}, "search-text", "cmd-shift-f", Overrides{}, ""},
      {{}, "font-larger", "cmd-=", Overrides{}, ""},
      {{}, "font-larger", "cmd-+", Overrides{{"font-larger", {"cmd-+"}}}, ""},
      {{}, "new-session", "cmd-alt-r", Overrides{{"new-session", {"alt-cmd-r"}}}, ""},
      {{{"new-session", {"cmd-r"}}},
       "quick-access",
       "cmd-t",
       Overrides{{"new-session", {"cmd-r"}}, {"quick-access", {"cmd-t"}}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.key);
    auto got = assign(c.map, c.id, c.key);
    if (c.result) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.result);
      // Asked against the map before the assignment: a row never conflicts with a key it already
      // holds, as font-larger shows with cmd-=.
      EXPECT_FALSE(conflict(c.map, c.id, c.key));
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.message);
    }
  }
}

// After new-session moves to cmd-r, quick-access may take cmd-t. Resetting new-session would then
// leave two rows on cmd-t, so it is refused with the name of the holder. From the first map, where
// cmd-t is still free, the reset erases the entry and leaves the map empty.
TEST(Shortcuts, ResetIsRefusedWhenTheDefaultWasTakenMeanwhile) {
  Overrides map{{"new-session", {"cmd-r"}}};
  auto taken = assign(map, "quick-access", "cmd-t");
  ASSERT_TRUE(taken);
  auto refused = reset(*taken, "new-session");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "没有恢复：默认按键Ctrl+Shift+T 已经用于“快速打开”，请先改掉那一项");
  auto back = reset(map, "new-session");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

// A press of a modifier alone, or one without a key name, records nothing. Otherwise the result is
// already canonical, with the platform modifier written as cmd.
TEST(Shortcuts, RecordedPresses) {
  EXPECT_FALSE(recorded(ui::Keystroke{{.shift = true}, "shift", {}}));
  EXPECT_FALSE(recorded(ui::Keystroke{{}, "", {}}));
  EXPECT_EQ(recorded(ui::Keystroke{{.shift = true, .platform = true}, "f", {}}), "shift-cmd-f");
  EXPECT_EQ(recorded(ui::Keystroke{{}, "f10", {}}), "f10");
}

// The file's spelling differs from the one in memory, so both directions are pinned: cmd-r is
// written as ctrl-shift-r and must read back as cmd-r. An empty list has to survive as well, or a
// shortcut switched off would return to its default at the next start.
TEST(Shortcuts, TheOverridesFileReadsBackAndBadFilesReadAsNone) {
  Overrides map{{"new-session", {"cmd-r"}}, {"toggle-wall", {}}};
  auto text = write_overrides(map);
  // Written as a Linux keyboard names the keys: Ctrl for the primary modifier.
  EXPECT_EQ(text, "{\n  \"new-session\": [\n    \"ctrl-shift-r\"\n  ],\n  \"toggle-wall\": []\n}");
  EXPECT_EQ(read_overrides(text), map);
  // One entry for each way of writing cmd: shift-cmd-j becomes ctrl-alt-shift-j, cmd-. becomes
  // ctrl-. and alt-cmd-j becomes ctrl-alt-j, while ctrl-cmd-f keeps both names because ctrl is
  // already in use. The output is ordered by id, not as listed here.
  Overrides others{{"search-text", {"shift-cmd-j"}},
                   {"font-reset", {"cmd-."}},
                   {"fullscreen", {"ctrl-cmd-f"}},
                   {"back", {"alt-cmd-j"}}};
  EXPECT_EQ(write_overrides(others),
            "{\n  \"back\": [\n    \"ctrl-alt-j\"\n  ],\n  \"font-reset\": [\n    \"ctrl-.\"\n"
            "  ],\n  \"fullscreen\": [\n    \"ctrl-cmd-f\"\n  ],\n  \"search-text\": [\n"
            "    \"ctrl-alt-shift-j\"\n  ]\n}");
  auto again = read_overrides(write_overrides(others));
  EXPECT_EQ(again.at("search-text"), std::vector<std::string>{"shift-cmd-j"});
  EXPECT_EQ(again.at("font-reset"), std::vector<std::string>{"cmd-."});
  EXPECT_EQ(again.at("fullscreen"), std::vector<std::string>{"ctrl-cmd-f"});

  struct Case {
    const char* file;
    Overrides expected;
  };
  // Text that is not one whole JSON object reads as no overrides, even when only trailing text is
  // wrong. Inside a valid object the loss is per member: the unknown id is dropped and back stays.
  // The last two cases differ only in member order and read the same, so a key given up later in
  // the file is free as well.
  const Case cases[] = {
      {"", {}},
      {"[]", {}},
      {"{\"new-session\": [\"cmd-r\"]} x", {}},
      {"{\"new-session\": \"cmd-r\"}", {}},
      {"{\"new-session\": [1]}", {}},
      {"{\"new-session\": [\"cmd-c\"]}", {}},
      {"{\"nope\": [\"cmd-r\"], \"back\": [\"cmd-j\"]}", {{"back", {"cmd-j"}}}},
      // Files written before keys were named "ctrl" still read.
      {"{\"back\": [\"cmd-j\"], \"forward\": [\"ctrl-shift-u\"]}",
       {{"back", {"cmd-j"}}, {"forward", {"cmd-u"}}}},
      // Kept as written, not brought into canonical form.
      {"{\"back\": [\"cmd-alt-j\"]}", {{"back", {"cmd-alt-j"}}}},
      // One key given to two rows by hand: the first member keeps it.
      {"{\"quick-access\": [\"cmd-y\"], \"back\": [\"cmd-y\"]}", {{"quick-access", {"cmd-y"}}}},
      // A member that takes another row's default key is dropped; the row
      // that gave the key up earlier in the file lets it through.
      {"{\"back\": [\"cmd-t\"]}", {}},
      {"{\"new-session\": [\"cmd-r\"], \"back\": [\"cmd-t\"]}",
       {{"new-session", {"cmd-r"}}, {"back", {"cmd-t"}}}},
      {"{\"back\": [\"cmd-t\"], \"new-session\": [\"cmd-r\"]}",
       {{"new-session", {"cmd-r"}}, {"back", {"cmd-t"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(read_overrides(c.file), c.expected);
  }
}

}  // namespace
}  // namespace tarv::keymap
