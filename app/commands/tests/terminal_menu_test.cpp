/*
 * Checks the terminal's context menus by building them from plain callbacks and comparing the
 * visible labels, then invoking the commands and comparing what they recorded. The same flattening
 * of a menu into labels serves the general menu, the menu with a link on top and the menu for
 * selected text. A last table pins how protocol tones map to status dots. No window is needed: a
 * menu is a list of items whose commands can be called directly.
 */
#include "commands/terminal_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv::app::commands {
namespace {

// Flattens a menu to one string per item, with "-" for a separator, so order and grouping can be
// compared in a single expectation.
std::vector<std::string> labels(const std::vector<ui::ContextMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items)
    out.push_back(i.kind == ui::ContextMenuItem::Kind::Separator ? "-" : i.label);
  return out;
}

TEST(TerminalMenu, EntriesInOrderAndEachRunsItsAction) {
  std::vector<std::string> ran;
  TerminalMenuActions a;
  a.paste = [&] { ran.emplace_back("paste"); };
  a.insert_images = [&] { ran.emplace_back("images"); };
  a.find = [&] { ran.emplace_back("find"); };
  a.toggle_wide = [&] { ran.emplace_back("wide"); };
  a.find_key = "Ctrl+Shift+F";
  // With no link set, the menu starts directly at paste and has no leading separator.
  auto menu = terminal_menu(a);
  EXPECT_EQ(labels(menu),
            (std::vector<std::string>{"粘贴", "插入图片…", "在终端中查找…", "-", "宽屏看终端"}));
  EXPECT_EQ(menu[2].hint, "Ctrl+Shift+F");
  // Separators carry no command, and calling an empty std::function would throw, hence the test
  // before the call.
  for (auto& i : menu)
    if (i.command) i.command();
  EXPECT_EQ(ran, (std::vector<std::string>{"paste", "images", "find", "wide"}));
  // The menu is built anew after the flag changes, since the label is chosen while building; the
  // last entry then offers to leave the wide view.
  a.wide = true;
  EXPECT_EQ(terminal_menu(a).back().label, "退出终端宽屏");
}

