/*
 * Holds the rebindable shortcuts in one static table and derives the lookups from it. A row's id
 * finds it through find_shortcut, and its action string feeds action_names, which adds the actions
 * that have no row and the nine session jumps. The keys that stay fixed sit in a second static
 * list that the table does not refer to, so a change to one must be checked against the other by
 * hand.
 */
#include "keymap/shortcuts.hpp"

#include <algorithm>

namespace tarv::keymap {

std::span<const Shortcut> shortcuts() {
  // Built on the first call and kept until the program ends, so the returned span and pointers to
  // its rows stay valid. The string views point at literals, which live as long.
  static const std::vector<Shortcut> rows = {
      {"settings", "设置", {"cmd-,"}, "tarv::OpenSettings", 0},
      {"shortcuts", "快捷键与使用技巧", {"cmd-/"}, "tarv::ShowShortcuts", 0},
      {"hide", "隐藏 TARV", {"cmd-h"}, "tarv::Hide", 0},
      {"minimize", "最小化窗口", {"cmd-m"}, "tarv::Minimize", 0},
      {"fullscreen", "进入／退出全屏", {"f11"}, "tarv::ToggleFullScreen", 0},
      {"close", "关闭当前格或窗口", {"cmd-w"}, "tarv::CloseWindow", 0},
      {"quit", "退出", {"cmd-q"}, "tarv::Quit", 0},
      {"quit-all", "完全退出（含后台服务）", {"cmd-alt-q"}, "tarv::QuitAll", 0},
      {"new-session", "新建会话", {"cmd-t"}, "tarv::NewSession", 1},
      {"add-workspace", "添加项目文件夹", {"cmd-n"}, "tarv::AddWorkspace", 1},
      {"add-file", "打开项目内文件", {"cmd-o"}, "tarv::AddFile", 1},
      {"find-file", "按文件名查找", {"cmd-p"}, "tarv::FindFile", 1},
      {"search-text", "在项目里搜索文字", {"cmd-shift-f"}, "tarv::SearchText", 1},
      {"quick-access", "快速打开", {"cmd-k"}, "tarv::QuickAccess", 1},
      {"vezu-session", "下一个会话", {"cmd-shift-]"}, "tarv::VezuSession", 1},
      {"previous-session", "上一个会话", {"cmd-shift-["}, "tarv::PreviousSession", 1},
      {"back", "后退", {"cmd-["}, "tarv::NavigateBack", 1},
      {"forward", "前进", {"cmd-]"}, "tarv::NavigateForward", 1},
      {"session-menu", "会话操作菜单", {"shift-f10"}, "tarv::SessionMenu", 1},
      {"toggle-sidebar", "显示／隐藏侧栏", {"cmd-b"}, "tarv::ToggleSidebar", 2},
      {"toggle-sidebar-layout",
       "切换侧栏布局（左右／上下）",
       {"cmd-alt-b"},
       "tarv::ToggleSidebarLayout",
       2},
      {"toggle-files", "文件面板", {"cmd-shift-i"}, "tarv::ToggleFiles", 2},
      {"toggle-changes", "改动", {"cmd-shift-c"}, "tarv::ToggleChanges", 2},
      {"toggle-activity", "会话动态", {"cmd-shift-a"}, "tarv::ToggleActivity", 2},
      {"toggle-wall", "多项目分屏", {"cmd-shift-g"}, "tarv::ToggleWall", 2},
      {"split-right", "向右分屏", {"cmd-d"}, "tarv::SplitRight", 3},
      {"split-down", "向下分屏", {"cmd-shift-d"}, "tarv::SplitDown", 3},
      {"zoom-pane", "放大／还原当前格", {"cmd-shift-enter"}, "tarv::ZoomPane", 3},
      {"focus-left", "聚焦左边的格", {"cmd-alt-left"}, "tarv::FocusPaneLeft", 3},
      {"focus-right", "聚焦右边的格", {"cmd-alt-right"}, "tarv::FocusPaneRight", 3},
      {"focus-up", "聚焦上面的格", {"cmd-alt-up"}, "tarv::FocusPaneUp", 3},
      {"focus-down", "聚焦下面的格", {"cmd-alt-down"}, "tarv::FocusPaneDown", 3},
      {"font-larger", "放大字号", {"cmd-=", "cmd-+"}, "tarv::FontLarger", 4},
      {"font-smaller", "缩小字号", {"cmd--"}, "tarv::FontSmaller", 4},
      {"font-reset", "恢复默认字号", {"cmd-0"}, "tarv::FontReset", 4},
  };
  return rows;
}

// A linear search by exact id; an unknown id gives null. The span is local, but the address
// returned is that of an element in the static table, so it outlives the call.
const Shortcut* find_shortcut(std::string_view id) {
  auto rows = shortcuts();
  auto it = std::ranges::find(rows, id, &Shortcut::id);
  return it == rows.end() ? nullptr : &*it;
}

std::string select_session_action(int n) { return "tarv::SelectSession" + std::to_string(n); }

// Copies each name into an owned string: 35 rows, 8 extras and 9 jumps make 52. Nothing filters
// duplicates, so an action given a row must leave the extras.
std::vector<std::string> action_names() {
  std::vector<std::string> names;
  for (const auto& row : shortcuts()) names.emplace_back(row.action);
  for (const char* extra :
       {"tarv::RestartCore", "tarv::ShowAll", "tarv::ZoomWindow", "tarv::SidebarLayoutAuto",
        "tarv::SidebarLayoutSideBySide", "tarv::SidebarLayoutStacked", "tarv::RestartToUpdate",
        "tarv::CheckForUpdates"})
    names.emplace_back(extra);
  for (int n = 1; n <= 9; ++n) names.push_back(select_session_action(n));
  return names;
}

// The first entry names only the ends of its range: cmd-5 is fixed too, though just cmd-1 and
// cmd-9 are listed.
std::span<const FixedKeys> fixed_on() {
  static const std::vector<FixedKeys> keys = {
      {"跳到当前项目第 1–9 个会话", {"cmd-1", "cmd-9"}},
      {"终端：复制／粘贴／全选／查找", {"cmd-c", "cmd-v", "cmd-a", "cmd-f"}},
      {"终端：按词移动", {"cmd-left", "cmd-right", "alt-left", "alt-right"}},
      {"终端：删除前一个词", {"cmd-backspace", "alt-backspace"}},
  };
  return keys;
}

}  // namespace tarv::keymap
