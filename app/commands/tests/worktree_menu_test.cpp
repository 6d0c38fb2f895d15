// What a worktree header's menu lists, with its icons, and what copying a
// path says.
#include "commands/worktree_menu.hpp"

#include <gtest/gtest.h>

namespace tarv::app::commands {
namespace {

TEST(WorktreeMenu, EntriesWithTheirIconsAndCommands) {
  const std::string path = "/home/u/app-wt/login";
  const std::vector<Entry> expected{
      item("在此副本新建会话…", "icons/plus.svg", NewSessionIn{path}),
      MenuSeparator{},
      item("复制路径", "icons/copy.svg", CopyProjectPath{path}),
      item("在文件管理器中显示", "icons/reveal.svg", RevealInFinder{path}),
      MenuSeparator{},
      danger_item("移除工作副本…", "icons/trash.svg", RemoveWorktree{path}),
  };
  EXPECT_EQ(worktree_entries(path), expected);
}

TEST(WorktreeMenu, CopyingAPathSaysWhoseItWas) {
  EXPECT_EQ(copied_path_text(true), "已复制工作副本路径");
  EXPECT_EQ(copied_path_text(false), "已复制项目路径");
}

}  // namespace
}  // namespace tarv::app::commands
