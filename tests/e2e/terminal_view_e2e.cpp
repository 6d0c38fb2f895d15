// The desktop's terminal view against a real service, in a real window of
// the UI layer's offscreen mode: a shell session's prompt is painted, typed
// keys reach the shell and their echo is painted, and after the service is
// killed with SIGKILL the pane area builds a fresh view on the new
// connection that shows the same screen. The pointer and the clipboard
// reach the program too: pastes (bracketed when asked, else without
// control characters), dropped files as quoted paths, mouse reports in SGR
// form, a drag selection copied, and a program's hyperlink opened through
// the desktop's opener (a stand-in on the test's PATH). Saved snippets and
// queued commands are typed without running, waiting in order while the
// window is not active; Enter and Escape become key records in the
// Windows-style input mode; a click on the pinned prompt header scrolls back
// to that prompt; and a hand-off travels on the view's own stream.

#include <signal.h>
#include <unistd.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "panes/live_terminals.hpp"
#include "processes_in.hpp"
#include "service_test.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/keys.hpp"
#include "terminal/paste.hpp"
#include "terminal/terminal_view.hpp"
#include "terminal/turns.hpp"
#include "wait_until.hpp"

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
    // The desktop's URL opener, as the view finds it on the PATH: a
    // stand-in that writes down what it was asked to open.
    fs::create_directories(root_ / "bin");
    {
      std::ofstream out(root_ / "bin" / "xdg-open");
      out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (root_ / "opened.tmp").string() << "'\nmv '"
          << (root_ / "opened.tmp").string() << "' '" << (root_ / "opened").string() << "'\n";
    }
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all, fs::perm_options::replace);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    app_ = std::make_unique<ui::testing::TestApp>();
  }

  void TearDown() override {
    if (!old_path_.empty()) ::setenv("PATH", old_path_.c_str(), 1);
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
      // A view whose stream was lost (a loaded machine reads the stream
      // too slowly) is made again at the pane area's next render once its
      // back-off has passed; the window renders on its own timers. (Asked
      // from the clock's start: any rebuild waiting, due or not.)
      if (host_ && window_ &&
          host_->read().live.next_rebuild_at(std::numeric_limits<double>::lowest()))
        window_->window().refresh();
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
    if (opened) session_id_ = opened->session.session_id;
    return opened ? opened->session.launch_id : std::string();
  }

  void show(const std::string& launch) {
    host_ = (*app_)->new_entity<Host>([&](ui::Context<Host>&) {
      Host h;
      h.runs = {{launch, panes::RunPhase::Running, true, true, root_.string()}};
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

  // A command line typed in one write (typed key by key, a long line
  // overruns the client's writer queue within one turn of the loop).
  void enter_command(const std::string& line) {
    bool typed = false;
    view()->update(
        [&](TerminalView& v, ui::Context<TerminalView>& cx) { typed = v.type_text(line, cx); });
    ASSERT_TRUE(typed);
    window_->press("enter");  // the same stream: it arrives after the line
  }

  // A shell in the view, ready for keys.
  void ready_shell() {
    connect();
    const std::string launch = open_shell();
    ASSERT_FALSE(launch.empty());
    show(launch);
    ASSERT_TRUE(pump_until([&] {
      return view() && view()->read().ready() && screen().find("$") != std::string::npos &&
             view()->read().grid()->focus_sent == terminal::FocusSent::On;
    })) << screen();
  }

  // Has the shell set the terminal `modes` (escape sequences as printf
  // writes them), switch it to raw input and keep the next `n` bytes it
  // reads; returns once the program is reading.
  void capture(const std::string& modes, std::size_t n) {
    // Each capture prints its own marker (the command line shows "1+N").
    const int mark = ++captures_;
    enter_command("printf '" + modes + "'; stty raw -echo; echo CAPTURE-$((1+" +
                  std::to_string(mark) + ")); head -c " + std::to_string(n) + " > " +
                  (root_ / "captured").string() + "; stty sane");
    const std::string marker = "\nCAPTURE-" + std::to_string(mark + 1);
    ASSERT_TRUE(pump_until([&] { return screen().find(marker) != std::string::npos; })) << screen();
  }
  std::string captured(std::size_t n) {
    const fs::path file = root_ / "captured";
    pump_until([&] {
      std::error_code ec;
      return fs::exists(file, ec) && fs::file_size(file, ec) >= n;
    });
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Puts a plain picture of that size and colour on the clipboard as PNG.
  void copy_image(int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    (*app_)->write_image_to_clipboard(std::string(png.constData(), std::size_t(png.size())));
  }

  // The window position of the middle of a cell.
  ui::Point cell_point(int col, int row) const {
    const terminal::Grid& g = *view()->read().grid();
    return {g.origin.x + (float(col) + 0.5f) * g.cell.width,
            g.origin.y + (float(row) + 0.5f) * g.cell.height};
  }

  std::string old_path_, session_id_;
  int captures_ = 0;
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

// Output that changes only the rows is painted into the frame the window
// shows: the view does not render, the rest of the window is not laid out
// again, and what the window keeps painted is what a whole painting shows.
TEST_F(TerminalViewAgainstService, OutputIsPaintedWithoutRenderingTheView) {
  ready_shell();
  enter_command("sleep 0.3; printf 'late-%s\\n' output");
  ASSERT_TRUE(pump_until([&] { return screen().find("printf 'late-%s") != std::string::npos; }))
      << screen();
  (void)window_->take_rendered_views();
  ASSERT_TRUE(pump_until([&] {
    const std::string text = screen();
    const auto at = text.find("\nlate-output");
    return at != std::string::npos && text.find('$', at) != std::string::npos;
  })) << screen();
  const auto rendered = window_->take_rendered_views();
  EXPECT_EQ(std::ranges::count(rendered, view()->id()), 0);
  EXPECT_LT(window_->kept_painting_mismatch(), 1e-4);
  // A key's echo likewise shows in the painting the window keeps.
  window_->type("z");
  ASSERT_TRUE(pump_until([&] { return screen().find("$ z") != std::string::npos; })) << screen();
  EXPECT_LT(window_->kept_painting_mismatch(), 1e-4);
}

TEST_F(TerminalViewAgainstService, APasswordTypedWhereNothingEchoesIsNeverAPrompt) {
  ready_shell();
  // The quotes keep the prompt's text off the command line.
  window_->type("read -s -p Sec''ret: x; echo got-${#x}");
  // The whole line echoed: a command whose end has not shown yet is taken
  // for text the program hid.
  ASSERT_TRUE(pump_until([&] { return screen().find("echo got-${#x}") != std::string::npos; }))
      << screen();
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("Secret:") != std::string::npos; }))
      << screen();
  window_->type("hunter2");
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("got-7") != std::string::npos; })) << screen();
  bool command = false;
  for (const auto& e : host_->read().events)
    if (auto* p = std::get_if<terminal::terminal_event::PromptSubmitted>(&e)) {
      EXPECT_EQ(p->text.find("hunter2"), std::string::npos) << p->text;
      command = command || p->text.starts_with("read -s");
    }
  EXPECT_TRUE(command) << "the echoed command line is a prompt";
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

