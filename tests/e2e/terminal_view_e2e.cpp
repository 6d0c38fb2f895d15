// The desktop's terminal view against a real service, in a real window of
// the UI layer's offscreen mode: a shell session's prompt is painted, typed
// keys reach the shell and their echo is painted, and after the service is
// killed with SIGKILL the pane area builds a fresh view on the new
// connection that shows the same screen.

#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "panes/live_terminals.hpp"
#include "processes_in.hpp"
#include "service_test.hpp"
#include "wait_until.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace tarv::app {
namespace {

using e2e::all_gone;
using e2e::processes_in;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using terminal::TerminalView;

// The window's stand-in: one pane showing one run through the pane area's
// live terminal views; a new connection drops every view, as the window's
// connection handling does.
struct Host {
  panes::LiveTerminals live;
  std::vector<panes::PaneRun> runs;
  panes::PaneContext pane;
  std::vector<terminal::TerminalEvent> events;

  ui::Element render(ui::Window& w, ui::Context<Host>& cx) {
    live.maintain<Host>(cx, w, runs, pane,
                        [](Host& h, const std::string&, const terminal::TerminalEvent& e,
                           ui::Context<Host>&) { h.events.push_back(e); });
    auto root = ui::div().id("pane-area").size_full().p(ui::px(8));
    if (!runs.empty())
      if (auto v = live.view(runs.front().launch_id))
        root = std::move(root).child(ui::div().size_full().child(ui::cached_view(*v)));
    return root;
  }
};

class TerminalViewAgainstService : public e2e::ServiceTest {
 protected:
  TerminalViewAgainstService() : ServiceTest("terminal-e2e") {}

  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The shell reads no start-up files, so its prompt is the one set here.
    const fs::path shell = root_ / "shell";
    {
      std::ofstream out(shell);
      out << "#!/bin/sh\nexec /bin/bash --norc --noprofile \"$@\"\n";
    }
    fs::permissions(shell, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("SHELL", shell.c_str(), 1);
    ::setenv("PS1", "tarv-e2e$ ", 1);
    app_ = std::make_unique<ui::testing::TestApp>();
  }

  void TearDown() override {
    host_.reset();
    app_.reset();
    if (client_) client_->close();
    client_.reset();
    ServiceTest::TearDown();
  }

  // Runs the window's loop (and its manual clock) until `ready`.
  bool pump_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      (*app_)->run_until([&] { return ready(); }, ui::Millis(20));
      app_->advance(ui::Millis(16));
      window_->window().draw_if_needed();
      if (ready()) return true;
    }
    return ready();
  }

  void connect() {
    auto connected = client::CoreClient::connect(core_, data_dir_);
    ASSERT_TRUE(connected) << connected.error().message();
    client_ = *connected;
  }

  std::string open_shell() {
    protocol::OpenParams params;
    params.caller_id = "terminal-e2e";
    params.request_id = "open-shell";
    params.cwd = root_.string();
    params.executable = "/bin/bash";
    params.args = {"--norc", "--noprofile", "-i"};
    params.cols = 80;
    params.rows = 24;
    auto opened = client_->call<protocol::SessionOpen>(params);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return opened ? opened->session.launch_id : std::string();
  }

  void show(const std::string& launch) {
    host_ = (*app_)->new_entity<Host>([&](ui::Context<Host>&) {
      Host h;
      h.runs = {{launch, panes::RunPhase::Running, true, true}};
      h.pane.client = client_;
      h.pane.connection_ready = true;
      h.pane.sessions_synced = true;
      h.pane.focus_selected = true;
      return h;
    });
    window_.emplace(app_->open({900, 560}, *host_));
  }

  std::optional<ui::Entity<TerminalView>> view() const {
    return host_->read().live.view(host_->read().runs.front().launch_id);
  }
  std::string screen() const {
    auto v = view();
    return v && v->read().grid()->vt ? v->read().grid()->vt->screen_text() : std::string();
  }

  // Dark pixels of the default background do not count; glyphs do.
  int ink_in_row(const QImage& image, const terminal::Grid& g, int row, int first_col,
                 int last_col) const {
    const auto bg = vt::scheme_background(g.scheme);
    int ink = 0;
    const int x0 = int(g.origin.x + first_col * g.cell.width);
    const int x1 = int(g.origin.x + (last_col + 1) * g.cell.width);
    const int y0 = int(g.origin.y + row * g.cell.height);
    const int y1 = int(g.origin.y + (row + 1) * g.cell.height);
    for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - bg.r) + std::abs(c.green() - bg.g) + std::abs(c.blue() - bg.b) > 150)
          ++ink;
      }
    return ink;
  }

  QImage shot(const std::string& name) {
    const std::string path = (root_ / (name + ".png")).string();
    EXPECT_TRUE(window_->screenshot(path));
    return QImage(QString::fromStdString(path));
  }

  // The screen row that holds `needle` (first match), or -1.
  int row_of(const std::string& needle) const {
    const std::string text = screen();
    std::size_t at = 0;
    for (int row = 0; at <= text.size(); ++row) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      if (text.substr(at, end - at).find(needle) != std::string::npos) return row;
      at = end + 1;
    }
    return -1;
  }

  std::shared_ptr<client::CoreClient> client_;
  std::unique_ptr<ui::testing::TestApp> app_;
  std::optional<ui::Entity<Host>> host_;
  std::optional<ui::testing::TestWindow> window_;
};