// Four kinds of link each put their own entries and a separator ahead of the same five common
// ones. Whether a path can be opened depends on its being in the project; a folder only changes
// the label of the open entry.
TEST(TerminalMenu, TheLinkUnderThePointerComesFirst) {
  struct Case {
    const char* name;
    TerminalMenuLink link;
    std::vector<std::string> labels;
    std::vector<std::string> ran;
  };
  const auto common =
      std::vector<std::string>{"粘贴", "插入图片…", "在终端中查找…", "-", "宽屏看终端"};
  // Takes head by value so each case gets its own list with the common entries appended.
  const auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), common.begin(), common.end());
    return head;
  };
  const Case cases[] = {
      {"a URL",
       {true, false, false, {}, {}, {}},
       with({"打开链接", "复制链接", "-"}),
       {"open", "copy"}},
      {"a file of the project",
       {false, true, false, {}, {}, {}},
       with({"在右侧打开文件", "在文件管理器中显示", "复制路径", "-"}),
       {"open", "reveal", "copy"}},
      {"a folder of the project",
       {false, true, true, {}, {}, {}},
       with({"在右侧文件树定位", "在文件管理器中显示", "复制路径", "-"}),
       {"open", "reveal", "copy"}},
      {"a file outside the project",
       {false, false, false, {}, {}, {}},
       with({"在文件管理器中显示", "复制路径", "-"}),
       {"reveal", "copy"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ran;
    TerminalMenuActions a;
    a.link = c.link;
    // The callbacks are filled in here rather than in the table because they capture this round's
    // ran. All three are set for every case, so a URL menu without a reveal entry proves that the
    // link kind decides, not a missing callback.
    a.link->open = [&] { ran.emplace_back("open"); };
    a.link->copy = [&] { ran.emplace_back("copy"); };
    a.link->reveal = [&] { ran.emplace_back("reveal"); };
    auto menu = terminal_menu(a);
    EXPECT_EQ(labels(menu), c.labels) << c.name;
    // Runs only the entries above the common part. For a URL the menu has 8 items and common has
    // 5, so i stops after 2; adding on the left avoids an unsigned subtraction.
    for (std::size_t i = 0; i + common.size() < menu.size(); ++i)
      if (menu[i].command) menu[i].command();
    EXPECT_EQ(ran, c.ran) << c.name;
  }
}

// Copy and a separator come first, so the send entries start at index 2. An entry without a
// session id becomes a note, and one with a blocking reason stays visible but has no command.
TEST(SelectionMenu, EntriesAreSentToAndAWaitingTargetCannotBeChosen) {
  using operations::SendEntry;
  struct Case {
    const char* name;
    std::vector<SendEntry> entries;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"nobody can take it",
       {{"这个项目没有在运行的 Agent", std::nullopt, "", "", std::nullopt, protocol::Tone::Idle}},
       {"拷贝", "-", "这个项目没有在运行的 Agent"}},
      {"this session and a waiting one",
       {{"发给本会话 · Codex", "L1", "marks/codex.svg", "运行中", std::nullopt,
         protocol::Tone::Working},
        {"发给 Claude", "L2", "", "等待中", "等你确认中", protocol::Tone::Attention}},
       {"拷贝", "-", "发给本会话 · Codex", "发给 Claude"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    int copied = 0;
    auto menu = selection_menu(
        c.entries, [&] { ++copied; }, [&](const std::string& l) { sent.push_back(l); });
    EXPECT_EQ(labels(menu), c.labels) << c.name;
    menu[0].command();
    EXPECT_EQ(copied, 1) << c.name;
    // Only the first case has a single entry, so this branch checks the note and skips the target
    // checks that index menu[3].
    if (c.entries.size() == 1) {
      EXPECT_EQ(menu[2].kind, ui::ContextMenuItem::Kind::Note) << c.name;
      continue;
    }
    // Each agent is a target with its status word and dot; the one
    // waiting for the user is shown without a command.
    EXPECT_EQ(menu[2].kind, ui::ContextMenuItem::Kind::Target);
    EXPECT_EQ(menu[2].icon, "marks/codex.svg");
    EXPECT_EQ(menu[2].detail, "运行中");
    EXPECT_EQ(menu[2].tone, ui::DotTone::Working);
    // Fatal, since this command is called further down.
    ASSERT_TRUE(menu[2].command);
    EXPECT_EQ(menu[3].kind, ui::ContextMenuItem::Kind::Target);
    EXPECT_EQ(menu[3].detail, "等待中");
    EXPECT_EQ(menu[3].tone, ui::DotTone::Attention);
    EXPECT_FALSE(menu[3].command);
    menu[2].command();
    // The callback receives the id "L1", not the label shown to the user.
    EXPECT_EQ(sent, (std::vector<std::string>{"L1"}));
  }
}

// The four tones that call for notice keep their own dot, while Idle and Muted both collapse to
// None.
TEST(DotTone, IdleAndMutedRunsShowNoDot) {
  const std::pair<protocol::Tone, ui::DotTone> cases[] = {
      {protocol::Tone::Attention, ui::DotTone::Attention},
      {protocol::Tone::Working, ui::DotTone::Working},
      {protocol::Tone::Done, ui::DotTone::Done},
      {protocol::Tone::Failed, ui::DotTone::Failed},
      {protocol::Tone::Idle, ui::DotTone::None},
      {protocol::Tone::Muted, ui::DotTone::None},
  };
  // Prints the tone's number on failure, so the failing row of the table can be found.
  for (const auto& [tone, dot] : cases) EXPECT_EQ(dot_tone(tone), dot) << int(tone);
}

}  // namespace
}  // namespace tarv::app::commands
