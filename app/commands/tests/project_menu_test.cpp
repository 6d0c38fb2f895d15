// What a project's context menu lists, by the folder's place in the
// project order, its snippets, its sessions and whether git tracks it.
#include "commands/project_menu.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_labels.hpp"

namespace tarv::app::commands {
namespace {

namespace fs = std::filesystem;
using Labels = std::vector<std::string>;

const std::string folder = "/work/p";

// The last field tells the two kinds apart: false is a command, listed with "运行：", and true a
// text, listed with "粘贴：".
MenuSnippet command_snippet(std::string id) { return {id, "构建 " + id, false}; }
MenuSnippet text_snippet(std::string id) { return {id, "提示 " + id, true}; }

TEST(ProjectMenu, EntriesByPlaceSnippetsSessionsAndGit) {
  struct Case {
    const char* name;
    // The place is an index and a count, so {2, 3} is the last of three. Empty means a bare folder
    // with no place in the project order.
    std::optional<ProjectPlace> project;
    std::vector<MenuSnippet> snippets;
    bool has_sessions;
    bool git;
    Labels expected;
  };
  // Even numbers are commands and odd ones texts. The list is cut to eight before it is grouped:
  // snippet 8 is a command, yet it is dropped and text 7 stays. Grouping first would have kept 8
  // and lost 7.
  std::vector<MenuSnippet> nine;
  for (int i = 0; i < 9; ++i)
    nine.push_back(i % 2 ? text_snippet(std::to_string(i)) : command_snippet(std::to_string(i)));
  // The place decides the move rows: {0, 3} can only go down, {2, 3} only up, {1, 3} both ways and
  // {0, 1} neither. The worktree rows need both a project place and git: the bare folder with
  // sessions passes git as true and still gets none.
  const Case cases[] = {
      {"the first of several projects, in git, with sessions",
       ProjectPlace{0, 3},
       {},
       true,
       true,
       {"在此项目新建会话…", "重命名项目…", "归档已结束会话", "—", "添加常用命令…", "—",
        "在文件管理器中显示", "复制路径", "—", "新建工作副本…", "接入已有副本…", "清理工作副本…",
        "—", "下移", "移除项目…"}},
      {"the last project, not in git",
       ProjectPlace{2, 3},
       {},
       false,
       false,
       {"在此项目新建会话…", "重命名项目…", "—", "添加常用命令…", "—", "在文件管理器中显示",
        "复制路径", "—", "上移", "移除项目…"}},
      {"a single project moves nowhere",
       ProjectPlace{0, 1},
       {},
       false,
       false,
       {"在此项目新建会话…", "重命名项目…", "—", "添加常用命令…", "—", "在文件管理器中显示",
        "复制路径", "—", "移除项目…"}},
      {"a bare folder with sessions ends with its path",
       std::nullopt,
       {},
       true,
       true,
       {"在此项目新建会话…", "重命名项目…", "归档已结束会话", "—", "添加常用命令…", "—",
        "在文件管理器中显示", "复制路径"}},
      {"a bare folder without sessions can be let go",
       std::nullopt,
       {},
       false,
       false,
       {"在此项目新建会话…", "重命名项目…", "—", "添加常用命令…", "—", "在文件管理器中显示",
        "复制路径", "—", "移除项目…"}},
      {"nine snippets: the first eight, commands before texts",
       ProjectPlace{1, 3},
       nine,
       false,
       false,
       {"在此项目新建会话…", "重命名项目…", "—", "运行：构建 0", "运行：构建 2", "运行：构建 4",
        "运行：构建 6", "粘贴：提示 1", "粘贴：提示 3", "粘贴：提示 5", "粘贴：提示 7",
        "管理常用命令和文字…", "—", "在文件管理器中显示", "复制路径", "—", "上移", "下移",
        "移除项目…"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(labels(workspace_entries(folder, c.project, c.snippets, c.has_sessions, c.git)),
              c.expected)
        << c.name;
}

// The middle place, one snippet of each kind, sessions and git together bring out every optional
// row, so one comparison covers the commands of them all.
TEST(ProjectMenu, EntriesCarryTheirCommands) {
  const std::vector<MenuSnippet> snippets = {command_snippet("c"), text_snippet("t")};
  const auto entries = workspace_entries(folder, ProjectPlace{1, 3}, snippets, true, true);
  std::vector<Command> commands;
  std::vector<std::string> dangers;
  // Separators carry no command and are skipped; the commands keep the order of their rows, which
  // the comparison relies on.
  for (const auto& e : entries)
    if (const auto* i = std::get_if<MenuItem>(&e)) {
      commands.push_back(i->command);
      if (i->danger) dangers.push_back(i->label);
    }
  // Of the two moves, -1 is the row that goes up and 1 the one that goes down.
  const std::vector<Command> expected = {
      NewSessionIn{folder},     RenameProject{folder},   ArchiveEnded{folder},
      RunSnippet{"c"},          PasteSnippet{"t"},       ManageSnippets{folder},
      RevealInFinder{folder},   CopyProjectPath{folder}, StartWorktree{folder},
      ForeignWorktrees{folder}, CleanWorktrees{folder},  MoveProject{folder, -1},
      MoveProject{folder, 1},   RemoveProject{folder}};
  EXPECT_EQ(commands, expected);
  EXPECT_EQ(dangers, Labels{"移除项目…"});
  // A bare folder is let go rather than removed from the catalogue.
  const auto bare = workspace_entries(folder, std::nullopt, {}, false, false);
  // The entry that lets the folder go must stay last; with a separator there, get_if gives null
  // and the assertion stops the test before the pointer is used.
  const auto* last = std::get_if<MenuItem>(&bare.back());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->command, Command(LeaveFolder{folder}));
  EXPECT_TRUE(last->danger);
}

// Works on real folders, since the answer depends on what is on disk.
TEST(ProjectMenu, GitWorkTreeByRecordedWorktreesOrAGitEntryAbove) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folders.
  const auto root = fs::temp_directory_path() / ("tarv-project-menu-" + std::to_string(::getpid()));
  // Clears what an interrupted run with the same process id may have left.
  fs::remove_all(root);
  const auto repo = root / "repo";
  const auto nested = repo / "src" / "deep";
  const auto linked = root / "linked";
  const auto plain = root / "plain";
  // The `.git` made here is an empty folder, so its presence alone has to be enough.
  for (const auto& d : {nested, linked, plain, repo / ".git"}) fs::create_directories(d);
  // A linked worktree has a `.git` file instead of a folder. The temporary stream closes at the
  // end of this statement, so the file is complete before the checks.
  std::ofstream(linked / ".git") << "gitdir: " << (repo / ".git").string() << "\n";
  struct Case {
    fs::path folder;
    bool has_worktrees;
    bool expected;
  };
  // `nested` is two levels below the `.git` of `repo` and is found by looking upwards. For the
  // same reason the false case of `plain` holds only while no folder above the temporary one has a
  // `.git` entry. Recorded worktrees are enough by themselves, as the last case shows.
  const Case cases[] = {
      {repo, false, true},   {nested, false, true}, {linked, false, true},
      {plain, false, false}, {plain, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_git_workspace(c.folder, c.has_worktrees), c.expected) << c.folder;
  // Reached even when a case fails, as EXPECT_EQ does not leave the test.
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarv::app::commands
