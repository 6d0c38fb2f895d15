// The window taking the connection and first list begun before it opened
// (as the program begins them while the display and fonts are set up),
// offscreen against a real service: done by then, the window's first
// frame shows the session list; still connecting, the window waits for
// that connection instead of making its own; failed, the window says what
// its own connect would have said; and a start whose thread cannot run
// leaves the window to connect by itself.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "keymap/key_map.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/session_row.hpp"
#include "snippets/snippet_store.hpp"
#include "sync/connection_flow.hpp"
#include "sync/early_start.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

using namespace std::chrono_literals;

// Keeps the start's thread body until the test lets it run.
struct HeldSpawner : runtime::ThreadSpawner {
  std::move_only_function<void()> body;
  void spawn(std::move_only_function<void()> b) override { body = std::move(b); }
  void release() { std::thread(std::move(body)).detach(); }
};

struct RefusingSpawner : runtime::ThreadSpawner {
  void spawn(std::move_only_function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

// Waits on the test's own thread (the window's loop is not running yet).
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The window as the program opens it: the early start taken, the window
// opened and started without a turn of its loop in between, so the frame
// built next is its first.
struct EarlyWindow {
  ui::testing::TestApp t;
  ui::Entity<Desktop> desktop;
  ui::Window* window = nullptr;

  EarlyWindow(const options::Options& opts, const std::string& core,
              std::shared_ptr<sync::EarlyStart> early) {
    keymap::install(t.app(), opts.data_dir);
    snippets::store(t.app()).install(opts.data_dir);
    desktop = Desktop::create(t.app(), opts);
    desktop.update([&](Desktop& d, ui::Context<Desktop>&) {
      d.use_core_executable(core);
      d.take_early_start(std::move(early));
    });
    ui::WindowOptions o;
    o.bounds = ui::Bounds{0, 0, 1200, 760};
    window = &t->open_window(o, [root = desktop](ui::Window&) { return ui::cached_view(root); });
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(*window, cx); });
  }
  EarlyWindow(const EarlyWindow&) = delete;
  EarlyWindow& operator=(const EarlyWindow&) = delete;
  ~EarlyWindow() {
    window->remove();
    t.run_until_idle();
  }
  const Desktop& d() { return desktop.read(); }
  bool until(const std::function<bool()>& ready) { return t->run_until(ready, 30000ms); }
};

class EarlyStartWindow : public e2e::DesktopTest {
 protected:
  EarlyStartWindow() : DesktopTest("desktop-early-start") {}
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
  }
  options::Options opts() { return e2e::ShownDesktop::plain_options(data_dir_, project_); }
};

TEST_F(EarlyStartWindow, TheFirstFrameShowsTheListTheStartBrought) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  auto early = sync::EarlyStart::begin(core_, data_dir_);
  ASSERT_TRUE(early);
  ASSERT_TRUE(wait_for([&] { return early->sync_ended(); }));
  EarlyWindow win(opts(), core_, early);
  win.window->draw_if_needed();
  EXPECT_TRUE(win.d().synced()) << win.d().status();
  EXPECT_TRUE(win.window->find(ui::ElementId(sidebar::row_id(launch))))
      << "the first frame lacks the session's row";
  EXPECT_FALSE(win.window->find("empty-state"))
      << "the first frame shows the page of a pane without a run";
  // The window's connection is the start's: nothing is left to take.
  EXPECT_FALSE(early->take_client());
  ASSERT_TRUE(win.until([&] { return !win.d().busy(); })) << win.d().status();
}

TEST_F(EarlyStartWindow, AStartStillConnectingIsWaitedForAndItsConnectionTaken) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  HeldSpawner held;
  auto early = sync::EarlyStart::begin(core_, data_dir_, held);
  ASSERT_TRUE(early);
  EarlyWindow win(opts(), core_, early);
  win.window->draw_if_needed();
  EXPECT_FALSE(win.d().synced());
  held.release();
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.window->find(ui::ElementId(sidebar::row_id(launch)));
  })) << win.d().status();
  EXPECT_FALSE(early->take_client());
  ASSERT_TRUE(wait_for([&] { return early->sync_ended(); }));
}

TEST_F(EarlyStartWindow, AFailedStartSaysWhatTheWindowsOwnConnectSays) {
  const std::string missing = (root_ / "no-such-core").string();
  auto early = sync::EarlyStart::begin(missing, data_dir_);
  ASSERT_TRUE(early);
  ASSERT_TRUE(wait_for([&] { return early->sync_ended(); }));
  std::string told;
  {
    EarlyWindow win(opts(), missing, early);
    ASSERT_TRUE(win.until([&] { return !win.d().busy(); }));
    told = win.d().status();
  }
  EarlyWindow own(opts(), missing, nullptr);
  ASSERT_TRUE(own.until([&] { return !own.d().busy(); }));
  EXPECT_FALSE(told.empty());
  EXPECT_NE(told, sync::connecting_text);
  EXPECT_EQ(told, own.d().status());
}

TEST_F(EarlyStartWindow, AStartWithoutItsThreadLeavesTheWindowToConnect) {
  const auto launch = open_shell();
  ASSERT_FALSE(launch.empty());
  RefusingSpawner refusing;
  auto early = sync::EarlyStart::begin(core_, data_dir_, refusing);
  EXPECT_FALSE(early);
  EarlyWindow win(opts(), core_, early);
  ASSERT_TRUE(win.until([&] {
    return win.d().synced() && win.window->find(ui::ElementId(sidebar::row_id(launch)));
  })) << win.d().status();
}

}  // namespace
}  // namespace tarv::app
