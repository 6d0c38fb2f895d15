// Success notices leave the status line once read; warnings stay.
#include <gtest/gtest.h>

#include "root/desktop.hpp"
#include "root/tests/offline_desktop.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::app {
namespace {

struct Fixture : app::testing::OfflineDesktop {
  Fixture() {
    open_window();
    // The failed connect writes a status of its own, so it has to finish before a test sets a
    // notice.
    t->run_until([&] { return !desktop.read().busy(); }, ui::Millis(10000));
  }
  void say(status::NoticeTone tone, const std::string& text) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.set_notice(tone, text);
      cx.notify();
    });
    w->get("status-line");
  }
  std::string shown() {
    w->get("status-line");
    return desktop.read().status();
  }
  // Moves the test app's clock, then lets the work that came due run before the text is read.
  void wait(int ms) {
    t.advance(ui::Millis(ms));
    t.run_until_idle();
  }
};

TEST(NoticeDismissal, ASuccessNoticeGoesAfterFiveSecondsAndAWarningStays) {
  ui::testing::ensure_qt();
  Fixture f;
  f.say(status::NoticeTone::Success, "已保存。");
  f.wait(4900);
  EXPECT_EQ(f.shown(), "已保存。");
  f.wait(200);
  EXPECT_EQ(f.shown(), "");

  // A newer text in its place restarts the count for that text.
  f.say(status::NoticeTone::Success, "第一条。");
  f.wait(3000);
  f.say(status::NoticeTone::Success, "第二条。");
  // 6000 ms after the first text its five seconds are over, but the second is only 3000 ms old;
  // the next 2100 take it to 5100.
  f.wait(3000);
  EXPECT_EQ(f.shown(), "第二条。");
  f.wait(2100);
  EXPECT_EQ(f.shown(), "");

  f.say(status::NoticeTone::Warning, "无法保存。");
  // Four times the span that clears a success notice.
  f.wait(20000);
  EXPECT_EQ(f.shown(), "无法保存。");
}

}  // namespace
}  // namespace tarv::app
