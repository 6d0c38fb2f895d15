// The key map in a real (offscreen) window: keys in force trigger their
// actions, overrides are saved and rebind at once, the menu bar shows the
// keys in force and marks the sidebar layout.

#include "keymap/key_map.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "keymap/shortcuts.hpp"
#include "shell/tests/temp_dir.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::keymap {
namespace {

struct Fixture {
  app::testing::TempDir dir;
  ui::testing::TestApp t;
  std::vector<std::string> ran;
  std::optional<ui::testing::TestWindow> w;

  explicit Fixture(const std::string& file = "") {
    if (!file.empty()) std::ofstream(dir.path() / keys_file) << file;
    install(t.app(), dir.path());
    for (const auto& name : action_names())
      t->on_action(name, [this, name](ui::Window*) { ran.push_back(name); });
    w.emplace(t.open({900, 500}, [](ui::Window&) { return ui::div().id("content").size_full(); }));
  }
  std::string press(const std::string& key) {
    ran.clear();
    w->press(key);
    return ran.empty() ? "" : ran.back();
  }
  const ui::MenuItem* menu_item(std::string_view label) {
    for (const auto& m : t->menus())
      for (const auto& item : m.items) {
        if (item.label == label) return &item;
        for (const auto& sub : item.submenu)
          if (sub.label == label) return &sub;
      }
    return nullptr;
  }
};

TEST(KeyMap, AFreshFolderBindsTheDefaultsAndTheSessionJumps) {
  Fixture f;
  struct Case {
    const char* key;
    const char* action;
  };
  const Case cases[] = {
      {"cmd-t", "tarv::NewSession"},
      {"cmd-=", "tarv::FontLarger"},
      {"cmd-+", "tarv::FontLarger"},
      {"cmd-shift-f", "tarv::SearchText"},
      {"cmd-alt-left", "tarv::FocusPaneLeft"},
      {"shift-f10", "tarv::SessionMenu"},
      {"cmd-1", "tarv::SelectSession1"},
      {"cmd-9", "tarv::SelectSession9"},
      {"cmd-q", "tarv::Quit"},
      {"f11", "tarv::ToggleFullScreen"},  // the Linux desktops' full-screen key
      {"ctrl-cmd-f", ""},                 // F11 alone: Super chords are the desktop's
  };
  for (const auto& c : cases) EXPECT_EQ(f.press(c.key), c.action) << c.key;
}

TEST(KeyMap, AppliedOverridesAreSavedAndRebindAtOnce) {
  Fixture f;
  auto moved = assign(current(f.t.app()), "new-session", "cmd-r");
  ASSERT_TRUE(moved);
  auto none = assign(*moved, "toggle-wall", "cmd-shift-g");  // its default: no entry
  ASSERT_TRUE(none);
  Overrides map = *none;
  map["toggle-wall"] = {};
  ASSERT_TRUE(keymap::apply(f.t.app(), map));
  EXPECT_EQ(f.press("cmd-t"), "");
  EXPECT_EQ(f.press("cmd-r"), "tarv::NewSession");
  EXPECT_EQ(f.press("cmd-shift-g"), "");
  EXPECT_TRUE(std::filesystem::exists(f.dir.path() / keys_file));

  // A new start reads the same overrides back.
  Fixture again(std::string{});
  EXPECT_EQ(again.press("cmd-t"), "tarv::NewSession");  // its own folder
  std::filesystem::copy_file(f.dir.path() / keys_file, again.dir.path() / keys_file);
  install(again.t.app(), again.dir.path());
  EXPECT_EQ(again.press("cmd-r"), "tarv::NewSession");

  // The empty map removes the file, also when it is already gone.
  ASSERT_TRUE(keymap::apply(f.t.app(), {}));
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / keys_file));
  ASSERT_TRUE(keymap::apply(f.t.app(), {}));
  EXPECT_EQ(f.press("cmd-t"), "tarv::NewSession");
}

