// The key map's keys pressed in the real window offscreen: each reaches
// the window and runs its command, with or without a service.
#include <gtest/gtest.h>

#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  Fixture() {
    keymap::install(t.app(), dir.path());
    open_window();
    // The failed connect writes its own status; keys are tried after it.
    (void)t->run_until([&] { return !d().busy(); }, ui::Millis(10000));
    t.run_until_idle();
  }
  const Desktop& d() { return desktop.read(); }
};

// Without a service the shortcuts key still shows its page, and the font
// keys still size the terminals: the size waits to be sent.
TEST(KeyRouting, TheShortcutsAndFontKeysWorkWithoutAService) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->press("cmd-/");
  f.t.run_until_idle();
  EXPECT_TRUE(f.d().settings_scene().shown());
  f.w->press("cmd-/");
  f.t.run_until_idle();
  EXPECT_TRUE(f.d().settings_scene().shown()) << "the key shows the page, it does not close it";
  const auto size = [&] {
    const auto* r = f.d().settings_scene().record();
    return r ? r->terminal_font_size : 0.0f;
  };
  const std::pair<const char*, float> cases[] = {
      {"cmd-=", 14}, {"cmd-+", 15}, {"cmd--", 14}, {"cmd-0", 13}, {"cmd--", 12},
  };
  for (const auto& [key, expected] : cases) {
    SCOPED_TRACE(key);
    f.w->press(key);
    f.t.run_until_idle();
    EXPECT_EQ(size(), expected);
  }
}

// The full-screen key runs the window's own command, which the window
// carries out itself: no frame command is installed here.
TEST(KeyRouting, TheFullScreenKeyRunsItsCommand) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->press("f11");
  f.t.run_until_idle();
  EXPECT_EQ(f.w->window().mode(), ui::WindowMode::Fullscreen);
  f.w->press("f11");
  f.t.run_until_idle();
  EXPECT_EQ(f.w->window().mode(), ui::WindowMode::Windowed);
}

TEST(KeyRouting, ThePaletteKeyOpensAndClosesIt) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->press("cmd-k");
  EXPECT_TRUE(f.d().palette_state().open);
  f.w->press("cmd-k");
  EXPECT_FALSE(f.d().palette_state().open);
  // A key of another command closes the palette it was pressed over.
  f.w->press("cmd-k");
  f.w->press("cmd-/");
  EXPECT_FALSE(f.d().palette_state().open);
  EXPECT_TRUE(f.d().settings_scene().shown());
}

// The file keys open the palette in their mode, switch it from another
// mode, and close it when pressed again over their own.
TEST(KeyRouting, TheFileKeysToggleThePalettesFileModes) {
  ui::testing::ensure_qt();
  Fixture f;
  struct Case {
    const char* key;
    palette::PaletteMode mode;
    const char* empty;
  };
  const Case cases[] = {
      {"cmd-p", palette::PaletteMode::FileName,
       "输入文件名的一部分，可以跳着输入，例如 kmap 找到 keymap.rs"},
      {"cmd-shift-f", palette::PaletteMode::FileText,
       "输入至少 2 个字；含大写字母时区分大小写，跳过 .gitignore 里的文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    f.w->press("cmd-k");
    f.w->press(c.key);
    f.t.run_until_idle();
    ASSERT_TRUE(f.d().palette_state().open);
    EXPECT_EQ(f.d().palette_state().mode, c.mode);
    EXPECT_EQ(f.w->get("palette-empty").text, c.empty);
    f.w->press(c.key);
    f.t.run_until_idle();
    EXPECT_FALSE(f.d().palette_state().open);
  }
}

TEST(KeyRouting, TheSettingsKeyOpensAndClosesTheSettings) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->press("cmd-,");
  f.t.run_until_idle();
  EXPECT_TRUE(f.d().settings_scene().shown());
  f.w->press("cmd-,");
  f.t.run_until_idle();
  EXPECT_FALSE(f.d().settings_scene().shown());
}

TEST(KeyRouting, MenuEntriesRunTheSameCommands) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->window().dispatch_action("tarv::ShowShortcuts");
  f.t.run_until_idle();
  EXPECT_TRUE(f.d().settings_scene().shown());
  f.w->window().dispatch_action("tarv::QuickAccess");
  f.t.run_until_idle();
  EXPECT_TRUE(f.d().palette_state().open);
}

TEST(KeyRouting, ThePermissionsRowOpensTheSettings) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->press("cmd-k");
  f.w->type("系统权限与后台服务");
  auto rows = palette::HostedPalette<Desktop>::rows(Desktop::palette_host(), f.d());
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].title, "系统权限与后台服务");
  f.w->press("enter");
  f.t.run_until_idle();
  EXPECT_FALSE(f.d().palette_state().open);
  // Without a service the scene shows its place and no refusal.
  EXPECT_TRUE(f.d().settings_scene().shown());
  EXPECT_NE(f.d().status(), "“系统权限与后台服务”暂不可用。");
}

}  // namespace
}  // namespace tarv::app