TEST_F(TerminalViewAgainstService, PastesArriveBracketedWhenAskedAndWithoutControlsOtherwise) {
  ready_shell();
  struct Case {
    std::string modes, clipboard, expected;
  };
  const std::vector<Case> cases = {
      {"\\033[?2004h", "one\ntwo", "\x1b[200~one\ntwo\x1b[201~"},
      // Unbracketed: ESC and other controls are dropped, line ends become CR.
      {"\\033[?2004l",
       "a\x1b[31mb\x07"
       "c\r\nd\te",
       "a[31mbc\rd\te"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::error_code ignored;
    fs::remove(root_ / "captured", ignored);
    capture(c.modes, c.expected.size());
    (*app_)->write_to_clipboard(c.clipboard);
    window_->press("cmd-v");
    if (c.modes.find("2004l") != std::string::npos) {
      // Several lines without bracketed paste: the user is asked first.
      ASSERT_TRUE(pump_until([&] { return window_->open_prompt().has_value(); }));
      EXPECT_EQ(window_->open_prompt()->message, "将多行文本粘贴到终端？");
      window_->answer_prompt(1);
    }
    EXPECT_EQ(captured(c.expected.size()), c.expected);
  }
}

// A paste larger than a session takes at once would arrive cut: it is
// refused whole with its size and the limit, and the next paste arrives as
// it was.
TEST_F(TerminalViewAgainstService, APasteLargerThanTheSessionTakesIsRefusedWholeUpFront) {
  ready_shell();
  const std::string expected = "\x1b[200~after\x1b[201~";
  capture("\\033[?2004h", expected.size());
  (*app_)->write_to_clipboard(std::string(1536 * 1024, 'x'));
  window_->press("cmd-v");
  ASSERT_TRUE(pump_until([&] { return !view()->read().status().empty(); }));
  EXPECT_EQ(view()->read().status(),
            "粘贴的内容太大（1572876 字节，一次最多 1048576 字节），没有送出任何内容。");
  (*app_)->write_to_clipboard("after");
  window_->press("cmd-v");
  EXPECT_EQ(captured(expected.size()), expected);
}

TEST_F(TerminalViewAgainstService, ADroppedFilesQuotedPathArrives) {
  ready_shell();
  const fs::path file = root_ / "my notes's.txt";
  std::ofstream(file) << "x";
  const std::string expected = terminal::paste::dropped_paths_text({file.string()}).text;
  ASSERT_FALSE(expected.empty());
  capture("\\033[?2004l", expected.size());
  window_->drop_files(ui::ElementId("terminal-" + host_->read().runs.front().launch_id),
                      {file.string()});
  EXPECT_EQ(captured(expected.size()), expected);
}

TEST_F(TerminalViewAgainstService, ARefusedDropStaysInTheStatusUntilDismissed) {
  ready_shell();
  // The shell's next output rightly clears the status, so it goes quiet
  // first: the rest of its prompt has been printed once this line shows.
  enter_command("printf 'quiet-%s\\n' now; sleep 600");
  ASSERT_TRUE(pump_until([&] { return row_of("quiet-now") >= 0; })) << screen();
  window_->drop_files(ui::ElementId("terminal-" + host_->read().runs.front().launch_id),
                      {(root_ / "bad\x1b[31mname").string()});
  const std::string refused = "文件路径包含不安全的控制字符，已跳过粘贴。";
  ASSERT_TRUE(pump_until([&] { return view()->read().status() == refused; }))
      << view()->read().status();
  // Time passing alone does not take it away.
  app_->advance(ui::Millis(6000));
  window_->window().draw_if_needed();
  EXPECT_EQ(view()->read().status(), refused);
}

TEST_F(TerminalViewAgainstService, MouseReportsReachAProgramInSgrMode) {
  ready_shell();
  // A press and a release on the cell at column 4, row 2.
  const std::string expected = "\x1b[<0;5;3M\x1b[<0;5;3m";
  capture("\\033[?1000h\\033[?1006h", expected.size());
  window_->click(cell_point(4, 2));
  EXPECT_EQ(captured(expected.size()), expected);
}

TEST_F(TerminalViewAgainstService, ADragSelectsTextAndCopyPutsItOnTheClipboard) {
  ready_shell();
  window_->type("echo sel-$((40+2))-end");
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return row_of("sel-42-end") > row_of("echo sel-"); })) << screen();
  const int row = row_of("sel-42-end");
  (*app_)->write_to_clipboard("before");
  window_->drag(cell_point(0, row), cell_point(5, row));
  pump_until([] { return false; }, 100ms);
  window_->press("cmd-c");
  EXPECT_EQ((*app_)->read_from_clipboard().value_or(""), "sel-42");
  // The selection is painted: the accent shows behind the selected cells.
  EXPECT_TRUE((*view()->read().grid()->painted_rows[row])[2].selected);
}

TEST_F(TerminalViewAgainstService,
       ARightClickOnOnlySelectedBlanksOpensTheTerminalMenuNotTheSelections) {
  ready_shell();
  // Two ideographic spaces (U+3000, two cells each) between the words:
  // blanks the terminal keeps in what it copies, as it does a CJK text's.
  window_->type("echo \"wide$((0))\xE3\x80\x80\xE3\x80\x80gap\"");
  window_->press("enter");
  // The answer and the next prompt: the screen is settled (a prompt still
  // to come could scroll the row away under the drag).
  ASSERT_TRUE(pump_until([&] {
    return screen().find("wide0\xE3\x80\x80\xE3\x80\x80gap\ntarv-e2e$") != std::string::npos;
  })) << screen();
  const int row = row_of("wide0\xE3\x80\x80\xE3\x80\x80gap");
  auto menus = [&] {
    int selection = 0, context = 0;
    std::string selected;
    for (const auto& e : host_->read().events) {
      if (auto* m = std::get_if<terminal::terminal_event::SelectionMenu>(&e)) {
        ++selection;
        selected = m->text;
      }
      if (std::holds_alternative<terminal::terminal_event::ContextMenu>(e)) ++context;
    }
    return std::make_tuple(selection, context, selected);
  };
  auto selected = [&] { return view()->read().grid()->vt->selection_text(); };
  // Only the blanks between the words are selected (columns 5 to 8).
  pump_until([] { return false; }, 100ms);
  window_->drag(cell_point(5, row), cell_point(8, row));
  ASSERT_TRUE(pump_until([&] { return selected() && !selected()->empty(); }));
  ASSERT_EQ(*selected(), "\xE3\x80\x80\xE3\x80\x80");
  window_->click(cell_point(5, row), ui::MouseButton::Right);
  pump_until([] { return false; }, 100ms);
  EXPECT_EQ(menus(), std::make_tuple(0, 1, std::string()));
  // A word is: its menu opens with the selected text.
  window_->drag(cell_point(0, row), cell_point(4, row));
  pump_until([] { return false; }, 100ms);
  window_->click(cell_point(2, row), ui::MouseButton::Right);
  pump_until([] { return false; }, 100ms);
  EXPECT_EQ(menus(), std::make_tuple(1, 1, std::string("wide0")));
}

