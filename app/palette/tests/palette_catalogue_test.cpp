/*
 * Checks which rows the palette offers, in what order and with which command, from inputs built by
 * hand. Tests of matching and ranking go through `items`, while tests of which rows exist mostly
 * call `catalogue`, whose rows are compared by title, section and command. Each test fills an
 * `Inputs` from local vectors, some of it by pointer, so those vectors have to outlive the calls.
 * The expected texts are the exact strings shown to the user, so a change of wording has to be
 * made here too.
 */
#include "palette/palette_catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "shell/text_fold.hpp"
#include "sidebar/tests/sessions.hpp"

namespace tarv::app::palette {
namespace {

// The query is folded first, as match_tier expects, while title and detail go in as written. No
// value means no match, which differs from tier 0, the best match.
std::optional<int> tier(std::string q, std::string title, std::string detail = "") {
  return match_tier(text_fold::query(q), title, detail);
}

// The tiers from best to worst: 0 for an empty query or a title that starts with it, 1 for a title
// that contains it further in, 2 for a title that has the query's words only separately, 3 when
// the detail is needed. Blanks around the query and letter case do not count, as "  kmap " and
// "KEY" show.
TEST(PaletteMatch, Tiers) {
  EXPECT_EQ(tier("", "x"), 0);
  EXPECT_EQ(tier("  kmap ", "kmap editor"), 0);
  EXPECT_EQ(tier("KEY", "the keymap"), 1);
  EXPECT_EQ(tier("k m", "keymap"), 2);
  EXPECT_EQ(tier("k m", "x", "a k m b"), 3);
  EXPECT_EQ(tier("项目", "打开", "当前项目"), 3);
  EXPECT_EQ(tier("zzz", "keymap", "detail"), std::nullopt);
  EXPECT_EQ(tier("会话", "新建会话…"), 1);
}

// With the query "p" the project's title is a tier 0 match and the session, titled "zeta", matches
// only by its detail. The session must still come first, so tiers are compared only within a
// section.
TEST(PaletteRank, SectionsFirstThenTierThenPosition) {
  std::vector<protocol::Session> s{app::testing::session("a", "/p", 2)};
  s[0].title = "zeta";
  std::vector<sidebar::ProjectGroup> groups{{"/p", "p"}};
  Inputs in;
  in.sessions = s;
  in.groups = groups;
  in.synced = true;
  auto rows = items(PaletteMode::General, "", in);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].section, "会话");
  EXPECT_EQ(rows[1].section, "项目");
  EXPECT_EQ(rows.back().section, "操作");
  // A title match in a later section stays below a detail match in an
  // earlier one: sections rank first.
  auto q = items(PaletteMode::General, "p", in);
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q[0].section, "会话");  // detail "p · ..." matches at tier 3
}

// The sessions get the numbers 100 to 114 and the highest is listed first, so the cap keeps l-14
// at the top and drops the three lowest. With a query the cap is lifted and all 15 are found.
TEST(PaletteRank, SessionsBeyondTwelveAreCappedUnlessSearched) {
  std::vector<protocol::Session> s;
  for (int i = 0; i < 15; ++i) s.push_back(app::testing::session(std::to_string(i), "/p", 100 + i));
  Inputs in;
  in.sessions = s;
  auto rows = items(PaletteMode::General, "", in);
  EXPECT_EQ(
      std::count_if(rows.begin(), rows.end(), [](const Item& r) { return r.section == "会话"; }),
      12);
  EXPECT_EQ(std::get<commands::SelectSession>(rows[0].command).launch, "l-14");
  auto searched = items(PaletteMode::General, "title", in);
  EXPECT_EQ(std::count_if(searched.begin(), searched.end(),
                          [](const Item& r) { return r.section == "会话"; }),
            15);
}

