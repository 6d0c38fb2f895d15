/*
 * Builds a flat list of three layout rows, a separator and a reset row; a row's index in the table
 * is both what `mode` is compared with and the value its command carries.
 */
#include "commands/sidebar_layout_menu.hpp"

#include <array>
#include <string_view>

namespace tarv::app::commands {

std::vector<Entry> sidebar_layout_entries(unsigned char mode) {
  struct Layout {
    std::string_view label, icon;
  };
  static constexpr std::array<Layout, 3> layouts{{
      {"自动（随窗口自适应）", "icons/sidebar.svg"},
      {"左右双栏（左项目 · 右对话）", "icons/split-right.svg"},
      {"上下双区（上项目 · 下对话）", "icons/split-down.svg"},
  }};
  std::vector<Entry> out;
  // A `mode` of 3 or more matches no row, so nothing is checked.
  for (unsigned char m = 0; m < layouts.size(); ++m) {
    // The layout in force shows the check in place of its own icon.
    const auto icon = m == mode ? std::string_view("icons/check.svg") : layouts[m].icon;
    out.push_back(item(std::string(layouts[m].label), icon, SetSidebarLayout{m}));
  }
  out.push_back(MenuSeparator{});
  out.push_back(item("恢复默认侧栏尺寸", "icons/restore.svg", ResetSidebarSizes{}));
  return out;
}

}  // namespace tarv::app::commands