// What the find field refuses (text over its edit budget) is told in the
// terminal's status, where the view's other refusals are, and stays there
// while the program goes on printing.
TEST_F(TerminalViewAgainstService, AFindFieldRefusalIsShownInTheStatus) {
  ready_shell();
  // The program prints once the test says so, after the refusal.
  const fs::path go = root_ / "print-now";
  enter_command("(while [ ! -e " + go.string() + " ]; do sleep 0.05; done; echo LATE-$((1+1))) &");
  ASSERT_TRUE(pump_until([&] { return screen().rfind("$") > screen().find("print-now"); }))
      << screen();
  view()->update([](TerminalView& v, ui::Context<TerminalView>& cx) { v.open_search(cx); });
  const ui::FocusHandle field = view()->read().search_input().read().focus_handle;
  ASSERT_TRUE(pump_until([&] { return field.is_focused(window_->window()); }));
  window_->commit(std::string(input::kSingleLineBudget + 1, 'x'));
  EXPECT_TRUE(pump_until([&] {
    return view()->read().status() == std::string(input::kBudgetRefusal);
  })) << "status: "
      << view()->read().status() << "\nfield focused: " << field.is_focused(window_->window())
      << "\nneedle: " << view()->read().search_needle().size() << "\n"
      << screen();
  const std::string launch = view()->read().launch_id();
  EXPECT_TRUE(window_->find(ui::ElementId("terminal-status-" + launch)));
  EXPECT_TRUE(view()->read().search_needle().empty());
  std::ofstream{go};
  ASSERT_TRUE(pump_until([&] { return screen().find("LATE-2") != std::string::npos; })) << screen();
  EXPECT_EQ(view()->read().status(), std::string(input::kBudgetRefusal));
}

// A context click is not a click into the terminal: the keyboard stays
// where it was (here the find field being typed into).
TEST_F(TerminalViewAgainstService, ARightClickLeavesTheKeyboardWhereItWas) {
  ready_shell();
  view()->update([](TerminalView& v, ui::Context<TerminalView>& cx) { v.open_search(cx); });
  const ui::FocusHandle field = view()->read().search_input().read().focus_handle;
  ASSERT_TRUE(pump_until([&] { return field.is_focused(window_->window()); }));
  const int row = row_of("tarv-e2e$");
  ASSERT_GE(row, 0) << screen();
  window_->click(cell_point(2, row), ui::MouseButton::Right);
  pump_until([] { return false; }, 100ms);
  EXPECT_TRUE(field.is_focused(window_->window()));
  EXPECT_FALSE(view()->read().focus_handle().is_focused(window_->window()));
  bool menu = false;
  for (const auto& e : host_->read().events)
    menu |= std::holds_alternative<terminal::terminal_event::ContextMenu>(e);
  EXPECT_TRUE(menu);
  // A left click does take it.
  window_->click(cell_point(2, row));
  EXPECT_TRUE(
      pump_until([&] { return view()->read().focus_handle().is_focused(window_->window()); }));
}

TEST_F(TerminalViewAgainstService,
       TheTerminalFontIsMatchedAgainstTheSharedListOfInstalledFamilies) {
  ready_shell();
  // The desktop lists the installed families once for all its views; a
  // view takes a family only when that shared list holds it, whatever its
  // spelling, and never lists the fonts again itself.
  terminal::fonts::InstalledFonts shared;
  shared.set({"Noto Sans Mono"});
  auto apply = [&](const std::string& family) {
    protocol::Settings s;
    s.terminal_font_family = family;
    view()->update(
        [&](TerminalView& v, ui::Context<TerminalView>& cx) { v.apply_settings(s, cx, &shared); });
    return view()->read().grid()->font_family;
  };
  EXPECT_EQ(apply("noto sans MONO"), std::optional<std::string>("Noto Sans Mono"));
  // Installed on this machine, but not in the list the desktop took.
  EXPECT_EQ(apply("DejaVu Sans Mono"), std::nullopt);
}

TEST_F(TerminalViewAgainstService, AClickOnAProgramsHyperlinkOpensItThroughTheDesktopsOpener) {
  ready_shell();
  // printf writes the label "open-me" (the command line shows "\x6f...").
  enter_command(
      "printf '\\033]8;;https://example.com/tarv?q=1\\033\\\\\\x6fpen-me\\033]8;;\\033\\\\\\n'");
  ASSERT_TRUE(pump_until([&] { return row_of("open-me") >= 0; })) << screen();
  const int row = row_of("open-me");
  // Hovering underlines it and shows the pointing hand.
  window_->mouse_move(cell_point(2, row));
  ASSERT_TRUE(pump_until([&] { return view()->read().grid()->hovered.has_value(); }));
  EXPECT_EQ(view()->read().grid()->hovered->spans.front().start, 0);
  // Past the double-click interval of an earlier test's clicks: a plain
  // click opens a program's hyperlink on a single click only.
  pump_until([] { return false; }, 1s);
  // A loaded machine may have made the view again meanwhile (its stream
  // fell behind): the pointer is over the link of the view there is now.
  window_->mouse_move(cell_point(3, row));
  ASSERT_TRUE(pump_until([&] { return view()->read().grid()->hovered.has_value(); })) << screen();
  window_->click(cell_point(2, row));
  ASSERT_TRUE(e2e::wait_until([&] { return fs::exists(root_ / "opened"); }, 10s))
      << "hovered " << view()->read().grid()->hovered.has_value() << ", status "
      << view()->read().status() << ", screen:\n"
      << screen();
  std::ifstream in(root_ / "opened");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://example.com/tarv?q=1");
}