// The pane rows of the current session and the wall's operation row, by
// the wall's state.
TEST(PalettePanes, SplitAndWallRowsFollowTheWall) {
  // The session stays selected in all four cases, so the differences between them come from the
  // wall's three flags alone.
  std::vector<protocol::Session> s{app::testing::session("a", "/p", 2)};
  struct Case {
    bool wall_open, wall_layout, on_wall;
    std::vector<std::string> current;
    std::string toggle;
  };
  // With the wall closed, one row adds the session to the wall or removes it, depending on
  // `on_wall`. With the wall open that row is gone and the toggle's title becomes the one for
  // leaving. The last case expects no rows for the current session although `selected` is set: an
  // open wall without a layout suppresses them.
  const Case cases[] = {
      {false,
       false,
       false,
       {"重命名会话", "在侧栏定位当前会话", "向右分屏…", "向下分屏…", "加入多项目分屏", "归档会话"},
       "多项目分屏"},
      {false,
       true,
       true,
       {"重命名会话", "在侧栏定位当前会话", "向右分屏…", "向下分屏…", "移出多项目分屏", "归档会话"},
       "多项目分屏"},
      {true,
       true,
       true,
       {"重命名会话", "在侧栏定位当前会话", "向右分屏…", "向下分屏…", "归档会话"},
       "退出多项目分屏"},
      // An empty wall has no current session.
      {true, false, false, {}, "退出多项目分屏"},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.sessions = s;
    in.selected = &s[0];
    in.wall_open = c.wall_open;
    in.wall_has_layout = c.wall_layout;
    in.selected_on_wall = c.on_wall;
    std::vector<std::string> current;
    std::optional<std::string> toggle;
    for (const auto& r : catalogue(PaletteMode::General, "", in)) {
      // The rows for stopping and restarting are left out of the comparison, so these cases do not
      // depend on whether they are offered.
      if (r.section == "当前会话" && r.title != "停止会话…" && !r.title.starts_with("重启"))
        current.push_back(r.title);
      // Found by its hint, because the title is what changes. If the row is missing, `toggle` has
      // no value and the comparison below fails.
      if (r.hint == "toggle-wall") toggle = r.title;
    }
    EXPECT_EQ(current, c.current) << c.wall_open << c.wall_layout;
    EXPECT_EQ(toggle, c.toggle);
  }
  // A fresh `Inputs` with the wall flags at their defaults; the split rows do not need a wall.
  Inputs in;
  in.sessions = s;
  in.selected = &s[0];
  auto rows = catalogue(PaletteMode::General, "", in);
  auto split =
      std::find_if(rows.begin(), rows.end(), [](const Item& r) { return r.title == "向下分屏…"; });
  // Must stop the test on failure, since the next lines read through the iterator.
  ASSERT_NE(split, rows.end());
  // True stands for the split below, the same sense that footer_text gives its last argument.
  EXPECT_EQ(split->command, commands::Command(commands::SplitNew{true}));
  EXPECT_EQ(split->hint, "split-down");
}

// Goes from one startable agent to the merging of a shell launcher with the default command. With
// an empty query, the hidden and the absent launcher must leave no row.
TEST(PaletteAgents, CurrentCommandAndQuickLaunch) {
  api::Launcher agent;
  agent.id = "claude";
  agent.title = "Claude";
  agent.command = "claude";
  agent.provider_id = "claude";
  agent.installed = true;
  api::Launcher hidden = agent;
  hidden.id = "hidden";
  hidden.visible = false;
  api::Launcher absent = agent;
  absent.id = "absent";
  absent.installed = false;
  std::vector<api::Launcher> launchers{agent, hidden, absent};
  Inputs in;
  in.launchers = launchers;
  in.default_command = "/bin/bash";
  auto rows = items(PaletteMode::Agents, "", in);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "Claude");
  EXPECT_EQ(rows[1].title, "当前命令");
  EXPECT_EQ(rows[2].title, "安装或管理 Agent…");
  // The index counts from 0, so the key 1 asks for 0. The third row opens the settings and starts
  // nothing, so asking for 2 yields no value even though that row exists.
  EXPECT_EQ(quick_launch_index(rows, 0), 0u);
  EXPECT_EQ(quick_launch_index(rows, 1), 1u);
  EXPECT_EQ(quick_launch_index(rows, 2), std::nullopt);
  EXPECT_EQ(quick_launch_index(rows, 9), std::nullopt);
  api::Launcher shell;
  shell.id = "bash";
  shell.title = "Bash";
  shell.command = "/bin/bash";
  shell.installed = true;
  launchers.push_back(shell);
  // Set again because the vector has grown, which can move its elements; what `in.launchers` was
  // given before does not include the new shell.
  in.launchers = launchers;
  auto with_shell = items(PaletteMode::Agents, "", in);
  ASSERT_GE(with_shell.size(), 2u);
  // The shell's command equals the default command, so "Bash" stands where "当前命令" was, just before
  // the settings row.
  EXPECT_EQ(with_shell[with_shell.size() - 2].title, "Bash");

  // The shell launcher the service found by another path of the same
  // program, or by its command as given, is the default command: listed once.
  const std::string real = std::filesystem::canonical("/bin/sh").string();
  struct Case {
    std::optional<std::string> executable;
    std::string command;
    bool current_row;
  };
  // Either match is enough to drop the separate row: the executable resolves to the same program,
  // or the command is the default as written. In the third case the command decides although the
  // executable lies elsewhere. In the fourth neither matches, since "sh" is not "/bin/sh", and the
  // row stays.
  const Case cases[] = {
      {real, "sh", false},
      {std::nullopt, "/bin/sh", false},
      {"/elsewhere/sh", "/bin/sh", false},
      {"/nonexistent/sh", "sh", true},
  };
  for (const Case& c : cases) {
    // It has no provider id and is therefore a plain launcher. The agent beside it must not affect
    // the outcome.
    api::Launcher login;
    login.id = "terminal";
    login.title = "Shell";
    login.command = c.command;
    login.executable = c.executable;
    login.installed = true;
    std::vector<api::Launcher> list{agent, login};
    Inputs shells;
    shells.launchers = list;
    shells.default_command = "/bin/sh";
    auto listed = items(PaletteMode::Agents, "", shells);
    const bool current =
        std::ranges::any_of(listed, [](const Item& it) { return it.title == "当前命令"; });
    EXPECT_EQ(current, c.current_row) << c.command << " " << c.executable.value_or("-");
  }
}

