/*
 * Builds the fixed menu for one worktree, each entry carrying its own copy of the path, and picks
 * the sentence shown after a path is copied. Removal stands last, behind a separator and marked as
 * dangerous.
 */
#include "commands/worktree_menu.hpp"

namespace tarv::app::commands {

std::vector<Entry> worktree_entries(const std::string& path) {
  return {item("在此副本新建会话…", "icons/plus.svg", NewSessionIn{path}),
          MenuSeparator{},
          item("复制路径", "icons/copy.svg", CopyProjectPath{path}),
          item("在文件管理器中显示", "icons/reveal.svg", RevealInFinder{path}),
          MenuSeparator{},
          danger_item("移除工作副本…", "icons/trash.svg", RemoveWorktree{path})};
}

std::string_view copied_path_text(bool worktree) {
  return worktree ? "已复制工作副本路径" : "已复制项目路径";
}

}  // namespace tarv::app::commands