TEST_F(TerminalViewAgainstService, SearchFindsAMatchInTenThousandLinesOfScrollbackAndScrollsToIt) {
  ready_shell();
  // Line 4321 becomes the only "fou4321nd" (the command line says "fou&nd").
  enter_command("seq 1 10000 | sed 's/^4321$/fou&nd/'; echo seq-$((5+5))-done");
  ASSERT_TRUE(pump_until([&] { return screen().find("seq-10-done") != std::string::npos; }, 60s))
      << "status: " << (view() ? view()->read().status() : "no view") << " events " <<
      [&] {
        std::string kinds;
        for (const auto& e : host_->read().events) kinds += std::to_string(e.index()) + " ";
        return kinds;
      }()
      << " screen " << screen();
  const std::string launch = host_->read().runs.front().launch_id;
  window_->press("cmd-f");
  ASSERT_TRUE(pump_until([&] { return view()->read().search_open(); }));
  // The find field holds the keyboard: typed text is its own, not the
  // shell's.
  const ui::ElementId field("search-field-" + launch);
  ASSERT_TRUE(pump_until([&] { return window_->find(field).has_value(); }));
  EXPECT_TRUE(view()->read().search_input().read().focus_handle.is_focused(window_->window()));
  window_->type("fou4321nd");
  const terminal::Grid& g = *view()->read().grid();
  ASSERT_TRUE(pump_until([&] {
    const auto& s = g.vt->search_status();
    return view()->read().search_needle() == "fou4321nd" && s.complete && s.total == 1;
  })) << g.vt->search_status().total;
  const ui::ElementId count("terminal-find-count-" + launch);
  EXPECT_EQ(window_->get(count).text, "0 / 1");
  EXPECT_EQ(row_of("$ fou4321nd"), -1) << screen();
  window_->press("enter");
  // The match is shown: a painted row holds it, and it is highlighted.
  auto shows_match = [&] {
    for (const auto& row : g.painted_rows) {
      std::string text;
      for (const auto& cell : *row) text += cell.text;
      if (text.find("fou4321nd") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(pump_until(shows_match));
  EXPECT_EQ(window_->get(count).text, "1 / 1");
  const vt::Scrollbar bar = g.vt->scrollbar();
  EXPECT_LT(bar.offset + bar.visible, bar.total);  // scrolled back

  // A second needle with two matches: the buttons step between them.
  window_->press("ctrl-a");
  window_->type("999");
  ASSERT_TRUE(pump_until([&] {
    const auto& s = g.vt->search_status();
    return view()->read().search_needle() == "999" && s.complete && s.total >= 2;
  })) << g.vt->search_status().total;
  const std::uint64_t total = g.vt->search_status().total;
  window_->click(ui::ElementId("search-next-" + launch));
  ASSERT_TRUE(pump_until([&] { return g.vt->search_status().selected.has_value(); }));
  const std::uint64_t first = *g.vt->search_status().selected;
  window_->click(ui::ElementId("search-next-" + launch));
  ASSERT_TRUE(pump_until([&] { return g.vt->search_status().selected != first; }));
  EXPECT_EQ(window_->get(count).text,
            std::to_string(*g.vt->search_status().selected + 1) + " / " + std::to_string(total));
  window_->click(ui::ElementId("search-prev-" + launch));
  ASSERT_TRUE(pump_until([&] { return g.vt->search_status().selected == first; }));
  // Enter goes on to the older match, Shift+Enter back to the newer one.
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return g.vt->search_status().selected != first; }));
  window_->press("shift-enter");
  ASSERT_TRUE(pump_until([&] { return g.vt->search_status().selected == first; }));

  // Escape closes the bar and gives the keyboard back to the terminal.
  window_->press("escape");
  ASSERT_TRUE(pump_until([&] {
    return !view()->read().search_open() &&
           view()->read().focus_handle().is_focused(window_->window());
  }));
  EXPECT_FALSE(window_->find(field).has_value());
  EXPECT_TRUE(g.vt->search_status().total == 0 || !g.vt->search_status().active);

  // Opened again with the × button closing it.
  window_->press("cmd-f");
  ASSERT_TRUE(pump_until([&] { return window_->find(field).has_value(); }));
  window_->click(ui::ElementId("search-close-" + launch));
  ASSERT_TRUE(pump_until([&] { return !view()->read().search_open(); }));
}

TEST_F(TerminalViewAgainstService, TheWheelScrollsTheScrollbackByRowsAndPartsOfRows) {
  ready_shell();
  enter_command("seq 1 300; echo seq-$((5+5))-done");
  ASSERT_TRUE(pump_until([&] { return screen().find("seq-10-done") != std::string::npos; }))
      << screen();
  const terminal::Grid& g = *view()->read().grid();
  const ui::Point at = cell_point(10, 5);
  const std::uint64_t bottom = g.vt->scrollbar().offset;
  // Three notches (lines) towards older output.
  window_->scroll(at, {0, 3}, false);
  ASSERT_TRUE(pump_until([&] { return g.vt->scrollbar().offset + 3 == bottom; }))
      << g.vt->scrollbar().offset << " from " << bottom;
  // A touchpad moving a third of a row at a time: the rows are drawn part
  // way lower, and the third third scrolls one whole row.
  const float third = g.cell.height / 3;
  window_->scroll_phase(at, {0, third}, ui::ScrollPhase::Began);
  pump_until([] { return false; }, 50ms);
  EXPECT_EQ(g.vt->scrollbar().offset + 3, bottom);
  EXPECT_GT(g.row_shift(), 0.0f);
  window_->scroll_phase(at, {0, third}, ui::ScrollPhase::Changed);
  window_->scroll_phase(at, {0, third + 0.01f}, ui::ScrollPhase::Changed);
  ASSERT_TRUE(pump_until([&] { return g.vt->scrollbar().offset + 4 == bottom; }));
  // Typing brings the live screen back.
  window_->type("x");
  ASSERT_TRUE(pump_until([&] { return g.vt->scrollbar().offset == bottom; }));
  // Dragging the scrollbar's thumb (at the bottom of its track) to the
  // top shows the oldest row.
  const float strip_x = g.bounds.right() - 4;
  const float track = g.bounds.height - 28;
  window_->drag({strip_x, g.origin.y + track - 3}, {strip_x, g.bounds.y + 2});
  ASSERT_TRUE(pump_until([&] { return g.vt->scrollbar().offset == 0; }))
      << g.vt->scrollbar().offset;
}

TEST_F(TerminalViewAgainstService, AClipboardImageIsStagedPrivatelyAndItsPathTyped) {
  ready_shell();
  copy_image(40, 30, QColor(200, 40, 40));
  // "<runtime>/tarv-vezu-drops/clip-<13 digits>-<8 hex>.png " (nothing to quote).
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  const std::string folder = (fs::path(runtime) / "tarv-vezu-drops").string() + "/";
  const std::size_t length = folder.size() + std::string("clip-").size() + 13 + 1 + 8 + 4 + 1;
  capture("\\033[?2004l", length);
  window_->press("cmd-v");
  const std::string typed = captured(length);
  ASSERT_EQ(typed.size(), length) << typed;
  EXPECT_EQ(typed.substr(0, folder.size() + 5), folder + "clip-");
  const fs::path staged = typed.substr(0, typed.size() - 1);
  ASSERT_TRUE(fs::is_regular_file(staged)) << staged;
  EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  QImage back(QString::fromStdString(staged.string()));
  EXPECT_EQ(back.size(), QSize(40, 30));
}