// A name of its own wins. A name that merely repeats the path is shortened to the last component,
// "/c/d" to "d". The root has no such component and is shown whole.
TEST(PaletteTitles, ProjectTitle) {
  std::vector<sidebar::ProjectGroup> groups{{"/a/b", "Named"}, {"/c/d", "/c/d"}};
  EXPECT_EQ(project_title(groups, "/a/b"), "Named");
  EXPECT_EQ(project_title(groups, "/c/d"), "d");
  EXPECT_EQ(project_title(groups, "/"), "/");
}

// An ended session is offered the way back by what it ran; every session
// not archived can be archived; the folder's snippets paste only into a
// running session.
TEST(PaletteOperations, RestoreArchiveAndSnippetRowsFollowTheCurrentSession) {
  // The order of the copies matters: `unverified` is taken before `can_resume` is set and
  // `archived` after it. Moving either line would change what its case tests.
  auto shell = app::testing::session("a", "/p", 2);
  shell.phase = domain::LaunchPhase::Exited;
  shell.details.provider_id.reset();
  auto agent = shell;
  agent.details.provider_id = "claude";
  auto unverified = agent;
  agent.details.can_resume = true;
  auto archived = agent;
  archived.details.archived = true;
  struct Case {
    protocol::Session session;
    std::vector<std::string> rows;
  };
  // Without a provider the session is run again. With one it is resumed, or, if resuming is not
  // known to work, the user is offered the ways to restore it. The archived session can be resumed
  // but not archived again.
  const Case cases[] = {
      {shell, {"重新运行", "归档会话"}},
      {agent, {"恢复会话", "归档会话"}},
      {unverified, {"恢复方式…", "归档会话"}},
      {archived, {"恢复会话"}},
  };
  for (const auto& c : cases) {
    std::vector<protocol::Session> s{c.session};
    Inputs in;
    in.sessions = s;
    in.selected = &s[0];
    std::vector<std::string> got;
    for (const auto& r : catalogue(PaletteMode::General, "", in))
      if (r.section == "当前会话" && (r.icon == "icons/restore.svg" || r.title == "归档会话"))
        got.push_back(r.title);
    EXPECT_EQ(got, c.rows) << c.rows.front();
  }

  // The text has two lines divided by a carriage return and a line feed. The row's detail must
  // show just the first line, with no trace of the return.
  const std::vector<snippets::Snippet> saved{
      {"t1", "/p", snippets::Kind::Text, "问候", "你好\r\n第二行"},
      {"c1", "/p", snippets::Kind::Command, "测试", "make test"}};
  std::vector<protocol::Session> s{shell};
  Inputs in;
  in.sessions = s;
  in.selected = &s[0];
  in.snippets = saved;
  in.folder = "/p";
  in.snippets_offered = true;
  // These point into `all`, which therefore has to stay alive and unchanged until the last check.
  std::vector<const Item*> rows;
  const auto all = catalogue(PaletteMode::General, "", in);
  for (const auto& r : all)
    if (r.section == "常用") rows.push_back(&r);
  // Two snippets and the row that manages them.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->detail, "粘贴到当前终端 · 你好");
  // The selected session has exited, so there is nothing to paste into. The row is still listed
  // with its command and gives the reason. The command snippet below is not blocked, as it runs in
  // a new terminal.
  EXPECT_EQ(rows[0]->blocked, "请先打开一个正在运行的会话，再粘贴常用文字。");
  EXPECT_EQ(rows[0]->command, commands::Command(commands::PasteSnippet{"t1"}));
  EXPECT_EQ(rows[1]->detail, "新终端运行 · make test");
  EXPECT_FALSE(rows[1]->blocked);
  EXPECT_EQ(rows[1]->command, commands::Command(commands::RunSnippet{"c1"}));
  EXPECT_EQ(rows[2]->title, "管理常用命令和文字…");
  EXPECT_EQ(rows[2]->detail, "");
  EXPECT_EQ(rows[2]->command, commands::Command(commands::ManageSnippets{"/p"}));

  // A folder that is not a project offers neither snippets nor their
  // management.
  in.snippets_offered = false;
  for (const auto& r : catalogue(PaletteMode::General, "", in)) EXPECT_NE(r.section, "常用");
}