TEST_F(TerminalViewAgainstService, ThePromptIsPaintedAndTypedKeysEchoInTheView) {
  connect();
  const std::string launch = open_shell();
  ASSERT_FALSE(launch.empty());
  show(launch);

  ASSERT_TRUE(pump_until([&] { return view() && view()->read().ready(); }))
      << (view() ? view()->read().status() : "no view");
  ASSERT_TRUE(pump_until([&] { return screen().find("$") != std::string::npos; })) << screen();
  EXPECT_TRUE(view()->read().status().empty());
  EXPECT_TRUE(pump_until([&] {
    return view()->read().grid()->focus_sent == terminal::FocusSent::On;
  })) << "focused "
      << view()->read().grid()->focused << " handle "
      << view()->read().focus_handle().is_focused(window_->window()) << " active "
      << window_->window().is_active() << " sent " << int(view()->read().grid()->focus_sent);

  const terminal::Grid& g = *view()->read().grid();
  // The terminal takes the pane's size: asked of the service, confirmed by it.
  ASSERT_TRUE(pump_until([&] {
    return g.desired_size && g.vt->cols() == g.desired_size->cols &&
           g.vt->rows() == g.desired_size->rows && !g.pending_resize;
  }));
  EXPECT_EQ(g.vt->cols(), (900 - 16 - 36) / int(g.cell.width));
  const int prompt_row = row_of("$");
  ASSERT_GE(prompt_row, 0);
  QImage before = shot("prompt");
  ASSERT_TRUE(g.painted_cursor.has_value());
  const int cursor_col = g.painted_cursor->col;
  EXPECT_GT(ink_in_row(before, g, prompt_row, 0, cursor_col - 1), 20) << "prompt not painted";
  EXPECT_LT(ink_in_row(before, g, prompt_row, cursor_col + 2, cursor_col + 20), 5);

  window_->type("echo view-$((6*7))");
  ASSERT_TRUE(pump_until([&] { return screen().find("echo view-$((6*7))") != std::string::npos; }))
      << screen();
  QImage typed = shot("typed");
  EXPECT_GT(ink_in_row(typed, g, prompt_row, cursor_col + 2, cursor_col + 20), 40)
      << "echo not painted";

  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return row_of("view-42") > prompt_row; })) << screen();
  const int answer_row = row_of("view-42");
  ASSERT_TRUE(pump_until([&] {
    QImage now = shot("answer");
    return ink_in_row(now, g, answer_row, 0, 6) > 20;
  })) << "answer not painted";
  // Enter with an exact draft names the prompt for the turn log.
  bool submitted = false;
  for (const auto& e : host_->read().events)
    if (auto* p = std::get_if<terminal::terminal_event::PromptSubmitted>(&e))
      submitted = submitted || p->text == "echo view-$((6*7))";
  EXPECT_TRUE(submitted);
}

