// The sidebar layout menu: the three layouts with their icons, the one in
// force checked instead, and the reset of the sizes after a separator.
#include "commands/sidebar_layout_menu.hpp"

#include <gtest/gtest.h>

#include "menu_labels.hpp"

namespace tarv::app::commands {
namespace {

// Anything that is not a MenuItem gives "—", as in `labels`, so both lists have the same
// positions.
std::vector<std::string_view> icons(const std::vector<Entry>& entries) {
  std::vector<std::string_view> out;
  for (const auto& e : entries)
    out.push_back(std::holds_alternative<MenuItem>(e) ? std::get<MenuItem>(e).icon : "—");
  return out;
}

TEST(SidebarLayoutMenu, ListsTheLayoutsTheResetAndChecksTheModeInForce) {
  // The labels are the same for every mode; only the icons tell which layout is in force.
  const std::vector<std::string> labels_expected{
      "自动（随窗口自适应）", "左右双栏（左项目 · 右对话）", "上下双区（上项目 · 下对话）", "—",
      "恢复默认侧栏尺寸"};
  struct Case {
    unsigned char mode;
    std::vector<std::string_view> icons;
  };
  // The check moves with the mode: at mode 1 it replaces the split-right icon in the second row,
  // and the other two rows keep their own.
  const Case cases[] = {
      {0,
       {"icons/check.svg", "icons/split-right.svg", "icons/split-down.svg", "—",
        "icons/restore.svg"}},
      {1,
       {"icons/sidebar.svg", "icons/check.svg", "icons/split-down.svg", "—", "icons/restore.svg"}},
      {2,
       {"icons/sidebar.svg", "icons/split-right.svg", "icons/check.svg", "—", "icons/restore.svg"}},
  };
  for (const auto& c : cases) {
    const auto entries = sidebar_layout_entries(c.mode);
    EXPECT_EQ(labels(entries), labels_expected);
    // The cast prints the mode as a number; an unsigned char would be written as a control
    // character.
    EXPECT_EQ(icons(entries), c.icons) << int(c.mode);
    // The checked row keeps its command too, so choosing the layout in force sends that same mode
    // again.
    for (unsigned char m = 0; m < 3; ++m)
      EXPECT_EQ(std::get<MenuItem>(entries[m]).command, Command(SetSidebarLayout{m}));
    EXPECT_EQ(std::get<MenuItem>(entries[4]).command, Command(ResetSidebarSizes{}));
  }
}

}  // namespace
}  // namespace tarv::app::commands