// Launchers that cannot start: listed only for a query, under "未安装",
// each sent to where it can be put right; the settings rows count them.
TEST(PaletteAgents, NotInstalledAndSettingsRows) {
  // The titles all begin with "T-", so the query "t-" fits each launcher whatever its state. Only
  // an agent gets a provider id, and this decides which settings row counts it.
  auto launcher = [](std::string id, bool agent, bool installed, bool visible = true,
                     bool unchecked = false) {
    api::Launcher l;
    l.id = id;
    l.title = "T-" + id;
    l.command = "/opt/" + id;
    if (agent) l.provider_id = id;
    l.installed = installed;
    l.visible = visible;
    l.unchecked = unchecked;
    return l;
  };
  struct Case {
    std::string name;
    std::vector<api::Launcher> launchers;
    std::string query;
    // title, detail, section of every row after the installed ones
    std::vector<std::tuple<std::string, std::string, std::string>> tail;
    // Parallel to `tail`: entry i is the command of tail row i, so both need the same length.
    std::vector<commands::Command> commands;
  };
  // In the second case two agents are missing but the text counts 1, since the hidden one is left
  // out. ShowIntegrations carries true exactly where an agent is counted as missing. The settings
  // rows appear for "t-" although neither title nor detail contains it, because `catalogue` is
  // called here without the ranking of `items`.
  const std::vector<Case> cases = {
      {"all installed",
       {launcher("a", true, true)},
       "",
       {{"当前命令", "/bin/sh", "终端与命令"}, {"安装或管理 Agent…", "设置 › AI 助手", "设置"}},
       {commands::StartSession{}, commands::ShowIntegrations{false}}},
      {"missing agent, no query",
       {launcher("a", true, true), launcher("b", true, false), launcher("h", true, false, false)},
       "",
       {{"当前命令", "/bin/sh", "终端与命令"},
        {"安装或管理 Agent…", "还有 1 个未安装 · 设置 › AI 助手", "设置"}},
       {commands::StartSession{}, commands::ShowIntegrations{true}}},
      {"missing agent and launcher, searched",
       {launcher("b", true, false), launcher("c", false, false)},
       "t-",
       {{"T-b", "未检测到 /opt/b · 前往设置安装", "未安装"},
        {"T-c", "未检测到 /opt/c · 前往启动项核对路径", "未安装"},
        {"安装或管理 Agent…", "还有 1 个未安装 · 设置 › AI 助手", "设置"},
        {"管理启动项…", "还有 1 个自定义启动项未检测到可执行文件 · 设置 › 启动项与常用命令",
         "设置"}},
       {commands::ShowIntegrations{true}, commands::ShowLaunchers{},
        commands::ShowIntegrations{true}, commands::ShowLaunchers{}}},
      // Before the service has said whether they can start, launchers are
      // neither offered nor counted as missing.
      {"not yet checked, searched",
       {launcher("b", true, false, true, true), launcher("c", false, false, true, true)},
       "t-",
       {{"安装或管理 Agent…", "设置 › AI 助手", "设置"}},
       {commands::ShowIntegrations{false}}},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.launchers = c.launchers;
    in.default_command = "/bin/sh";
    auto rows = catalogue(PaletteMode::Agents, c.query, in);
    // Stops the test before the subtraction below, which is unsigned and would wrap to a huge
    // index if there were too few rows.
    ASSERT_GE(rows.size(), c.tail.size()) << c.name;
    const auto first = rows.size() - c.tail.size();
    for (std::size_t i = 0; i < c.tail.size(); ++i) {
      const auto& r = rows[first + i];
      EXPECT_EQ(std::tuple(r.title, r.detail, std::string(r.section)), c.tail[i]) << c.name;
      EXPECT_EQ(r.command, c.commands[i]) << c.name << " " << r.title;
    }
    for (const auto& r : rows) {
      // Rows that name a launcher must not name an unchecked one. This looks at all rows,
      // including those before the compared tail.
      if (const auto* l = api::find_launcher(c.launchers, r.launcher.value_or(""))) {
        EXPECT_FALSE(l->unchecked) << c.name << " " << r.title;
      }
    }
    // Nothing that cannot start takes a quick-launch digit.
    for (std::size_t n = 0; n < 9; ++n) {
      if (auto at = quick_launch_index(rows, n)) {
        EXPECT_TRUE(std::holds_alternative<commands::StartSession>(rows[*at].command));
      }
    }
  }
}

