#include "keymap/menus.hpp"

#include <string_view>

#include "keymap/shortcuts.hpp"

namespace tarv::keymap {
namespace {

ui::MenuItem row(std::string_view id) {
  const auto* s = find_shortcut(id);
  return ui::MenuItem::action_item(std::string(s->title), std::string(s->action));
}

ui::MenuItem item(const char* title, const char* action, bool checked = false) {
  return ui::MenuItem::action_item(title, action, checked);
}

}  // namespace

// The menus of a Linux program: no menu named after the program (its
// entries live in 文件 and 帮助), an edit menu for the keys of whatever
// holds the keyboard, 窗口 › 最大化 and 帮助 › 关于.
std::vector<ui::Menu> menus(SidebarLayout mode) {
  using ui::MenuItem;
  return {
      {"文件",
       {row("new-session"), row("add-workspace"), row("add-file"), row("find-file"),
        row("search-text"), row("quick-access"), MenuItem::separator(), row("close"),
        MenuItem::separator(), item("检查更新…", "tarv::CheckForUpdates"),
        item("重启后台服务…", "tarv::RestartCore"), row("quit-all"), MenuItem::separator(),
        item("设置…", "tarv::OpenSettings"), row("quit")}},
      // Whatever holds the keyboard answers these with its own keys (a
      // terminal's Ctrl+Shift+C), so the menu names those keys.
      {"编辑",
       {MenuItem::keyed_item("复制", "tarv::Copy", "cmd-c"),
        MenuItem::keyed_item("粘贴", "tarv::Paste", "cmd-v"),
        MenuItem::keyed_item("全选", "tarv::SelectAll", "cmd-a"), MenuItem::separator(),
        MenuItem::keyed_item("查找…", "tarv::Find", "cmd-f")}},
      {"显示",
       {row("toggle-sidebar"), row("toggle-sidebar-layout"),
        MenuItem::sub(
            "侧栏布局",
            {item("自动（随窗口自适应）", "tarv::SidebarLayoutAuto",
                  mode != SidebarLayout::SideBySide && mode != SidebarLayout::Stacked),
             item("左右双栏", "tarv::SidebarLayoutSideBySide", mode == SidebarLayout::SideBySide),
             item("上下双区", "tarv::SidebarLayoutStacked", mode == SidebarLayout::Stacked)}),
        MenuItem::separator(), row("toggle-files"), row("toggle-activity"), row("toggle-wall"),
        MenuItem::separator(), row("font-larger"), row("font-smaller"), row("font-reset"),
        MenuItem::separator(), row("fullscreen")}},
      {"会话",
       {row("vezu-session"), row("previous-session"), row("back"), row("forward"),
        MenuItem::separator(), row("split-right"), row("split-down"), row("zoom-pane")}},
      {"窗口", {row("minimize"), item("最大化", "tarv::ZoomWindow")}},
      {"帮助",
       {row("shortcuts"), MenuItem::separator(), item("关于 TARV-vezu", "tarv::ShowAbout")}},
  };
}

}  // namespace tarv::keymap