// A program that reads clipboard images itself (its launcher says so) gets
// the paste key, and nothing is staged for it.
TEST_F(TerminalViewAgainstService, AnImagePasteReachesAProgramThatReadsTheClipboardAsItsKey) {
  ready_shell();
  host_->update([](Host& h, ui::Context<Host>& cx) {
    h.runs.front().handles_clipboard_images = true;
    cx.notify();
  });
  ASSERT_TRUE(pump_until([&] { return view()->read().handles_clipboard_images(); }));
  copy_image(20, 20, QColor(40, 200, 40));
  capture("\\033[?2004l", 1);
  window_->press("cmd-v");
  EXPECT_EQ(captured(1), "\x16");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  const fs::path folder = fs::path(runtime) / "tarv-vezu-drops";
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

TEST_F(TerminalViewAgainstService, TheInputMethodsCompositionIsSentOnlyWhenCommitted) {
  ready_shell();
  const std::string expected = "中文";
  capture("\\033[?2004l", expected.size());
  window_->compose("zhong");
  ASSERT_TRUE(pump_until([&] { return view()->read().grid()->marked_text == "zhong"; }));
  // The input method's own keys while it composes: none reaches the program.
  window_->press("enter");
  window_->press("backspace");
  window_->press("left");
  EXPECT_EQ(view()->read().grid()->marked_text, "zhong");
  window_->commit(expected);
  EXPECT_EQ(captured(expected.size()), expected);
  EXPECT_TRUE(view()->read().grid()->marked_text.empty());
}

// Keys of a German keyboard, as Qt names them (umlauts by their Latin-1
// code, a character bound to a spare keycode by its code point), reach the
// program whole: the same line a plain text field would receive.
TEST_F(TerminalViewAgainstService, KeysOfAGermanLayoutReachTheProgramWhole) {
  ready_shell();
  struct Key {
    int code;
    int modifiers;
    const char* text;
  };
  const Key keys[] = {
      {Qt::Key_X, Qt::ShiftModifier, "X"},
      {Qt::Key_Odiaeresis, 0, "ö"},
      {Qt::Key_Adiaeresis, 0, "ä"},
      {Qt::Key_Udiaeresis, 0, "ü"},
      {Qt::Key_ssharp, 0, "ß"},
      {Qt::Key_Minus, 0, "-"},
      {Qt::Key_Eacute, 0, "é"},
      {Qt::Key_Minus, 0, "-"},
      {0x4e2d, 0, "中"},
      {Qt::Key_Y, Qt::ShiftModifier, "Y"},
  };
  const std::string expected = "Xöäüß-é-中Y";
  capture("\\033[?2004l", expected.size());
  for (const Key& k : keys) window_->press_key(k.code, k.modifiers, k.text);
  EXPECT_EQ(captured(expected.size()), expected);
}

// The input method's candidate window opens at the cursor cell (window
// coordinates), not at the pane, and follows the cursor as the echo moves it.
TEST_F(TerminalViewAgainstService, TheInputMethodsCaretIsTheCursorCell) {
  ready_shell();
  QInputMethod* im = QGuiApplication::inputMethod();
  auto caret_at = [&](int col, int row) {
    const terminal::Grid& g = *view()->read().grid();
    const QRectF want(g.origin.x + col * g.cell.width, g.origin.y + row * g.cell.height,
                      g.cell.width, g.cell.height);
    const QRectF got = im->cursorRectangle();
    return std::abs(got.x() - want.x()) < 0.5 && std::abs(got.y() - want.y()) < 0.5 &&
           std::abs(got.width() - want.width()) < 0.5 &&
           std::abs(got.height() - want.height()) < 0.5;
  };
  const int row = row_of("tarv-e2e$");
  ASSERT_GE(row, 0) << screen();
  const int prompt = int(std::string("tarv-e2e$ ").size());
  EXPECT_TRUE(pump_until([&] { return caret_at(prompt, row); }))
      << "caret " << im->cursorRectangle().x() << "," << im->cursorRectangle().y();
  window_->type("abc");
  EXPECT_TRUE(pump_until([&] { return caret_at(prompt + 3, row); }))
      << "caret " << im->cursorRectangle().x() << "," << im->cursorRectangle().y();
}

// What the platform's input method reads back while it composes: the
// composition itself, with the caret after it, counted in UTF-16 units;
// its candidate window opens at that caret, in the cell after the
// composition drawn at the cursor.
TEST_F(TerminalViewAgainstService, TheInputMethodReadsItsCompositionWithTheCaretAfterIt) {
  ready_shell();
  QInputMethod* im = QGuiApplication::inputMethod();
  const int row = row_of("tarv-e2e$");
  ASSERT_GE(row, 0) << screen();
  const int prompt = int(std::string("tarv-e2e$ ").size());
  auto caret_col = [&] {
    const terminal::Grid& g = *view()->read().grid();
    return std::lround((im->cursorRectangle().x() - g.origin.x) / g.cell.width);
  };
  auto read = [&](Qt::InputMethodQuery q) { return im->queryFocusObject(q, QVariant()); };
  ASSERT_TRUE(pump_until([&] { return caret_col() == prompt; })) << caret_col();
  window_->compose("ni");
  ASSERT_TRUE(pump_until([&] { return caret_col() == prompt + 2; })) << caret_col();
  EXPECT_EQ(read(Qt::ImSurroundingText).toString().toStdString(), "ni");
  EXPECT_EQ(read(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(read(Qt::ImAnchorPosition).toInt(), 2);
  EXPECT_EQ(read(Qt::ImCurrentSelection).toString().toStdString(), "");
  // Ideographs are drawn wider than a letter: the caret stays after them.
  window_->compose("\xE4\xBD\xA0\xE5\xA5\xBD");
  ASSERT_TRUE(pump_until([&] { return caret_col() >= prompt + 3; })) << caret_col();
  EXPECT_EQ(read(Qt::ImCursorPosition).toInt(), 2);
  // A character outside the basic plane is two units.
  window_->compose("\xF0\x9F\x98\x80");
  ASSERT_TRUE(pump_until([&] { return read(Qt::ImCursorPosition).toInt() == 2; }));
  EXPECT_EQ(read(Qt::ImSurroundingText).toString().toStdString(), "\xF0\x9F\x98\x80");
  // Given up, nothing is left of it.
  window_->compose("");
  EXPECT_TRUE(view()->read().grid()->marked_text.empty());
  // Committed, it is sent and nothing is left to read.
  capture("\\033[?2004l", 3);
  window_->compose("ni");
  window_->commit("你");
  EXPECT_EQ(captured(3), "你");
  EXPECT_EQ(read(Qt::ImSurroundingText).toString().toStdString(), "");
  EXPECT_EQ(read(Qt::ImCursorPosition).toInt(), 0);
}

// Text the input method commits is the user's typing: it counts in the
// prompt being typed even when the terminal could not take it at once.
TEST_F(TerminalViewAgainstService, CommittedTextJoinsTheDraftEvenWhenTheTerminalDropsIt) {
  ready_shell();
  window_->commit("ab");
  ASSERT_TRUE(pump_until([&] { return screen().find("tarv-e2e$ ab") != std::string::npos; }))
      << screen();
  EXPECT_EQ(view()->read().draft().text, "ab");
  // Another window takes the activation: the view is no longer the one
  // typing, so the service would refuse the bytes and the view drops them.
  auto other = app_->open({200, 100}, [](ui::Window&) -> ui::Element { return ui::div(); });
  other.window().activate();
  ASSERT_TRUE(pump_until([&] { return !view()->read().grid()->focused; }));
  window_->commit("c");
  EXPECT_EQ(view()->read().draft().text, "abc");
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(screen().find("tarv-e2e$ abc"), std::string::npos) << screen();
}

// The pane area gives the view its run's folder: a relative file name in
// the output is a link to the file there.
TEST_F(TerminalViewAgainstService, ARelativePathInTheOutputLinksIntoTheRunsFolder) {
  { std::ofstream(root_ / "relative-link.txt") << "x\n"; }
  ready_shell();
  ASSERT_TRUE(view()->read().base_folder());
  EXPECT_EQ(view()->read().base_folder()->path, root_.string());
  // The command line shows "relative-%s"; only the output names the file.
  enter_command("printf 'relative-%s\\n' link.txt");
  ASSERT_TRUE(pump_until([&] { return row_of("relative-link.txt") >= 0; })) << screen();
  // Plain-text links show when the control key goes down over them.
  window_->mouse_move(cell_point(3, row_of("relative-link.txt")));
  pump_until([] { return false; }, 100ms);
  window_->hold("control", true);
  ASSERT_TRUE(pump_until([&] { return view()->read().grid()->hovered.has_value(); }, 10s));
  const terminal::links::HoveredLink hovered = *view()->read().grid()->hovered;
  window_->hold("control", false);
  const auto* local = std::get_if<terminal::links::LocalLink>(&hovered.target);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->path, fs::canonical(root_ / "relative-link.txt").string());
  EXPECT_TRUE(local->in_project);
}

// A link hover is forgotten once the pointer is no longer over the view:
// moved off it inside the window, or out of the window altogether.
TEST_F(TerminalViewAgainstService, AHoveredLinkIsForgottenWhenThePointerLeavesTheViewOrTheWindow) {
  ready_shell();
  // A program's hyperlink shows on hover without a modifier key.
  enter_command(
      "printf '\\033]8;;https://example.com/left\\033\\\\\\x6ceft-me\\033]8;;\\033\\\\\\n'");
  ASSERT_TRUE(pump_until([&] { return row_of("left-me") >= 0; })) << screen();
  const terminal::Grid& g = *view()->read().grid();
  auto hover = [&] {
    window_->mouse_move(cell_point(2, row_of("left-me")));
    return pump_until([&] { return g.hovered.has_value(); });
  };
  ASSERT_TRUE(hover());
  window_->mouse_move({2, 2});  // the pane area's margin, outside the view
  EXPECT_TRUE(pump_until([&] { return !g.hovered.has_value(); }));
  ASSERT_TRUE(hover());
  window_->leave();
  EXPECT_TRUE(pump_until([&] { return !g.hovered.has_value(); }));
  // The pane area's own clearing: a window point inside the view keeps the
  // hover, one outside drops it, and leaving the area drops it too.
  auto clear = [&](std::optional<ui::Point> outside_of) {
    host_->update([&](Host& h, ui::Context<Host>&) { h.live.clear_link_hovers(outside_of); });
  };
  ASSERT_TRUE(hover());
  clear(cell_point(2, row_of("left-me")));
  EXPECT_TRUE(g.hovered.has_value());
  clear(ui::Point{2, 2});
  EXPECT_FALSE(g.hovered.has_value());
  ASSERT_TRUE(hover());
  clear(std::nullopt);
  EXPECT_FALSE(g.hovered.has_value());
}

// A window left behind shows no link as hovered (it would still open on
// a click that activates the window).
TEST_F(TerminalViewAgainstService, AHoveredLinkIsForgottenWhenTheWindowIsNoLongerActive) {
  ready_shell();
  enter_command(
      "printf '\\033]8;;https://example.com/away\\033\\\\\\x61way-me\\033]8;;\\033\\\\\\n'");
  ASSERT_TRUE(pump_until([&] { return row_of("away-me") >= 0; })) << screen();
  const terminal::Grid& g = *view()->read().grid();
  window_->mouse_move(cell_point(2, row_of("away-me")));
  ASSERT_TRUE(pump_until([&] { return g.hovered.has_value(); }));
  auto other = app_->open({200, 100}, [](ui::Window&) -> ui::Element { return ui::div(); });
  other.window().activate();
  EXPECT_TRUE(pump_until([&] { return !g.hovered.has_value(); }));
}

TEST_F(TerminalViewAgainstService, InTheWindowsInputModeEnterWithAModifierAndEscapeAreKeyRecords) {
  ready_shell();
  namespace win32 = terminal::win32;
  struct Case {
    std::string modes;
    std::vector<std::string> keys;
    std::string expected;
    bool mode_on;
  };
  const std::vector<Case> cases = {
      // (Ctrl+Enter is the desktop's own chord on Linux, never the terminal's.)
      {"\\033[?9001h",
       {"shift-enter", "escape", "alt-enter", "alt-escape"},
       win32::enter(true, false, false) + win32::escape(false, false, false) +
           win32::enter(false, false, true) + win32::escape(false, false, true),
       true},
      {"\\033[?9001l", {"escape"}, "\x1b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modes);
    std::error_code ignored;
    fs::remove(root_ / "captured", ignored);
    capture(c.modes, c.expected.size());
    EXPECT_EQ(view()->read().win32_input(), c.mode_on);
    for (const std::string& key : c.keys) window_->press(key);
    EXPECT_EQ(captured(c.expected.size()), c.expected) << screen();
  }
}

TEST_F(TerminalViewAgainstService, SnippetsArriveWithoutLineBreaksAndWaitInOrderForTheTerminal) {
  ready_shell();
  auto paste_saved = [&](std::string_view text) {
    std::expected<bool, std::string> result = false;
    view()->update(
        [&](TerminalView& v, ui::Context<TerminalView>& cx) { result = v.paste_saved(text, cx); });
    return result;
  };
  capture("\\033[?2004l", 9);
  // Several lines for a program without bracketed paste: refused, nothing typed.
  const auto refused = paste_saved("one\ntwo");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "当前程序没有开启粘贴保护，多行文字会被逐行执行，这次没有粘贴。");
  // A command with trailing line breaks is typed without them, at once.
  const auto typed = paste_saved("echo snip\n\n");
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_TRUE(*typed);
  EXPECT_EQ(captured(9), "echo snip");

  // Another window takes the activation: the terminal cannot take input,
  // so snippets wait, in order, until the window comes back.
  std::error_code ignored;
  fs::remove(root_ / "captured", ignored);
  capture("\\033[?2004l", 12);
  auto other = app_->open({200, 100}, [](ui::Window&) -> ui::Element { return ui::div(); });
  other.window().activate();
  ASSERT_TRUE(pump_until([&] { return !view()->read().grid()->focused; }));
  for (const char* text : {"first ", "second"}) {
    const auto waiting = paste_saved(text);
    ASSERT_TRUE(waiting) << waiting.error();
    EXPECT_FALSE(*waiting);
  }
  EXPECT_EQ(view()->read().pastes_waiting(), 2u);
  window_->window().activate();
  ASSERT_TRUE(pump_until([&] { return view()->read().pastes_waiting() == 0; }));
  EXPECT_EQ(captured(12), "first second");
  EXPECT_TRUE(view()->read().status().empty()) << view()->read().status();
}

TEST_F(TerminalViewAgainstService, AQueuedCommandIsTypedOnceTheOutputSettlesAndNeverRunsByItself) {
  ready_shell();
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.queue_prefill("echo pre-$((4*5))", cx);
  });
  ASSERT_TRUE(pump_until([&] { return screen().find("echo pre-$((4*5))") != std::string::npos; }))
      << screen();
  EXPECT_FALSE(view()->read().prefill());
  pump_until([] { return false; }, 700ms);
  EXPECT_EQ(screen().find("pre-20"), std::string::npos) << screen();
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("pre-20") != std::string::npos; })) << screen();
}

