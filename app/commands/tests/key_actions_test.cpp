// The whole command set walked from the key map: every action has a
// handler, every rebindable row sits in a menu, every command the palette
// offers is found there by its title, and the commands this window does
// not carry yet say so in words.
#include "commands/key_actions.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "commands/unavailable.hpp"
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

std::optional<std::string> refusal_of(const KeyEffect& effect) {
  return std::visit([](const auto& e) { return unavailable(e); }, effect);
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
                        "focus-up"sv, "focus-down"sv, "hide"sv, "hide-others"sv})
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
  std::optional<std::string_view> refusal;
};

// The command set by its key: what the key runs, where the palette lists
// the same operation, and the words of a refusal.
TEST(KeyActions, TheCommandSetByKeyPaletteAndRefusal) {
  const Case cases[] = {
      {"settings", Direct::SettingsToggle, "设置", std::nullopt},
      {"shortcuts", ShowShortcuts{}, "", "“快捷键与使用技巧”暂不可用。"},
      {"hide", Direct::Frame, "", std::nullopt},
      {"hide-others", Direct::Frame, "", std::nullopt},
      {"minimize", Direct::Frame, "", std::nullopt},
      {"fullscreen", Direct::Frame, "", std::nullopt},
      {"close", Direct::CloseFocused, "", std::nullopt},
      {"quit", Direct::Frame, "", std::nullopt},
      {"quit-all", QuitAll{}, "完全退出（含后台服务）…", std::nullopt},
      {"new-session", NewSession{}, "新建会话…", std::nullopt},
      {"add-workspace", AddWorkspace{}, "添加项目文件夹…", std::nullopt},
      {"add-file", AddFile{}, "打开项目内文件…", std::nullopt},
      {"find-file", Direct::PaletteFileName, "按文件名查找…", std::nullopt},
      {"search-text", Direct::PaletteFileText, "在项目里搜索文字…", std::nullopt},
      {"quick-access", Direct::PaletteGeneral, "", std::nullopt},
      {"vezu-session", Direct::NextSession, "", std::nullopt},
      {"previous-session", Direct::PreviousSession, "", std::nullopt},
      {"back", Direct::NavigateBack, "", std::nullopt},
      {"forward", Direct::NavigateForward, "", std::nullopt},
      {"session-menu", Direct::SessionMenu, "", std::nullopt},
      {"toggle-sidebar", ToggleSidebar{}, "显示／隐藏侧栏", std::nullopt},
      {"toggle-sidebar-layout", ToggleSidebarLayout{}, "切换侧栏布局（左右双栏／上下双区）",
       std::nullopt},
      {"toggle-files", ToggleFiles{}, "文件面板", std::nullopt},
      {"toggle-changes", ToggleChanges{}, "", std::nullopt},
      {"toggle-activity", ToggleActivity{}, "会话动态", std::nullopt},
      {"toggle-wall", ToggleWall{}, "多项目分屏", std::nullopt},
      {"split-right", SplitNew{false}, "", std::nullopt},
      {"split-down", SplitNew{true}, "", std::nullopt},
      {"zoom-pane", ZoomPane{}, "", std::nullopt},
      {"focus-left", FocusPane{PaneDirection::Left}, "", std::nullopt},
      {"focus-right", FocusPane{PaneDirection::Right}, "", std::nullopt},
      {"focus-up", FocusPane{PaneDirection::Up}, "", std::nullopt},
      {"focus-down", FocusPane{PaneDirection::Down}, "", std::nullopt},
      {"font-larger", Direct::FontLarger, "", "“字号调整”暂不可用。"},
      {"font-smaller", Direct::FontSmaller, "", "“字号调整”暂不可用。"},
      {"font-reset", Direct::FontReset, "", "“字号调整”暂不可用。"},
  };
  ASSERT_EQ(std::size(cases), keymap::shortcuts().size()) << "a key map row has no case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortcut);
    const auto* row = keymap::find_shortcut(c.shortcut);
    ASSERT_NE(row, nullptr);
    auto effect = key_effect(row->action);
    ASSERT_TRUE(effect);
    EXPECT_EQ(*effect, c.effect);
    auto refusal = refusal_of(*effect);
    EXPECT_EQ(refusal.has_value(), c.refusal.has_value());
    if (refusal && c.refusal) {
      EXPECT_EQ(*refusal, *c.refusal);
    }
    if (!c.palette_title.empty()) {
      const auto* item = palette_row(c.palette_title);
      ASSERT_NE(item, nullptr) << "not in the palette";
      // The palette's row and the key say the same key cap.
      ASSERT_TRUE(item->hint);
      EXPECT_EQ(*item->hint, c.shortcut);
      // A key that runs a command runs the palette row's command; the
      // palette's own file modes answer the same refusal either way.
      if (auto* command = std::get_if<Command>(&c.effect)) {
        EXPECT_EQ(item->command, *command);
      }
      if (c.refusal) {
        EXPECT_EQ(unavailable(item->command), std::string(*c.refusal));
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

TEST(KeyActions, PaletteOperationsWithoutAKeyRefuseInWords) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"恢复默认侧栏尺寸", std::nullopt},       {"已归档会话", std::nullopt},
      {"归档全部已结束会话", std::nullopt},     {"系统权限与后台服务", std::nullopt},
      {"宽屏看终端／还原两侧栏", std::nullopt}, {"同步会话", std::nullopt},
      {"重新连接后台", std::nullopt},           {"重启后台服务…", std::nullopt},
      {"侧栏布局：上下双区", std::nullopt},     {"插入图片到当前终端…", std::nullopt},
  };
  for (const auto& [title, refusal] : cases) {
    SCOPED_TRACE(title);
    const auto* item = palette_row(title);
    ASSERT_NE(item, nullptr);
    auto got = unavailable(item->command);
    EXPECT_EQ(got.has_value(), refusal.has_value());
    if (got && refusal) {
      EXPECT_EQ(*got, *refusal);
    }
  }
}

}  // namespace
}  // namespace tarv::app::commands
