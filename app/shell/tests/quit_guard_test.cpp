// The quit guard in a real (offscreen) application: quit requests become
// close requests, a window whose check refuses keeps the application up,
// and SIGTERM arrives as a quit request on the UI thread.

#include "shell/quit_guard.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"

namespace tarv::platform {
namespace {

struct Fixture {
  ui::testing::TestApp t;
  int asked = 0;
  bool agree = true;
  std::shared_ptr<QuitGuardState> state;
  ui::testing::TestWindow w;

  Fixture() : w(t.open({300, 200}, [](ui::Window&) { return ui::div().size_full(); })) {
    state = install_quit_guard(t.app(), [this](ui::Window&) {
      ++asked;
      return agree;
    });
  }
};

TEST(QuitGuard, AQuitRequestClosesTheWindowsThenLetsTheQuitThrough) {
  Fixture f;
  EXPECT_FALSE(f.t->request_quit());
  EXPECT_FALSE(f.t->request_quit());  // pending: refused, not forwarded again
  f.t.run_until_idle();
  EXPECT_EQ(f.asked, 1);
  EXPECT_TRUE(f.t->windows().empty());
  EXPECT_TRUE(f.state->allowed);
  EXPECT_FALSE(f.state->pending);
  EXPECT_TRUE(f.t->request_quit());
  EXPECT_EQ(f.asked, 1);
}

TEST(QuitGuard, AWindowThatRefusesKeepsTheApplicationRunning) {
  Fixture f;
  f.agree = false;
  EXPECT_FALSE(f.t->request_quit());
  f.t.run_until_idle();
  EXPECT_EQ(f.t->windows().size(), 1u);
  EXPECT_FALSE(f.state->allowed);
  EXPECT_FALSE(f.state->pending);
  // The next request asks again; this time the window agrees.
  f.agree = true;
  EXPECT_FALSE(f.t->request_quit());
  f.t.run_until_idle();
  EXPECT_EQ(f.asked, 2);
  EXPECT_TRUE(f.state->allowed);
}

TEST(QuitGuard, TerminationSignalsAreQuitRequests) {
  Fixture f;
  f.agree = false;
  {
    QuitSignals signals(f.t.app());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(f.t->run_until([&] { return f.asked == 1; }, ui::Millis(5000)));
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(f.t->run_until([&] { return f.asked == 2; }, ui::Millis(5000)));
  }
  EXPECT_EQ(f.t->windows().size(), 1u);
  // Once the signals are released the defaults are back.
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace tarv::platform