TEST_F(TerminalViewAgainstService, AClickOnThePinnedPromptHeaderScrollsBackToThatPrompt) {
  ready_shell();
  // The prompt's words are split on the command line, so only the
  // printed line holds them.
  enter_command("printf 'al''pha be''ta\\n'; seq 1 120");
  ASSERT_TRUE(pump_until([&] { return screen().find("\n120") != std::string::npos; })) << screen();
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.set_turns({*terminal::turns::Turn::from_prompt("alpha beta")}, cx);
  });
  std::optional<std::uint64_t> prompt_row;
  {
    const auto& vt = view()->read().grid()->vt;
    const std::uint64_t total = vt->scrollbar().total;
    for (std::uint64_t row = 0; row < total; ++row)
      if (vt->screen_line(row).starts_with("alpha beta")) prompt_row = row;
  }
  ASSERT_TRUE(prompt_row);
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.grid()->vt->scroll_to_row(*prompt_row + 40);
    cx.notify();
  });
  ASSERT_TRUE(pump_until([&] { return view()->read().geometry().sticky; }));
  const ui::Bounds b = view()->read().grid()->bounds;
  // The header offers itself as a button.
  window_->mouse_move(ui::Point{b.x + b.width / 2, b.y + 14});
  EXPECT_TRUE(pump_until([&] { return window_->window().cursor() == ui::Cursor::PointingHand; }));
  window_->click(ui::Point{b.x + b.width / 2, b.y + 14});
  ASSERT_TRUE(pump_until([&] { return !view()->read().geometry().sticky; }));
  // The prompt comes back with two rows of what came before it.
  EXPECT_EQ(view()->read().grid()->vt->scrollbar().offset, *prompt_row < 2 ? 0 : *prompt_row - 2);
  // A click below the header is the terminal's: the viewport stays.
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.grid()->vt->scroll_to_row(*prompt_row + 40);
    cx.notify();
  });
  ASSERT_TRUE(pump_until([&] { return view()->read().geometry().sticky; }));
  window_->click(ui::Point{b.x + b.width / 2, b.y + 60});
  pump_until([] { return false; }, 100ms);
  EXPECT_EQ(view()->read().grid()->vt->scrollbar().offset, *prompt_row + 40);
}

