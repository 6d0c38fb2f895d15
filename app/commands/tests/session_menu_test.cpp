// What a session's context menu lists, by the session's state and where
// it is shown; the menu model's rows run their commands.
#include "commands/session_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_labels.hpp"

namespace tarv::app::commands {
namespace {

// Fills in just the run, its folder and its phase; a test sets the details it needs on the copy it
// gets.
protocol::Session session(domain::LaunchPhase phase) {
  protocol::Session s;
  s.launch_id = "L1";
  s.cwd = "/work/p";
  s.phase = phase;
  return s;
}

using Labels = std::vector<std::string>;

// A place with the named flags set.
PanePlace place(std::initializer_list<bool PanePlace::*> on) {
  // The flags all start as false and each member pointer in the list turns one on, so a case names
  // only what holds.
  PanePlace p;
  for (auto flag : on) p.*flag = true;
  return p;
}

using P = PanePlace;

// The session's own entries depend on its phase and details alone; where it is shown plays no part
// here.
TEST(SessionMenu, OwnEntriesByState) {
  struct Case {
    const char* name;
    protocol::Session s;
    Labels expected;
  };
  // Pinned and marked unread are set on different sessions, so each toggle is seen in both
  // wordings: the pinned one offers "取消置顶", the others "置顶".
  auto running_agent = session(domain::LaunchPhase::Running);
  running_agent.details.provider_id = "agent";
  running_agent.details.can_resume = true;
  running_agent.details.pinned = true;
  auto stopped_shell = session(domain::LaunchPhase::Stopped);
  stopped_shell.details.marked_unread = true;
  auto archived = session(domain::LaunchPhase::Exited);
  archived.details.archived = true;
  archived.details.provider_id = "agent";
  auto unknown = session(domain::LaunchPhase::Unknown);
  // The phase picks the last group. A running session can be stopped, a stopped one run again, and
  // one of unknown phase can be stopped but not restarted. Being archived takes away the whole
  // organize group as well as the archive row, leaving the ways to bring the session back.
  const Case cases[] = {
      {"a running agent that can resume",
       running_agent,
       {"重命名…", "—", "取消置顶", "标为未读", "暂时隐藏（后台继续）", "稍后提醒…", "—",
        "复制项目路径", "在文件管理器中显示", "—", "重启 Agent（接上原对话）", "归档（保留记录）",
        "结束运行…"}},
      {"a stopped shell marked unread",
       stopped_shell,
       {"重命名…", "—", "置顶", "标为已读", "暂时隐藏（后台继续）", "稍后提醒…", "—",
        "复制项目路径", "在文件管理器中显示", "—", "重新运行", "归档（保留记录）"}},
      {"an archived agent that cannot resume",
       archived,
       {"重命名…", "—", "复制项目路径", "在文件管理器中显示", "—", "恢复方式…"}},
      {"a run of unknown phase",
       unknown,
       {"重命名…", "—", "置顶", "标为未读", "暂时隐藏（后台继续）", "稍后提醒…", "—",
        "复制项目路径", "在文件管理器中显示", "—", "归档（保留记录）", "结束运行…"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labels(session_entries(c.s)), c.expected) << c.name;
  }
}

TEST(SessionMenu, TheStopEntryIsDangerAndNamesItsRun) {
  // The stop entry has to stay last: `back()` is read as a MenuItem, and std::get throws on a
  // separator.
  auto entries = session_entries(session(domain::LaunchPhase::Running));
  const auto& last = std::get<MenuItem>(entries.back());
  EXPECT_EQ(last.label, "结束运行…");
  EXPECT_TRUE(last.danger);
  EXPECT_EQ(last.command, Command{StopSession{"L1"}});
}

TEST(SessionMenu, PaneEntriesByPlace) {
  struct Case {
    const char* name;
    PanePlace place;
    Labels expected;
  };
  const auto s = session(domain::LaunchPhase::Running);
  // The split rows need a session of the selected one's project that is not the selected one
  // itself; the first three cases take these conditions away in turn. On the open wall the row
  // that removes it stands alone, although `in_layout` is set too, while an open wall without a
  // layout still offers to add the session.
  const Case cases[] = {
      {"another session of the project",
       place({&P::any_selected, &P::same_project}),
       {"在右侧分屏打开", "在下方分屏打开", "加入多项目分屏"}},
      {"the selected one itself",
       place({&P::any_selected, &P::is_selected, &P::same_project}),
       {"加入多项目分屏"}},
      {"a session of another project, wall closed", place({&P::any_selected}), {"加入多项目分屏"}},
      {"shown in a pane", place({&P::in_layout, &P::any_selected}), {"关闭分屏", "加入多项目分屏"}},
      {"on the wall, wall open",
       place({&P::wall_open, &P::wall_has_layout, &P::on_wall, &P::in_layout}),
       {"移出多项目分屏"}},
      {"the wall open but empty", place({&P::wall_open, &P::any_selected}), {"加入多项目分屏"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labels(pane_entries(s, c.place)), c.expected) << c.name;
  }
}

TEST(SessionMenu, TheMenuJoinsPaneAndOwnEntriesWithASeparator) {
  const auto s = session(domain::LaunchPhase::Running);
  auto menu = labels(session_menu(s, place({&P::in_layout})));
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(menu.size(), 4u);
  EXPECT_EQ(menu[0], "关闭分屏");
  EXPECT_EQ(menu[1], "加入多项目分屏");
  EXPECT_EQ(menu[2], "—");
  EXPECT_EQ(menu[3], "重命名…");
}

// Each entry becomes one row, separators and notes included, so a row has the same index as its
// entry.
TEST(SessionMenu, PopoverRowsRunTheirCommands) {
  std::vector<Entry> entries = {item("重命名…", "icons/pencil.svg", RenameSession{"L1"}),
                                MenuSeparator{}, MenuNote{"说明"},
                                danger_item("结束运行…", "icons/stop.svg", StopSession{"L1"})};
  std::vector<Command> ran;
  // The callback holds `ran` by reference, so `ran` has to outlive the rows.
  auto rows = context_items(entries, [&](Command c) { ran.push_back(std::move(c)); });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].kind, ui::ContextMenuItem::Kind::Separator);
  EXPECT_EQ(rows[2].kind, ui::ContextMenuItem::Kind::Note);
  EXPECT_TRUE(rows[3].destructive);
  EXPECT_EQ(rows[0].icon, "icons/pencil.svg");
  // Run in the reverse of their order in the menu, which shows that each row carries its own
  // command.
  rows[3].command();
  rows[0].command();
  EXPECT_EQ(ran, (std::vector<Command>{StopSession{"L1"}, RenameSession{"L1"}}));
}

TEST(SessionMenu, SeveralPickedRowsArchiveHideOrGiveUpTogether) {
  // Deliberately not in alphabetical order: the commands must carry the runs in the order given,
  // without sorting them.
  const std::vector<std::string> picked{"L2", "L1", "L3"};
  const auto menu = picked_rows_menu(picked);
  EXPECT_EQ(labels(menu),
            (Labels{"归档 3 个会话（保留记录）", "暂时隐藏 3 个（后台继续）", "—", "取消选择"}));
  // Index 2 is the separator, so the entry that gives up the picks is at 3.
  EXPECT_EQ(std::get<MenuItem>(menu[0]).command, Command(ArchiveMany{picked}));
  EXPECT_EQ(std::get<MenuItem>(menu[1]).command, Command(StashMany{picked}));
  EXPECT_EQ(std::get<MenuItem>(menu[3]).command, Command(ClearPicks{}));
  EXPECT_EQ(std::get<MenuItem>(menu[0]).icon, "icons/archive.svg");
  EXPECT_EQ(std::get<MenuItem>(menu[3]).icon, "icons/close.svg");
}

}  // namespace
}  // namespace tarv::app::commands
