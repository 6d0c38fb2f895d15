// The menu bar and context menus by keyboard and mouse.

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

// Drives the menu bar and context menus of a test window with simulated keys and pointer input,
// then checks what is lit, open and run. The fixture registers the actions, builds two menus from
// them, hooks a recorder to each action and opens the window; the tests read the recorded names
// and ask whether an entry is lit. Entries are addressed by position, and separators and notes
// count, so reordering a menu list changes the ids the tests must use.
struct Fixture {
  testing::TestApp t;
  std::vector<std::string> ran;
  // Must stay the last member: its initializer calls open(), which uses t and binds handlers that
  // push into ran, so both have to be constructed first.
  testing::TestWindow w;
  Fixture() : w(open()) {}
  testing::TestWindow open() {
    for (const char* a : {"file::New", "file::Open", "recent::One", "recent::Two", "view::Side"})
      t->register_action(a);
    t->set_menus({{"文件",
                   {MenuItem::action_item("新建", "file::New"), MenuItem::separator(),
                    MenuItem::action_item("打开", "file::Open"),
                    MenuItem::sub("最近", {MenuItem::action_item("一", "recent::One"),
                                           MenuItem::action_item("二", "recent::Two")})}},
                  {"显示", {MenuItem::action_item("侧栏", "view::Side")}}});
    // The handlers keep this and the bare pointer a. The pointer is good for the whole run because
    // it names a string literal; the fixture itself must stay where it was built.
    for (const char* a : {"file::New", "file::Open", "recent::One", "recent::Two", "view::Side"})
      t->on_action(a, [this, a](Window*) { ran.push_back(a); });
    return t.open({600, 400}, [](Window&) { return div().id("content").size_full(); });
  }
  // An entry counts as lit when its background equals the theme's selected colour.
  bool lit(const ElementId& id) { return w.get(id).background == t->theme().selected; }
};

TEST(Menus, WhileAMenuIsOpenPointingAtAnotherTitleOpensIt) {
  Fixture f;
  auto& w = f.w;
  w.hover(ElementId("menu-title", 1));  // nothing open: hovering only highlights
  EXPECT_FALSE(w.window().is_menu_open());
  w.click(ElementId("menu-title", 0));
  ASSERT_TRUE(w.get(ElementId("menu-title", 0)).expanded);
  w.hover(ElementId("menu-title", 1));
  EXPECT_TRUE(w.get(ElementId("menu-title", 1)).expanded);
  EXPECT_FALSE(w.get(ElementId("menu-title", 0)).expanded);
  ASSERT_TRUE(w.find("menu-dropdown"));
  // Both menus share the one dropdown id, so only the text shows that the contents were swapped.
  EXPECT_NE(w.get("menu-dropdown").text.find("侧栏"), std::string::npos);
  w.hover(ElementId("menu-title", 0));
  EXPECT_TRUE(w.get(ElementId("menu-title", 0)).expanded);
}

TEST(Menus, TheMenuBarWorksFromTheKeyboard) {
  Fixture f;
  auto& w = f.w;
  w.press("f10");
  ASSERT_TRUE(w.find("menu-dropdown"));
  EXPECT_TRUE(f.lit(ElementId("menu-item", 0)));
  w.press("down");  // over the separator
  // Positions are New 0, separator 1, Open 2, submenu 3.
  EXPECT_TRUE(f.lit(ElementId("menu-item", 2)));
  w.press("up");
  w.press("up");  // wraps to the last entry
  EXPECT_TRUE(f.lit(ElementId("menu-item", 3)));
  w.press("right");  // opens the submenu
  ASSERT_TRUE(w.find("submenu-1"));
  EXPECT_TRUE(w.get(ElementId("menu-item", 3)).expanded);
  EXPECT_GE(w.get("submenu-1").bounds.x, w.get("menu-dropdown").bounds.right());
  // The submenu opens with its first entry lit, so one step down reaches the second.
  w.press("down");
  w.press("enter");
  EXPECT_EQ(f.ran, std::vector<std::string>{"recent::Two"});
  EXPECT_FALSE(w.window().is_menu_open());

  // Right past the last entry goes to the next menu; escape closes one level.
  w.press("f10");
  // F10 lights entry 0, which has no submenu, so right moves on to the next menu.
  w.press("right");
  EXPECT_TRUE(w.get(ElementId("menu-title", 1)).expanded);
  w.press("left");
  EXPECT_TRUE(w.get(ElementId("menu-title", 0)).expanded);
  // Wraps from the first entry to the submenu entry, so that right now opens it instead of
  // changing menus.
  w.press("up");
  w.press("right");
  ASSERT_TRUE(w.find("submenu-1"));
  w.press("escape");
  EXPECT_FALSE(w.find("submenu-1"));
  EXPECT_TRUE(w.find("menu-dropdown"));
  w.press("escape");
  EXPECT_FALSE(w.find("menu-dropdown"));
  // Keys reach the window again.
  w.press("space");
  // Still just the one action from the first half of the test.
  EXPECT_EQ(f.ran.size(), 1u);
}