TEST_F(TerminalViewAgainstService, TextTypedByTheDesktopWaitsForTheUsersEnter) {
  connect();
  const std::string launch = open_shell();
  ASSERT_FALSE(launch.empty());
  show(launch);
  ASSERT_TRUE(pump_until([&] {
    return view() && view()->read().ready() && screen().find("$") != std::string::npos &&
           view()->read().grid()->focus_sent == terminal::FocusSent::On;
  }));
  bool typed = false;
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    typed = v.type_text("echo typed-$((2*3))\n", cx);
  });
  ASSERT_TRUE(typed);
  ASSERT_TRUE(pump_until([&] { return screen().find("echo typed-$((2*3))") != std::string::npos; }))
      << screen();
  // Given time, the line still waits: nothing ran.
  pump_until([] { return false; }, 700ms);
  EXPECT_EQ(screen().find("typed-6"), std::string::npos) << screen();
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("typed-6") != std::string::npos; }))
      << screen();
}

TEST_F(TerminalViewAgainstService, AfterTheServiceIsKilledAFreshViewShowsTheSameScreen) {
  connect();
  const std::string launch = open_shell();
  ASSERT_FALSE(launch.empty());
  show(launch);
  ASSERT_TRUE(pump_until(
      [&] { return view() && view()->read().ready() && screen().find("$") != std::string::npos; }));
  ASSERT_TRUE(
      pump_until([&] { return view()->read().grid()->focus_sent == terminal::FocusSent::On; }));
  window_->type("echo before-$((6*7))");
  window_->press("enter");
  // The answer and the next prompt: the screen is settled.
  ASSERT_TRUE(pump_until([&] {
    return screen().find("before-42\ntarv-e2e$") != std::string::npos;
  })) << screen();
  const std::string screen_before = screen();
  const auto first_view = view();
  const std::string instance = client_->hello()->core_instance_id;
  auto connection = client_->subscribe_connection();

  // A second service may be starting and about to give way to the running
  // one (it finds the lock taken): end every service of this folder.
  auto services = processes_in("serve", data_dir_);
  ASSERT_FALSE(services.empty());
  for (pid_t pid : services) ::kill(pid, SIGKILL);
  ASSERT_TRUE(e2e::wait_until([&] { return all_gone(services); }, 5s));

  // The window drops every view when a new connection is ready; the next
  // render attaches a fresh one to the same run.
  bool reconnected = false;
  ASSERT_TRUE(pump_until(
      [&] {
        while (auto e = connection.try_recv()) {
          if (e->state == client::ConnectionState::Ready && e->core_instance_id &&
              *e->core_instance_id != instance && !reconnected) {
            reconnected = true;
            host_->update([](Host& h, ui::Context<Host>& cx) {
              h.live.reset();
              cx.notify();
            });
          }
        }
        return reconnected;
      },
      30s));
  ASSERT_TRUE(pump_until([&] {
    auto v = view();
    return v && !(*v == *first_view) && v->read().ready() &&
           screen().find("before-42") != std::string::npos;
  })) << screen();
  EXPECT_EQ(screen(), screen_before);
  const terminal::Grid& g = *view()->read().grid();
  const int row = row_of("before-42");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(pump_until([&] { return ink_in_row(shot("rebuilt"), g, row, 0, 8) > 20; }))
      << "the rebuilt screen is not painted";

  // And the fresh view takes keys.
  ASSERT_TRUE(pump_until([&] { return g.focus_sent == terminal::FocusSent::On; }));
  window_->type("echo after-$((7*6))");
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("\nafter-42") != std::string::npos; }))
      << screen();
}

}  // namespace
}  // namespace tarv::app
