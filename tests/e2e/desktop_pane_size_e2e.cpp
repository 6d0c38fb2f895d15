// A pane's size reaching its terminal, offscreen against a real service:
// an agent's pane (a stand-in program where the service looks for the
// agent) narrowed and widened by the window's own layout (the files
// panel, the activity board, the terminal font size, the window's size)
// gives its terminal the pane's columns at once. The program hears the new
// size (it redraws on SIGWINCH and prints the size it is given), and a
// long line it printed is wrapped at the pane's width in the view's rows.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in agent: answers the service's version probe; otherwise
// prints one line longer than any pane is wide, then redraws on every
// SIGWINCH as an agent does: its size line, read from its terminal.
constexpr const char* stand_in_agent =
    "#!/bin/sh\n"
    "if [ \"$1\" = --version ]; then echo '2.1.0 (Claude Code)'; exit 0; fi\n"
    "i=0; line=''\n"
    "while [ $i -lt 60 ]; do line=\"${line}0123456789\"; i=$((i+1)); done\n"
    "echo \"L${line}E\"\n"
    "n=0\n"
    "printf '\\033[?1004h\\033[?2004h'\n"
    "redraw() { n=$((n+1)); set -- $(stty size); printf '\\033[?2026h'; echo \"size $n "
    "${2}x${1}\"; printf '\\033[?2026l'; }\n"
    "trap redraw WINCH\n"
    "echo ready\n"
    "t=0; while :; do t=$((t+1)); printf '\\033[?2026h\\r* %s\\033[?2026l' $t; sleep 0.1 & wait "
    "$!; done\n";

std::string text_at(const json::Value& v, std::initializer_list<const char*> path) {
  const json::Value* at = &v;
  for (const char* key : path) {
    at = at->is_object() ? at->find(key) : nullptr;
    if (!at) return {};
  }
  return at->is_string() ? at->as_string() : std::string();
}

class PaneSize : public e2e::DesktopTest {
 protected:
  PaneSize() : DesktopTest("pane-size") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
    const fs::path bin = fs::path(std::getenv("HOME")) / ".local" / "bin";
    fs::create_directories(bin);
    agent_ = bin / "claude";
    std::ofstream(agent_) << stand_in_agent;
    fs::permissions(agent_, fs::perms::owner_all);
  }

  void TearDown() override {
    pace_.reset();
    shown_.reset();
    DesktopTest::TearDown();
  }

  std::optional<json::Value> call(const std::string& method, json::Object params) {
    auto value = json::parse(
        e2e::program_output({core_, "rpc", method, json::write(json::Value(std::move(params))),
                             "--data-dir", data_dir_.string()}));
    if (!value || !value->is_object()) return std::nullopt;
    return std::move(*value);
  }

  // The stand-in opened as the service's agent launcher opens it.
  std::string open_agent() {
    std::string revision;
    if (auto listed = call("launcher.list", {}))
      if (const auto* all = listed->find("launchers"); all && all->is_array())
        for (const auto& l : all->as_array())
          if (text_at(l, {"id"}) == "claude-code") revision = text_at(l, {"integration_revision"});
    json::Object params;
    params.set("caller_id", "pane-size-e2e");
    params.set("request_id", "00000000-0000-4000-8000-000000000001");
    params.set("cwd", project_.string());
    params.set("executable", agent_.string());
    params.set("args", json::Value(json::Array{}));
    params.set("launcher_id", "claude-code");
    params.set("provider_id", "claude-code");
    params.set("integration_revision", revision);
    auto reply = call("session.open", std::move(params));
    return reply ? text_at(*reply, {"session", "launch_id"}) : std::string();
  }

  const terminal::Grid* grid() {
    auto view = shown_->d().terminals().view(launch_);
    return view ? view->read().grid().get() : nullptr;
  }
  std::string screen() { return shown_->screen(launch_); }
  // The window's clock runs as the real window's does: a view hidden with
  // output still to read (the agent's pane while the shell's is shown)
  // reads on after a pause on that clock, and would wait for good on a
  // clock that stands still.
  bool until(const std::function<bool()>& f) {
    return shown_->until([&] {
      pace_->keep();
      return f();
    });
  }

  // The pane's columns and rows as its view measures them.
  std::optional<terminal::GridSize> desired() {
    const auto* g = grid();
    return g && g->desired_size ? g->desired_size : std::nullopt;
  }
  // Whether the view's emulator and the program both have the pane's size:
  // the program's last redraw printed it.
  bool settled() {
    const auto* g = grid();
    if (!g || !g->vt || !g->ready || !g->desired_size) return false;
    const auto want = *g->desired_size;
    if (g->vt->cols() != want.cols || g->vt->rows() != want.rows) return false;
    return last_size_line() == fmt::format("{}x{}", want.cols, want.rows);
  }
  // The size the program printed last ("COLSxROWS"), or empty.
  std::string last_size_line() {
    std::istringstream in(screen());
    std::string line, last;
    while (std::getline(in, line)) {
      const auto at = line.find("size ");
      if (at == std::string::npos) continue;
      std::istringstream words(line.substr(at + 5));
      std::string count, size;
      words >> count >> size;
      if (!size.empty()) last = size;
    }
    return last;
  }
  // The rows of the long line as the view shows them: every row of it but
  // the last is as wide as the terminal, and together they hold it whole.
  void long_line_wraps_at(std::uint16_t cols) {
    std::istringstream in(screen());
    std::string line, joined;
    std::vector<std::size_t> widths;
    bool in_line = false;
    while (std::getline(in, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!in_line && line.starts_with("L0123")) in_line = true;
      if (!in_line) continue;
      widths.push_back(line.size());
      joined += line;
      if (line.ends_with("E")) break;
    }
    ASSERT_FALSE(widths.empty()) << screen();
    EXPECT_EQ(joined.size(), 602u) << screen();
    for (std::size_t i = 0; i + 1 < widths.size(); ++i)
      EXPECT_EQ(widths[i], cols) << "row " << i << "\n" << screen();
    EXPECT_LE(widths.back(), cols);
  }

  // The window on the stand-in's session, once its terminal has the
  // pane's size.
  void show_agent() {
    launch_ = open_agent();
    ASSERT_FALSE(launch_.empty());
    ui::testing::ensure_qt();
    shown_.emplace(data_dir_, project_, core_, ui::Size{1200, 760});
    pace_.emplace(shown_->t);
    ASSERT_TRUE(until([&] { return shown_->d().synced(); })) << shown_->d().status();
    shown_->command(commands::SelectSession{launch_});
    ASSERT_TRUE(until([&] { return screen().find("ready") != std::string::npos && settled(); }))
        << sizes();
  }
  // The pane's, the view's and the program's sizes, for a failure.
  std::string sizes() {
    const auto* g = grid();
    if (!g || !g->vt) return "no view";
    const auto want = g->desired_size.value_or(terminal::GridSize{});
    return fmt::format("pane {}x{} terminal {}x{} program {} waiting {}\n{}", want.cols, want.rows,
                       g->vt->cols(), g->vt->rows(), last_size_line(),
                       g->pending_resize.has_value(), screen());
  }

  fs::path agent_;
  std::string launch_;
  std::optional<e2e::ShownDesktop> shown_;
  std::optional<e2e::RealPace> pace_;
};

