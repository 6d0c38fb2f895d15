// The whole command set walked from the key map: every action has a
// handler, every rebindable row sits in a menu, every command the palette
// offers is found there by its title and runs what its key runs.
#include "commands/key_actions.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "keymap/menus.hpp"
#include "keymap/shortcuts.hpp"
#include "palette/palette_catalogue.hpp"

namespace tarv::app::commands {
namespace {

using namespace std::string_view_literals;

bool in_menus(const std::vector<ui::MenuItem>& items, std::string_view action) {
  for (const auto& item : items)
    if (item.action == action || in_menus(item.submenu, action)) return true;
  return false;
}

bool in_menus(std::string_view action) {
  for (const auto& menu : keymap::menus(keymap::SidebarLayout::Auto))
    if (in_menus(menu.items, action)) return true;
  return false;
}

std::vector<palette::Item> general_rows() {
  palette::Inputs in;
  in.default_command = "/bin/sh";
  return palette::catalogue(palette::PaletteMode::General, "", in);
}

const palette::Item* palette_row(std::string_view title) {
  static const auto rows = general_rows();
  for (const auto& r : rows)
    if (r.title == title) return &r;
  return nullptr;
}

TEST(KeyActions, EveryActionOfTheKeyMapHasAHandler) {
  for (const auto& name : keymap::action_names())
    EXPECT_TRUE(key_effect(name).has_value()) << name << " has no handler";
  EXPECT_FALSE(key_effect("tarv::NoSuchAction"));
}

// The rows the menu bar leaves out on purpose: their keys, the pane bar's
// and the context menus reach them.
bool menu_bar_leaves_out(std::string_view id) {
  // Hiding the window has no menu entry on Linux; its keys still work.
  for (auto left_out : {"session-menu"sv, "toggle-changes"sv, "focus-left"sv, "focus-right"sv,
                        "focus-up"sv, "focus-down"sv, "hide"sv})
    if (id == left_out) return true;
  return false;
}

TEST(KeyActions, EveryOtherRebindableRowIsInTheMenuBar) {
  for (const auto& row : keymap::shortcuts()) {
    EXPECT_EQ(in_menus(row.action), !menu_bar_leaves_out(row.id)) << row.id;
  }
}

struct Case {
  std::string_view shortcut;  // the key map's row
  KeyEffect effect;
  std::string_view palette_title;  // empty: not a palette row
};

// The command set by its key: what the key runs, where the palette lists
// the same operation.
TEST(KeyActions, TheCommandSetByKeyAndPalette) {
  const Case cases[] = {
      {"settings", Direct::SettingsToggle, "设置"},
      {"shortcuts", ShowShortcuts{}, ""},
      {"hide", Direct::Frame, ""},
      {"minimize", Direct::Frame, ""},
      {"fullscreen", ToggleFullScreen{}, ""},
      {"close", Direct::CloseFocused, ""},
      {"quit", Direct::Frame, ""},
      {"quit-all", QuitAll{}, "完全退出（含后台服务）…"},
      {"new-session", NewSession{}, "新建会话…"},
      {"add-workspace", AddWorkspace{}, "添加项目文件夹…"},
      {"add-file", AddFile{}, "打开项目内文件…"},
      {"find-file", Direct::PaletteFileName, "按文件名查找…"},
      {"search-text", Direct::PaletteFileText, "在项目里搜索文字…"},
      {"quick-access", Direct::PaletteGeneral, ""},
      {"vezu-session", Direct::NextSession, ""},
      {"previous-session", Direct::PreviousSession, ""},
      {"back", Direct::NavigateBack, ""},
      {"forward", Direct::NavigateForward, ""},
      {"session-menu", Direct::SessionMenu, ""},
      {"toggle-sidebar", ToggleSidebar{}, "显示／隐藏侧栏"},
      {"toggle-sidebar-layout", ToggleSidebarLayout{}, "切换侧栏布局（左右双栏／上下双区）"},
      {"toggle-files", ToggleFiles{}, "文件面板"},
      {"toggle-changes", ToggleChanges{}, ""},
      {"toggle-activity", ToggleActivity{}, "会话动态"},
      {"toggle-wall", ToggleWall{}, "多项目分屏"},
      {"split-right", SplitNew{false}, ""},
      {"split-down", SplitNew{true}, ""},
      {"zoom-pane", ZoomPane{}, ""},
      {"focus-left", FocusPane{PaneDirection::Left}, ""},
      {"focus-right", FocusPane{PaneDirection::Right}, ""},
      {"focus-up", FocusPane{PaneDirection::Up}, ""},
      {"focus-down", FocusPane{PaneDirection::Down}, ""},
      {"font-larger", Direct::FontLarger, ""},
      {"font-smaller", Direct::FontSmaller, ""},
      {"font-reset", Direct::FontReset, ""},
  };
  ASSERT_EQ(std::size(cases), keymap::shortcuts().size()) << "a key map row has no case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortcut);
    const auto* row = keymap::find_shortcut(c.shortcut);
    ASSERT_NE(row, nullptr);
    auto effect = key_effect(row->action);
    ASSERT_TRUE(effect);
    EXPECT_EQ(*effect, c.effect);
    if (!c.palette_title.empty()) {
      const auto* item = palette_row(c.palette_title);
      ASSERT_NE(item, nullptr) << "not in the palette";
      // The palette's row and the key say the same key cap.
      ASSERT_TRUE(item->hint);
      EXPECT_EQ(*item->hint, c.shortcut);
      // A key that runs a command runs the palette row's command.
      if (auto* command = std::get_if<Command>(&c.effect)) {
        EXPECT_EQ(item->command, *command);
      }
    }
  }
}

TEST(KeyActions, TheNineSessionJumps) {
  for (int n = 1; n <= 9; ++n) {
    auto effect = key_effect(keymap::select_session_action(n));
    ASSERT_TRUE(effect);
    EXPECT_EQ(*effect, KeyEffect{SelectNth{static_cast<std::size_t>(n - 1)}});
  }
}

TEST(KeyActions, EveryPaletteHintNamesAShortcut) {
  for (const auto& row : general_rows())
    if (row.hint) {
      EXPECT_NE(keymap::find_shortcut(*row.hint), nullptr) << row.title;
    }
}

}  // namespace
}  // namespace tarv::app::commands