// Scrolled back, the pinned prompt follows the run's turns as they come:
// the markers are looked for when a frame is planned, so a new turn shows
// though no row of the text changed (under a cursor that does not blink,
// nothing else would draw it).
TEST_F(TerminalViewAgainstService, ThePinnedPromptFollowsNewTurnsWhileScrolledBack) {
  ready_shell();
  enter_command(
      "printf '\\033[2 q'; printf 'al''pha be''ta\\n'; seq 1 60; printf 'ga''mma de''lta\\n'; seq "
      "61 "
      "160");
  ASSERT_TRUE(pump_until([&] { return screen().find("\n160") != std::string::npos; })) << screen();
  const auto& vt = view()->read().grid()->vt;
  std::optional<std::uint64_t> gamma;
  for (std::uint64_t row = 0; row < vt->scrollbar().total; ++row)
    if (vt->screen_line(row).starts_with("gamma delta")) gamma = row;
  ASSERT_TRUE(gamma);
  const auto alpha = *terminal::turns::Turn::from_prompt("alpha beta");
  const auto delta = *terminal::turns::Turn::from_prompt("gamma delta");
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.grid()->vt->scroll_to_row(*gamma + 30);
    v.set_turns({alpha}, cx);
  });
  auto pinned = [&]() -> std::optional<std::size_t> {
    const auto mark = view()->read().grid()->sticky();
    return mark ? std::optional<std::size_t>(mark->turn) : std::nullopt;
  };
  ASSERT_TRUE(pump_until([&] { return pinned() == std::size_t{0}; }));
  ASSERT_FALSE(view()->read().grid()->cursor_blinks);
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    v.set_turns({alpha, delta}, cx);
  });
  EXPECT_TRUE(pump_until([&] { return pinned() == std::size_t{1}; }, 5s)) << pinned().value_or(9);
}

TEST_F(TerminalViewAgainstService, AHandOffTravelsOnTheViewsStreamOfTheCurrentConnection) {
  ready_shell();
  const std::string launch = view()->read().launch_id();
  EXPECT_EQ(view()->read().handoff_viewer("another-run").error(), "handoff_target_not_live");
  const auto viewer = view()->read().handoff_viewer(launch);
  ASSERT_TRUE(viewer) << viewer.error();

  protocol::HandoffPrepareParams prepare;
  prepare.session_id = session_id_;
  prepare.launch_id = launch;
  prepare.text = "handed over";
  // A viewer of an earlier connection is refused before anything is sent.
  terminal::HandoffViewer stale = *viewer;
  stale.generation += 1;
  EXPECT_EQ(stale.prepare(prepare).error(), "terminal_connection_changed");
  view()->update([&](TerminalView& v, ui::Context<TerminalView>& cx) {
    EXPECT_EQ(v.focus_for_handoff(launch, stale, cx).error(), "terminal_viewer_changed");
    const auto focused = v.focus_for_handoff(launch, *viewer, cx);
    EXPECT_TRUE(focused) << focused.error();
  });

  const std::string expected = "\x1b[200~handed over\x1b[201~";
  capture("\\033[?2004h", expected.size());
  const auto preview = viewer->prepare(prepare);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->preview, "handed over");
  protocol::HandoffCommitParams commit;
  commit.caller_id = "terminal-e2e";
  commit.request_id = "handoff-1";
  commit.prepare = prepare;
  commit.preview_digest = preview->preview_digest;
  const auto done = viewer->commit(commit);
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(protocol::handoff_delivered(*done));
  EXPECT_EQ(captured(expected.size()), expected);
}