// A change of the window's layout that gives the pane another width, and
// the one that gives its width back.
struct LayoutChange {
  const char* name;
  std::function<void(e2e::ShownDesktop&)> change, back;
};

TEST_F(PaneSize, AnAgentPaneTakesEveryNewSizeOfItsPaneAtOnce) {
  show_agent();
  auto& s = *shown_;
  const std::vector<LayoutChange> changes{
      {"files panel", [](e2e::ShownDesktop& w) { w.command(commands::ToggleFiles{}); },
       [](e2e::ShownDesktop& w) { w.command(commands::ToggleFiles{}); }},
      {"sidebar", [](e2e::ShownDesktop& w) { w.command(commands::ToggleSidebar{}); },
       [](e2e::ShownDesktop& w) { w.command(commands::ToggleSidebar{}); }},
      {"font size",
       [](e2e::ShownDesktop& w) {
         w.command(commands::ZoomFont{1, 4});
       },
       [](e2e::ShownDesktop& w) {
         w.command(commands::ZoomFont{0, 0});
       }},
      {"window size",
       [](e2e::ShownDesktop& w) {
         w.w->resize({900, 640});
       },
       [](e2e::ShownDesktop& w) {
         w.w->resize({1200, 760});
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    const auto before = *desired();
    change.change(s);
    ASSERT_TRUE(until([&] { return desired() && desired()->cols != before.cols; }));
    ASSERT_TRUE(until([&] { return settled(); })) << sizes();
    long_line_wraps_at(desired()->cols);

    change.back(s);
    ASSERT_TRUE(until([&] { return desired() && desired()->cols == before.cols; }));
    ASSERT_TRUE(until([&] { return settled(); })) << sizes();
    long_line_wraps_at(desired()->cols);
  }

  // A view kept while another session is shown is measured again when it
  // comes back, and asks for the width its pane has by then.
  const auto shell = open_shell();
  ASSERT_FALSE(shell.empty());
  const auto before = *desired();
  ASSERT_TRUE(until([&] {
    return std::ranges::any_of(s.d().data().sessions,
                               [&](const protocol::Session& x) { return x.launch_id == shell; });
  }));
  s.command(commands::SelectSession{shell});
  ASSERT_TRUE(until([&] { return s.prompt(shell); })) << s.screen(shell);
  s.command(commands::ToggleFiles{});
  s.t.run_until_idle();
  s.command(commands::SelectSession{launch_});
  ASSERT_TRUE(until([&] { return desired() && desired()->cols != before.cols; }));
  ASSERT_TRUE(until([&] { return settled(); })) << sizes();
  long_line_wraps_at(desired()->cols);
}

// Another viewer of the run attaching (a second window, a view made again)
// while the pane is typed into leaves the size with the pane: its resizes
// still reach the program and the view, and its keys still count.
TEST_F(PaneSize, AnotherViewerAttachingLeavesTheSizeWithThePaneTypedInto) {
  show_agent();
  auto& s = *shown_;
  ASSERT_TRUE(until([&] { return grid()->focus_sent == terminal::FocusSent::On; }));
  auto other = client::CoreClient::connect(core_, data_dir_);
  ASSERT_TRUE(other) << other.error().message();
  auto watching = (*other)->attach(launch_, 80, 24, false);
  ASSERT_TRUE(watching) << watching.error().message();

  const auto before = *desired();
  s.command(commands::ToggleFiles{});
  ASSERT_TRUE(until([&] { return desired() && desired()->cols != before.cols; }));
  ASSERT_TRUE(until([&] { return settled(); })) << sizes();
  long_line_wraps_at(desired()->cols);
  s.command(commands::ToggleFiles{});
  ASSERT_TRUE(until([&] { return desired() && desired()->cols == before.cols; }));
  ASSERT_TRUE(until([&] { return settled(); })) << sizes();
  long_line_wraps_at(desired()->cols);
}

}  // namespace
}  // namespace tarv::app
