// The shortcuts page and the terminal font keys against a real service,
// offscreen: the page opens from its key and from the help menu and lists
// every row of the key map with the keys in force, the user's own keys
// included, light and dark; the font keys size the live terminal at once
// and the service keeps the size in its preferences file.

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "keymap/menus.hpp"
#include "keymap/overrides.hpp"
#include "keymap/shortcuts.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

using namespace std::chrono_literals;

class Shortcuts : public e2e::DesktopTest {
 protected:
  Shortcuts() : DesktopTest("desktop-shortcuts") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
  }
};

using Shown = e2e::ShownDesktop;

std::size_t help_menu() {
  const auto menus = keymap::menus(keymap::SidebarLayout::Auto);
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (menus[i].name == "帮助") return i;
  return menus.size();
}

TEST_F(Shortcuts, TheKeyAndTheHelpMenuShowEveryKeyInForce) {
  // The user moved "new session" to another key and left the wall without one.
  std::ofstream(data_dir_ / "desktop-keys.json")
      << R"({"new-session": ["shift-cmd-r"], "toggle-wall": []})";
  ASSERT_FALSE(open_shell().empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().selected_launch(); })) << s.d().status();

  s.w->press("cmd-/");
  ASSERT_TRUE(s.until([&] { return s.w->find("keys-new-session").has_value(); }));
  s.t.run_until_idle();
  EXPECT_TRUE(s.d().settings_scene().shown());
  // The tips come first; the path click names Linux's modifier.
  EXPECT_NE(s.text_of("keys-tips").find("按住 Ctrl + 点击终端里的文件路径或网址"),
            std::string::npos)
      << s.text_of("keys-tips");
  const auto overrides = keymap::current(s.t.app());
  for (const auto& row : keymap::shortcuts()) {
    SCOPED_TRACE(row.id);
    const auto line = s.text_of("keys-" + std::string(row.id));
    EXPECT_NE(line.find(row.title), std::string::npos) << line;
    const auto keys = keymap::keys(overrides, row.id);
    if (keys.empty()) {
      EXPECT_NE(line.find("未设置"), std::string::npos) << line;
    }
    for (const auto& k : keys) EXPECT_NE(line.find(keymap::label(k)), std::string::npos) << line;
    EXPECT_EQ(s.w->find("keys-reset-" + std::string(row.id)).has_value(),
              overrides.contains(std::string(row.id)));
  }
  EXPECT_NE(s.text_of("keys-new-session").find("Ctrl+Alt+Shift+R"), std::string::npos);
  EXPECT_TRUE(s.w->find("keys-reset-all"));
  s.looks("shortcuts_page");

  // Closed, it opens again from the help menu's entry.
  s.w->press("cmd-,");
  ASSERT_TRUE(s.until([&] { return !s.d().settings_scene().shown(); }));
  ASSERT_LT(help_menu(), keymap::menus(keymap::SidebarLayout::Auto).size());
  s.w->window().open_menu_bar(help_menu());
  s.t.run_until_idle();
  s.w->press("enter");
  ASSERT_TRUE(s.until([&] { return s.d().settings_scene().shown(); }));
  EXPECT_TRUE(s.w->find("keys-new-session"));
}

TEST_F(Shortcuts, TheFontKeysSizeTheLiveTerminalAndTheServiceKeepsIt) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  Shown s(data_dir_, project_, core_);
  ASSERT_TRUE(s.until([&] { return s.d().synced() && s.d().settings_scene().record(); }))
      << s.d().status();
  const auto grid = [&]() -> const terminal::Grid* {
    auto view = s.d().terminals().view(launch);
    return view ? view->read().grid().get() : nullptr;
  };
  ASSERT_TRUE(s.until([&] { return grid() && grid()->vt && grid()->cell.width > 0; }));
  ASSERT_EQ(grid()->font_size, 13);
  const float narrow = grid()->cell.width;

  // Three steps up: the terminal is drawn bigger before the service answers.
  for (int i = 0; i < 3; ++i) s.w->press("cmd-=");
  EXPECT_EQ(grid()->font_size, 16);
  ASSERT_TRUE(s.until([&] { return grid()->cell.width > narrow; }));
  // The window's loop runs while the file is read: the next write leaves
  // from the reply to the one before.
  EXPECT_TRUE(s.until(
      [&] { return preferences_file().find("\"terminal_font_size\": 16") != std::string::npos; },
      30000ms))
      << preferences_file();
  ASSERT_TRUE(s.until([&] { return s.d().settings_scene().record()->terminal_font_size == 16; }));

  // Down once, then back to the default size.
  s.w->press("cmd--");
  EXPECT_EQ(grid()->font_size, 15);
  s.w->press("cmd-0");
  EXPECT_EQ(grid()->font_size, 13);
  ASSERT_TRUE(s.until([&] { return grid()->cell.width == narrow; }));
  EXPECT_TRUE(s.until(
      [&] {
        const auto text = preferences_file();
        return text.find("\"terminal_font_size\": 13") != std::string::npos ||
               text.find("terminal_font_size") == std::string::npos;
      },
      30000ms))
      << preferences_file();
  EXPECT_EQ(s.d().status().find("设置保存未确认"), std::string::npos) << s.d().status();

  // At the smallest size the key changes nothing.
  for (int i = 0; i < 40; ++i) s.w->press("cmd--");
  EXPECT_EQ(grid()->font_size, 8);
  ASSERT_TRUE(s.until([&] { return s.d().settings_scene().record()->terminal_font_size == 8; }));
}

}  // namespace
}  // namespace tarv::app