TEST(Menus, AContextMenuOpensAtAPointAndTakesKeysAndClicks) {
  Fixture f;
  auto& w = f.w;
  std::vector<std::string> chosen;
  // A lambda, because the same list is shown three times; its callbacks write to chosen by
  // reference.
  auto items = [&] {
    auto remove = ContextMenuItem::item("删除", [&] { chosen.push_back("delete"); });
    remove.destructive = true;
    auto blocked = ContextMenuItem::item("重命名", [&] { chosen.push_back("rename"); });
    blocked.enabled = false;
    auto copy = ContextMenuItem::item("复制路径", [&] { chosen.push_back("copy"); });
    copy.hint = "Ctrl+Shift+C";
    copy.detail = "/tmp/项目";
    // Positions are note 0, copy 1, rename 2, separator 3, delete 4, submenu 5.
    return std::vector<ContextMenuItem>{
        ContextMenuItem::note("会话 3"),
        copy,
        blocked,
        ContextMenuItem::separator(),
        remove,
        ContextMenuItem::sub("移动到",
                             {ContextMenuItem::item("项目甲", [&] { chosen.push_back("move"); })})};
  };
  w.window().show_context_menu({100, 120}, items());
  auto menu = w.get("context-menu");
  EXPECT_EQ(menu.bounds.x, 100);
  EXPECT_EQ(menu.bounds.y, 120);
  EXPECT_NE(menu.text.find("Ctrl+Shift+C"), std::string::npos);
  EXPECT_EQ(w.window().last_context_menu_point(), (Point{100, 120}));
  w.press("down");  // the note and blocked entry are skipped
  EXPECT_TRUE(f.lit(ElementId("menu-item", 1)));
  // From 1 this passes the disabled entry 2 and the separator 3.
  w.press("down");
  EXPECT_TRUE(f.lit(ElementId("menu-item", 4)));
  w.press("enter");
  EXPECT_EQ(chosen, std::vector<std::string>{"delete"});
  EXPECT_FALSE(w.find("context-menu"));

  // Near the corner it stays inside the window; the mouse opens submenus.
  w.window().show_context_menu({590, 390}, items());
  menu = w.get("context-menu");
  EXPECT_LE(menu.bounds.right(), 600);
  EXPECT_LE(menu.bounds.bottom(), 400);
  w.click(ElementId("menu-item", 2));  // blocked: nothing
  EXPECT_TRUE(w.find("context-menu"));
  w.hover(ElementId("menu-item", 5));
  ASSERT_TRUE(w.find("submenu-1"));
  // Submenu entries have their own id prefix and count from 0 again.
  w.click(ElementId("menu-item-1", 0));
  EXPECT_EQ(chosen, (std::vector<std::string>{"delete", "move"}));
  // A press outside closes it without reaching what is under it.
  w.window().show_context_menu({100, 100}, items());
  w.click({20, 300});
  EXPECT_FALSE(w.window().is_menu_open());
}

}  // namespace
}  // namespace tarv::ui