TEST(KeyMap, ApplyBeforeInstallAndAFailedWriteChangeNothing) {
  ui::testing::TestApp t;
  auto refused = keymap::apply(t.app(), {{"back", {"cmd-j"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "keymap_not_installed");

  Fixture f;
  std::filesystem::remove_all(f.dir.path());  // the folder is gone: the write fails
  EXPECT_FALSE(keymap::apply(f.t.app(), {{"new-session", {"cmd-r"}}}));
  EXPECT_TRUE(current(f.t.app()).empty());
  EXPECT_EQ(f.press("cmd-t"), "tarv::NewSession");
}

TEST(KeyMap, AHandEditedFileKeepsTheFirstOfTwoMembersWithOneKey) {
  Fixture f("{\"quick-access\": [\"cmd-y\"], \"back\": [\"cmd-y\"]}");
  EXPECT_EQ(f.press("cmd-y"), "tarv::QuickAccess");
  EXPECT_EQ(f.press("cmd-["), "tarv::NavigateBack");
}

TEST(KeyMap, TheMenuBarShowsKeysInForceAndTheSidebarLayout) {
  Fixture f;
  const auto& menus = f.t->menus();
  // A Linux program's menus: none named after the program; 文件 ends with
  // the settings and quitting, an edit menu follows, 帮助 ends with 关于.
  std::vector<std::string> names;
  for (const auto& m : menus) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"文件", "编辑", "显示", "会话", "窗口", "帮助"}));
  const auto& file = menus[0].items;
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[file.size() - 2].label, "设置…");
  EXPECT_EQ(file[file.size() - 2].action, "tarv::OpenSettings");
  EXPECT_EQ(file.back().label, "退出");
  std::vector<std::string> edit;
  for (const auto& item : menus[1].items)
    if (!item.label.empty()) edit.push_back(item.label + " " + item.action);
  EXPECT_EQ(edit, (std::vector<std::string>{"复制 tarv::Copy", "粘贴 tarv::Paste",
                                            "全选 tarv::SelectAll", "查找… tarv::Find"}));
  EXPECT_EQ(f.menu_item("最大化")->action, "tarv::ZoomWindow");
  EXPECT_FALSE(f.menu_item("缩放"));
  EXPECT_EQ(menus[5].items.back().label, "关于 TARV-vezu");
  EXPECT_EQ(menus[5].items.back().action, "tarv::ShowAbout");
  // Hiding an application is not a Linux desktop's notion: no such items.
  for (const char* mac_only : {"隐藏 TARV", "隐藏其他", "全部显示"})
    EXPECT_FALSE(f.menu_item(mac_only)) << mac_only;
  EXPECT_EQ(f.menu_item("完全退出（含后台服务）")->action, "tarv::QuitAll");
  EXPECT_FALSE(f.menu_item("会话操作菜单"));

  auto checks = [&] {
    return std::string(f.menu_item("自动（随窗口自适应）")->checked ? "A" : "") +
           (f.menu_item("左右双栏")->checked ? "S" : "") +
           (f.menu_item("上下双区")->checked ? "T" : "");
  };
  EXPECT_EQ(checks(), "A");
  set_sidebar_layout(f.t.app(), SidebarLayout::SideBySide);
  EXPECT_EQ(checks(), "S");
  set_sidebar_layout(f.t.app(), SidebarLayout::Stacked);
  EXPECT_EQ(checks(), "T");

  // The drawn menu names the key in force, and follows an override.
  f.w->press("f10");
  ASSERT_TRUE(f.w->find("menu-dropdown"));
  EXPECT_NE(f.w->get("menu-dropdown").text.find("Ctrl+Alt+Q"), std::string::npos);
  // The edit menu names the keys the focused terminal or field answers.
  f.w->press("right");
  ASSERT_TRUE(f.w->find("menu-dropdown"));
  const std::string edit_keys = f.w->get("menu-dropdown").text;
  for (const char* key : {"Ctrl+Shift+C", "Ctrl+Shift+V", "Ctrl+Shift+A", "Ctrl+Shift+F"})
    EXPECT_NE(edit_keys.find(key), std::string::npos) << key << " in " << edit_keys;
  f.w->press("escape");
  ASSERT_TRUE(keymap::apply(f.t.app(), {{"new-session", {"cmd-r"}}}));
  f.w->press("f10");
  ASSERT_TRUE(f.w->find("menu-dropdown"));
  auto text = f.w->get("menu-dropdown").text;
  EXPECT_NE(text.find("新建会话"), std::string::npos);
  EXPECT_NE(text.find("Ctrl+Shift+R"), std::string::npos);
  EXPECT_EQ(text.find("Ctrl+Shift+T"), std::string::npos);
  // Enter on the first entry runs it.
  f.ran.clear();
  f.w->press("enter");
  ASSERT_FALSE(f.ran.empty());
  EXPECT_EQ(f.ran.back(), "tarv::NewSession");
}

}  // namespace
}  // namespace tarv::keymap
