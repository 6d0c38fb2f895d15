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

// Each join of the new run's terminal gets a stream channel of its own,
// where its program shows a prompt and then stays quiet.
struct ShellWithPrompt : WallOfTwo {
  std::uint32_t channel = 6;
  ShellWithPrompt() {
    answers["terminal.attach"] = [this](const json::Value& p) {
      protocol::AttachResult r;
      r.channel = ++channel;
      rounds_attached = 0;
      r.launch_id = param_text(p, "launch_id");
      r.cols = 80;
      r.rows = 24;
      prompt_due = r.launch_id == "l-n";
      return json::to_value(r);
    };
  }
  bool prompt_due = false;
  int rounds_attached = 0;
  // What the window typed on the terminals' channels.
  std::string typed() {
    std::string out;
    for (const auto& f : streams)
      if (f.kind == protocol::frame_kind::data) out += client::testing::text_of(f.payload);
    return out;
  }
  // The prefill waits on the window's clock and on the program's quiet:
  // both move until `done`.
  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // The prompt a few turns after the last join: the view may join
      // again once its size settles, and only the join it keeps shows it.
      if (prompt_due && ++rounds_attached > 3) {
        prompt_due = false;
        const std::string prompt = "$ ";
        link->send(protocol::Frame{channel, protocol::frame_kind::data,
                                   protocol::Bytes(prompt.begin(), prompt.end())});
      }
      if (done()) return true;
      t.advance(ui::Millis(150));
      serve_until([] { return false; }, 5);
    }
    return done();
  }
};

TEST(NewSessionSelection, TheTextASessionOpenedWithIsTypedIntoItsTerminalNotSubmitted) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // The scripted prompt is sent a few rounds after the view's last join and
  // the prefill waits for it to go quiet on the real clock; at the checkers'
  // pace the view joins again after the prompt, which it then never sees
  // (seen under both: 117 s, no text typed). The real service shows a
  // joining view its screen.
  GTEST_SKIP() << "the scripted prompt's rounds at the checkers' pace";
#endif
  ui::testing::ensure_qt();
  ShellWithPrompt s;
  ASSERT_TRUE(s.link && s.serve_until([&] { return s.d().synced(); })) << s.d().status();
  // The keys reach a terminal only in the active window.
  s.w->window().activate();
  s.run(commands::TypeInShell{"安装", "npm i -g agent"});
  ASSERT_TRUE(s.serve_until([&] { return s.d().selected_launch() == "l-n"; })) << s.d().status();
  ASSERT_TRUE(s.wait_for([&] { return s.typed().find("npm i -g agent") != std::string::npos; }))
      << s.typed() << " / " << s.d().status();
  EXPECT_TRUE(s.d().pending_prefills().empty());
  const auto typed = s.typed();
  EXPECT_EQ(typed.find_first_of("\r\n"), std::string::npos) << "the text was submitted";
}

}  // namespace
}  // namespace tarv::app