TEST(PaletteSelection, DrawnSelectionIsClampedToTheRows) {
  struct Case {
    std::size_t selected, rows, drawn;
  };
  // A selection past the end falls on the last row, 7 of 5 on index 4. With no rows the result is
  // 0, which is not a valid index, so a caller has to check for rows before using it.
  for (const auto& c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{2, 5, 2}, Case{7, 5, 4}})
    EXPECT_EQ(clamp_selection(c.selected, c.rows), c.drawn) << c.selected << "/" << c.rows;
}

// What the current terminal has selected goes to an agent of its project
// from the palette, with the selection menu's words; a target waiting for
// the user is listed but only says why nothing is sent.
TEST(PaletteHandoff, SelectedTextGoesToTheMenusTargets) {
  std::vector<protocol::Session> s{app::testing::session("a", "/p", 2)};
  // The second entry carries a reason why it cannot take the text and an empty provider. Its
  // target "b" is not among the sessions, so its row must come from the entry alone.
  const std::vector<operations::SendEntry> entries{
      {"发给本会话 · 甲", "a", "codex", "运行中", std::nullopt, protocol::Tone::Working},
      {"发给 乙", "b", "", "等待中", "等你确认中", protocol::Tone::Attention}};
  // An entry without a target session is only a remark for the menu and must not become a palette
  // row.
  const std::vector<operations::SendEntry> nobody{
      {"这个项目没有在运行的 Agent", std::nullopt, "", "", std::nullopt, protocol::Tone::Idle}};
  struct Case {
    const char* name;
    std::string material;
    std::span<const operations::SendEntry> entries;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"a selection and two agents", "make test", entries, {"发给本会话 · 甲", "发给 乙"}},
      {"nothing selected", "", entries, {}},
      {"no agent to take it", "make test", nobody, {}},
  };
  for (const auto& c : cases) {
    Inputs in;
    in.sessions = s;
    in.selected = &s[0];
    in.material = c.material;
    in.send_entries = c.entries;
    std::vector<Item> rows;
    // Chosen by the kind of command, since the titles come from the entries and cannot tell these
    // rows from others.
    for (auto& r : catalogue(PaletteMode::General, "", in))
      if (std::holds_alternative<commands::SendMaterial>(r.command)) rows.push_back(r);
    std::vector<std::string> titles;
    for (const auto& r : rows) titles.push_back(r.title);
    EXPECT_EQ(titles, c.titles) << c.name;
    // Ends the cases that rightly have no rows. It also keeps the indexing below in bounds if the
    // titles did not match, as EXPECT_EQ does not stop the test.
    if (rows.size() != 2) continue;
    EXPECT_EQ(rows[0].section, "当前会话");
    EXPECT_EQ(rows[0].detail, "运行中");
    EXPECT_EQ(rows[0].launcher, "codex");
    EXPECT_FALSE(rows[0].blocked);
    // The command carries the selected text itself, along with the id of the session it goes to.
    EXPECT_EQ(rows[0].command, commands::Command(commands::SendMaterial{"a", "make test"}));
    // An empty provider becomes no launcher at all. The entry's short reason is replaced by a full
    // sentence that tells the user what to do.
    EXPECT_FALSE(rows[1].launcher);
    EXPECT_EQ(rows[1].blocked, "目标 Agent 正在等你确认或选权限，先在它的终端里处理，没有粘贴。");
  }
}

}  // namespace
}  // namespace tarv::app::palette