TEST_F(TerminalViewAgainstService, ASynchronizedUpdateThatNeverEndsIsGivenBackByItsTimer) {
  connect();
  // A hidden cursor: no blink repaints the view while the update is held,
  // and only the text can put ink on its row.
  protocol::OpenParams params;
  params.caller_id = "terminal-e2e";
  params.request_id = "open-held";
  params.cwd = root_.string();
  params.executable = "/bin/sh";
  params.args = {
      "-c",
      "printf '\\033[2 q\\033[?25l'; read go; printf '\\033[?2026hHELD-%s' 42; exec sleep 60"};
  params.cols = 80;
  params.rows = 24;
  auto opened = client_->call<protocol::SessionOpen>(params);
  ASSERT_TRUE(opened) << opened.error().message();
  show(opened->session.launch_id);
  ASSERT_TRUE(pump_until([&] {
    return view() && view()->read().ready() &&
           view()->read().grid()->focus_sent == terminal::FocusSent::On;
  }));
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] { return screen().find("HELD-42") != std::string::npos; }))
      << screen();
  const terminal::Grid& g = *view()->read().grid();
  const int row = row_of("HELD-42");
  ASSERT_GE(row, 0);
  window_->window().draw_if_needed();
  EXPECT_LT(ink_in_row(shot("held"), g, row, 0, 6), 5) << "the held screen changed";
  // The hold began at most a few turns of the loop ago (each moves the
  // window's clock by 16 ms); nothing else repaints the view, so only the
  // hold's own timer, on the window's clock, gives the screen back.
  app_->advance(ui::Millis(900));
  (*app_)->run_until_idle();
  window_->window().draw_if_needed();
  EXPECT_LT(ink_in_row(shot("still-held"), g, row, 0, 6), 5) << "given back before its second";
  app_->advance(ui::Millis(200));
  (*app_)->run_until_idle();
  window_->window().draw_if_needed();
  EXPECT_GT(ink_in_row(shot("given-back"), g, row, 0, 6), 20)
      << "the held screen was not given back";
}

TEST_F(TerminalViewAgainstService,
       ADragPastTheTopScrollsEveryFiftyMillisecondsAndEndsWhereReleased) {
  ready_shell();
  enter_command("seq 1 300");
  ASSERT_TRUE(pump_until([&] { return screen().find("\n300\n") != std::string::npos; }))
      << screen();
  const terminal::Grid& g = *view()->read().grid();
  auto offset = [&] { return g.vt->scrollbar().offset; };
  // Each press is on a row of its own: two presses on one cell within
  // half a second would be a double click (a word selection).
  struct Case {
    const char* name;
    float y;              // where the pointer goes above the view
    std::string pressed;  // the line pressed on, in its second column
  };
  const Case cases[] = {
      {"the pane area's padding above the view", 2, "300"},
      {"past the window's top edge", -40, "299"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view()->update([](TerminalView& v, ui::Context<TerminalView>& cx) {
      v.grid()->vt->scroll_to_bottom();
      cx.notify();
    });
    window_->window().draw_if_needed();
    const int last = row_of(c.pressed);
    ASSERT_GT(last, 2);
    const int top = std::stoi(screen().substr(0, screen().find('\n')));
    const auto bottom = offset();
    window_->mouse_down(cell_point(1, last));
    const ui::Point above{cell_point(1, 0).x, c.y};
    window_->mouse_move(above, ui::MouseButton::Left);
    (*app_)->run_until_idle();
    EXPECT_EQ(offset(), bottom) << "a move alone never scrolls";
    // Rows per tick grow with the distance past the edge.
    const int step = -terminal::mouse::auto_scroll_lines(above.y, view()->read().geometry());
    ASSERT_GE(step, 1);
    app_->advance(ui::Millis(50));
    (*app_)->run_until_idle();
    EXPECT_EQ(offset(), bottom - step);
    app_->advance(ui::Millis(50));
    (*app_)->run_until_idle();
    EXPECT_EQ(offset(), bottom - 2 * step);
    // Released outside the view: the selection ends there and the loop stops.
    window_->mouse_up(above);
    (*app_)->run_until_idle();
    app_->advance(ui::Millis(200));
    (*app_)->run_until_idle();
    EXPECT_EQ(offset(), bottom - 2 * step);
    window_->mouse_move(cell_point(3, last));
    (*app_)->run_until_idle();
    const auto text = g.vt->selection_text();
    ASSERT_TRUE(text.has_value());
    // It still ends at the pressed cell (the line's second column).
    EXPECT_TRUE(text->ends_with("\n" + c.pressed.substr(0, 2))) << *text;
    // The rows that scrolled in are inside the selection.
    EXPECT_NE(text->find("\n" + std::to_string(top - 1) + "\n"), std::string::npos) << *text;
  }
}

TEST_F(TerminalViewAgainstService, AProgramTrackingEveryMotionHearsEachCellOnce) {
  ready_shell();
  // Motion into cell (4, 2), more pixels inside it, then into (5, 2).
  const std::string expected = "\x1b[<35;5;3M\x1b[<35;6;3M";
  capture("\\033[?1003h\\033[?1006h", expected.size());
  const ui::Point a = cell_point(4, 2), b = cell_point(5, 2);
  window_->mouse_move(a);
  for (int i = 1; i <= 4; ++i) window_->mouse_move({a.x + float(i), a.y + float(i % 2)});
  window_->mouse_move(b);
  EXPECT_EQ(captured(expected.size()), expected);
}

TEST_F(TerminalViewAgainstService, AClosedStreamLeavesNoPressOrHoverBehind) {
  ready_shell();
  enter_command("printf '\\033[?1000h\\033[?1006h'; echo MOUSE-$((1+1)); read x; exit");
  ASSERT_TRUE(pump_until([&] { return screen().find("\nMOUSE-2") != std::string::npos; }))
      << screen();
  // A right press the program hears, never released while the stream lives.
  window_->mouse_down(cell_point(3, 3), ui::MouseButton::Right);
  ASSERT_TRUE(pump_until([&] { return view()->read().pointer_pressed(); }));
  window_->press("enter");
  ASSERT_TRUE(pump_until([&] {
    return !view()->read().ready() && !view()->read().status().empty();
  })) << screen();
  EXPECT_FALSE(view()->read().pointer_pressed());
  EXPECT_FALSE(view()->read().grid()->hovered.has_value());
}

TEST_F(TerminalViewAgainstService, AFloodOfImagesStaysWithinTheViewsImageBounds) {
  ready_shell();
  // 300 one-pixel images placed on one cell: more than the view keeps.
  const fs::path script = root_ / "images.sh";
  {
    std::ofstream out(script);
    out << "for i in $(seq 1 300); do printf "
           "'\\033_Ga=T,f=32,s=1,v=1,i=%d,C=1,q=2;/////w==\\033\\\\' $i; done\n"
        << "echo IMAGES-$((1+1))\n";
  }
  enter_command("sh " + script.string());
  ASSERT_TRUE(pump_until([&] { return screen().find("\nIMAGES-2") != std::string::npos; }))
      << screen();
  const terminal::Grid& g = *view()->read().grid();
  ASSERT_TRUE(pump_until([&] { return g.image_cache.size() > 0; }));
  window_->window().refresh();
  window_->window().draw_if_needed();
  EXPECT_EQ(g.image_cache.size(), terminal::ImageCache::max_entries);
  EXPECT_EQ(g.image_cache.refused(), 300u - terminal::ImageCache::max_entries);
  EXPECT_LE(g.image_cache.bytes(), terminal::ImageCache::max_bytes);
}

}  // namespace
}  // namespace tarv::app
