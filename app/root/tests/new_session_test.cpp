// A session the window opened, against a scripted service: it is selected
// like any other run, so the multi-project wall it was opened from is left
// for the new run's project; the text it was opened with is typed into its
// terminal once the program is ready, and never submitted.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "root/tests/scripted_desktop.hpp"
#include "sidebar/tests/sessions.hpp"
#include "tarv/protocol/terminal_attach.hpp"

namespace tarv::app {
namespace {

std::string param_text(const json::Value& v, const char* key) {
  const auto* f = v.find(key);
  return f && f->is_string() ? f->as_string() : std::string();
}

// Runs "a" and "b" on the wall; the service starts every open as run "l-n".
struct WallOfTwo : app::testing::ScriptedDesktop {
  WallOfTwo()
      : ScriptedDesktop({app::testing::session("a", "/p"), app::testing::session("b", "/q")},
                        {1100, 700}) {
    answers["session.open"] = [](const json::Value& p) {
      protocol::Launched l;
      l.session = app::testing::session("n", "/p");
      l.operation_state = protocol::OperationState::Succeeded;
      l.request_id = param_text(p, "request_id");
      return json::to_value(l);
    };
  }
  bool wall_open() { return d().pane_state().boards.wall_open; }
  bool on_the_wall() {
    if (!link || !serve_until([&] { return d().synced(); })) return false;
    run(commands::SelectSession{"l-a"});
    run(commands::WallAdd{"l-a"});
    run(commands::WallAdd{"l-b"});
    if (!wall_open()) run(commands::ToggleWall{});
    t.run_until_idle();
    return wall_open();
  }
};

TEST(NewSessionSelection, ASessionOpenedFromTheWallLeavesItAndIsSelected) {
  ui::testing::ensure_qt();
  WallOfTwo s;
  ASSERT_TRUE(s.on_the_wall()) << s.d().status();
  s.run(commands::TypeInShell{"安装", "npm i -g agent"});
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-n"; })) << s.d().status();
  EXPECT_EQ(s.count("session.open"), 1u);
  EXPECT_FALSE(s.wall_open()) << "the new run is shown in its project, not behind the wall";
}

}  // namespace
}  // namespace tarv::app
