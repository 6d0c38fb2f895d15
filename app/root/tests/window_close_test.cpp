// Closing the window and quitting with the service, offscreen without a
// service: with no session running the window closes at once; quit-all
// asks first. The running-session prompts are shown against a real
// service in tests/e2e.
#include <gtest/gtest.h>

#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "shell/view_state.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  explicit Fixture(bool explained = false) {
    if (explained) {
      options::ViewState state;
      state.close_background_explained = true;
      (void)options::write_view_state_file(dir.path(), state);
    }
    open_window();
    t->run_until([&] { return !desktop.read().busy(); }, ui::Millis(10000));
  }
  ui::ScriptedDialogs& dialogs() { return *t->scripted_dialogs(); }
  bool open() { return !t->windows().empty(); }
};

TEST(WindowClose, WithoutRunningSessionsTheWindowClosesAtOnce) {
  ui::testing::ensure_qt();
  for (bool explained : {false, true}) {
    Fixture f(explained);
    f.w->window().request_close();
    f.t.run_until_idle();
    EXPECT_FALSE(f.open());
    EXPECT_TRUE(f.dialogs().prompts().empty());
  }
}

TEST(WindowClose, QuitAllAsksFirst) {
  ui::testing::ensure_qt();
  Fixture f;
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.quit_all(cx); });
  ASSERT_EQ(f.dialogs().prompts().size(), 1u);
  EXPECT_EQ(f.dialogs().prompts()[0].message, "完全退出 TARV 并停止后台服务？");
  EXPECT_EQ(f.dialogs().prompts()[0].detail,
            "这会关闭桌面窗口并彻底退出后台服务 tarv-core，不再在后台驻留。");
  f.dialogs().answer_open(0);
  f.t.run_until_idle();
  EXPECT_TRUE(f.open());
  // Confirmed: the window closes (no client here, so nothing to stop).
  f.desktop.update([](Desktop& d, ui::Context<Desktop>& cx) { d.quit_all(cx); });
  f.dialogs().answer_open(1);
  EXPECT_TRUE(f.t->run_until([&] { return !f.open(); }, ui::Millis(5000)));
  EXPECT_EQ(f.dialogs().prompts().size(), 2u);
}

TEST(WindowPlacement, AResizedWindowIsWrittenShortlyAfter) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->window().resize({1000, 650});
  f.w->window().resize({1010, 660});
  f.t.run_until_idle();
  EXPECT_FALSE(placement::load(f.dir.path()));  // not yet: a drag sends many
  f.t.advance(ui::Millis(500));
  // Written off the window's thread: on disk once the writes are done.
  f.desktop.update([](Desktop& d, ui::Context<Desktop>&) { d.flush_file_writes(); });
  auto place = placement::load(f.dir.path());
  ASSERT_TRUE(place);
  EXPECT_EQ(place->bounds[2], 1010);
  EXPECT_EQ(place->bounds[3], 660);
}

TEST(WindowPlacement, APlacementWaitingWhenTheWindowClosesIsWrittenThen) {
  ui::testing::ensure_qt();
  Fixture f;
  f.w->window().resize({1020, 670});
  f.t.run_until_idle();
  EXPECT_FALSE(placement::load(f.dir.path()));
  f.w->window().request_close();
  f.t.run_until_idle();
  ASSERT_FALSE(f.open());
  f.desktop = {};  // the window's root goes with the window
  f.t.run_until_idle();
  auto place = placement::load(f.dir.path());
  ASSERT_TRUE(place);
  EXPECT_EQ(place->bounds[2], 1020);
  EXPECT_EQ(place->bounds[3], 670);
}

TEST(SidebarLayout, TheMenuChoiceIsKeptAndMarked) {
  ui::testing::ensure_qt();
  Fixture f;
  keymap::install(f.t.app(), f.dir.path());
  auto checked = [&](std::string_view label) {
    for (const auto& m : f.t->menus())
      for (const auto& item : m.items)
        for (const auto& sub : item.submenu)
          if (sub.label == label) return sub.checked;
    return false;
  };
  EXPECT_TRUE(checked("自动（随窗口自适应）"));
  f.w->window().dispatch_action("tarv::SidebarLayoutStacked");
  f.t.run_until_idle();
  EXPECT_TRUE(checked("上下双区"));
  EXPECT_FALSE(checked("自动（随窗口自适应）"));
  // Written off the window's thread: on disk once the writes are done.
  f.desktop.update([](Desktop& d, ui::Context<Desktop>&) { d.flush_file_writes(); });
  EXPECT_EQ(options::read_view_state_file(f.dir.path()).sidebar_layout_mode,
            options::SidebarLayoutMode::Stacked);
}

}  // namespace
}  // namespace tarv::app
