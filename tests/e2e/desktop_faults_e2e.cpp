// The window under faults, against a real service: over a data directory
// whose own view file is damaged it starts on defaults, keeps the damaged
// file beside its name and says once what was set aside and why; a service
// stopped with SIGSTOP is said to be not answering within a few seconds,
// and the status clears once it goes on; keys typed while the service is
// restarted after SIGKILL are held and reach the session once, when its
// terminal is attached again; a service that cannot start is explained in
// Chinese with what to do and the button to press.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "processes_in.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "shell/answer_watch.hpp"
#include "shell/settings_file.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"
#include "wait_until.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;

class DesktopFaults : public e2e::DesktopTest {
 protected:
  DesktopFaults() : DesktopTest("faults-e2e") {}

  options::Options plain_options() { return e2e::ShownDesktop::plain_options(data_dir_, project_); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(DesktopFaults, ADamagedViewFileIsKeptAsideAndSaidOnce) {
  const std::string damaged = "{\"cwd\": ";
  std::ofstream(data_dir_ / "desktop-view.json", std::ios::binary) << damaged;

  auto opts = plain_options();
  opts.view = options::load_view_file(data_dir_);
  ASSERT_TRUE(opts.view.set_aside);
  ASSERT_TRUE(opts.view.set_aside->kept_as);
  const std::string kept = *opts.view.set_aside->kept_as;
  opts.set_aside.push_back(*opts.view.set_aside);
  EXPECT_EQ(slurp(data_dir_ / kept), damaged);
  EXPECT_FALSE(fs::exists(data_dir_ / "desktop-view.json"));

  e2e::ShownDesktop shown(opts, core_, {1100, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;

  const std::string said = "desktop-view.json（内容已损坏，原文件保存为 " + kept + "）";
  ASSERT_TRUE(t->run_until(
      [&] {
        return desktop.read().synced() && desktop.read().status().find(said) != std::string::npos;
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_TRUE(desktop.read().status().starts_with("已将无法使用的设置文件移到一旁"));
  // Said once: nothing is left to say again at the next connection.
  EXPECT_TRUE(desktop.read().options().set_aside.empty());
  EXPECT_EQ(slurp(data_dir_ / kept), damaged);
}

TEST_F(DesktopFaults, TheServicesSetAsideFilesAreSaidBesideTheWindowsOwn) {
  // The window's own notice is on the status line when the service's first
  // report arrives: the service's file joins it instead of being dropped.
  std::ofstream(data_dir_ / "desktop-view.json", std::ios::binary) << "{\"cwd\": ";
  std::ofstream(data_dir_ / "preferences.json", std::ios::binary)
      << R"({"terminal_font_size": "big", "terminal_theme": "dark"})";
  fs::create_directory(data_dir_ / "remote");
  fs::permissions(data_dir_ / "remote", fs::perms::owner_all);
  std::ofstream(data_dir_ / "remote" / "devices.json", std::ios::binary)
      << R"({"devices": [{"device_id": )";

  auto opts = plain_options();
  opts.view = options::load_view_file(data_dir_);
  ASSERT_TRUE(opts.view.set_aside);
  opts.set_aside.push_back(*opts.view.set_aside);

  e2e::ShownDesktop shown(opts, core_, {1100, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  const auto said = [&](std::string_view part) {
    return desktop.read().status().find(part) != std::string::npos;
  };
  ASSERT_TRUE(t->run_until(
      [&] {
        return desktop.read().synced() && said("desktop-view.json（内容已损坏") &&
               said("preferences.json（内容已损坏") && said("无法读取的设置已恢复为默认值") &&
               said("remote/devices.json（内容已损坏") && said("已配对的手机需要重新配对");
      },
      std::chrono::milliseconds(20000)))
      << desktop.read().status();
  EXPECT_TRUE(desktop.read().status().starts_with("已将无法使用的设置文件移到一旁"));
}

TEST_F(DesktopFaults, AStoppedServiceIsSaidToBeNotAnsweringUntilItGoesOn) {
  e2e::ShownDesktop shown(plain_options(), core_, {1100, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  ASSERT_TRUE(
      t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000)))
      << desktop.read().status();
  auto services = e2e::processes_in("serve", data_dir_);
  ASSERT_EQ(services.size(), 1u);
  EXPECT_NE(desktop.read().status(), answers::unresponsive_text);

  ASSERT_EQ(::kill(services[0], SIGSTOP), 0);
  // The window's clock is the test's own: moved on a quarter second at a
  // time while the stopped service keeps the window's question waiting.
  auto advance_until = [&](const std::function<bool()>& done) {
    long waited_ms = 0;
    while (!done() && waited_ms < 20000) {
      t.advance(ui::Millis(250));
      waited_ms += 250;
      t->run_until(done, ui::Millis(20));
    }
    return done() ? std::optional<long>(waited_ms) : std::nullopt;
  };
  const auto said =
      advance_until([&] { return desktop.read().status() == answers::unresponsive_text; });
  ::kill(services[0], SIGCONT);
  ASSERT_TRUE(said) << desktop.read().status();
  // Noticed after the few seconds a question may wait, within five.
  EXPECT_LE(*said, 5000);
  std::printf("not answering shown %ld ms after SIGSTOP\n", *said);

  ASSERT_TRUE(advance_until([&] { return desktop.read().status() != answers::unresponsive_text; }))
      << desktop.read().status();
}

// What keeps a service from starting, made real in the data directory: the
// window says why in Chinese, what to do about it and the button to press,
// which is there; once the cause is gone the button connects.
TEST_F(DesktopFaults, AServiceThatCannotStartIsExplainedWithWhatToDo) {
  const fs::path db = data_dir_ / "sessions.sqlite3";
  const fs::path sock = data_dir_ / "core.sock";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string says;
  };
  const Case cases[] = {
      {"a database from a newer version",
       [&] {
         e2e::program_output({"/usr/bin/python3", "-c",
                              "import sqlite3, sys\n"
                              "db = sqlite3.connect(sys.argv[1])\n"
                              "db.execute('PRAGMA user_version=99')\n"
                              "db.commit()\n",
                              db.string()});
       },
       "中的数据库由更新版本的 TARV-vezu 写入"},
      {"a damaged database", [&] { std::ofstream(db, std::ios::binary) << std::string(4096, 'x'); },
       "中的数据库已损坏。详情见 " + (data_dir_ / "core.log").string()},
      {"a file where the socket goes",
       [&] { std::ofstream(sock, std::ios::binary) << "not a socket"; },
       "中的 core.sock 不是你的后台服务留下的套接字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    {
      e2e::ShownDesktop shown(plain_options(), core_, {1100, 700});
      auto& t = shown.t;
      auto& desktop = shown.desktop;
      ASSERT_TRUE(t->run_until(
          [&] {
            return !desktop.read().busy() &&
                   desktop.read().status().find(c.says) != std::string::npos;
          },
          std::chrono::milliseconds(60000)))
          << desktop.read().status();
      const std::string said = desktop.read().status();
      EXPECT_TRUE(said.starts_with("后台服务无法启动：数据目录 " + data_dir_.string())) << said;
      EXPECT_TRUE(said.ends_with("然后点击“重新连接”。")) << said;
      t.run_until_idle();
      ASSERT_TRUE(shown.w->find("reconnect"));
      EXPECT_GT(shown.w->get("reconnect").bounds.width, 0);

      // The cause gone, the button the text names connects.
      fs::remove(db);
      fs::remove(sock);
      shown.w->click("reconnect");
      ASSERT_TRUE(
          t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(30000)))
          << desktop.read().status();
    }
    // The window gone, its service goes too before the next cause is made.
    e2e::end_processes_in(data_dir_);
    fs::remove(db);
    fs::remove(sock);
    for (const char* left : {"sessions.sqlite3-wal", "sessions.sqlite3-shm"})
      fs::remove(data_dir_ / left);
  }
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The shell the window opens at start, once its prompt shows and it has the
// keyboard.
struct ShownShell {
  e2e::ShownDesktop& shown;
  std::string launch;

  std::optional<ui::Entity<terminal::TerminalView>> view() const {
    return shown.desktop.read().terminals().view(launch);
  }
  std::string screen() const {
    auto v = view();
    return v && v->read().grid()->vt ? v->read().grid()->vt->screen_text() : std::string();
  }
  // A view of the shell that is attached and shows `text` on a line start.
  bool shows(const std::string& text) const {
    auto v = view();
    return v && v->read().ready() && screen().find("\n" + text) != std::string::npos;
  }
};

std::optional<ShownShell> wait_for_shell(e2e::ShownDesktop& shown) {
  auto& desktop = shown.desktop;
  auto& t = shown.t;
  if (!t->run_until(
          [&] {
            const auto& d = desktop.read();
            return d.data().sessions.size() == 1 && d.selected_launch() && !d.busy();
          },
          std::chrono::milliseconds(20000))) {
    ADD_FAILURE() << desktop.read().status();
    return std::nullopt;
  }
  ShownShell shell{shown, *desktop.read().selected_launch()};
  if (!t->run_until(
          [&] {
            auto v = shell.view();
            const std::string text = shell.screen();
            const bool prompt =
                text.find('$') != std::string::npos || text.find('#') != std::string::npos;
            return v && v->read().ready() && prompt &&
                   v->read().grid()->focus_sent == terminal::FocusSent::On;
          },
          std::chrono::milliseconds(20000))) {
    ADD_FAILURE() << shell.screen();
    return std::nullopt;
  }
  return shell;
}

// A small tmpfs of the test's own, unmounted when it goes; empty where
// mounting is not allowed.
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    const std::string mount = "mount -t tmpfs -o size=24m,mode=0700 tmpfs '" + at_.string() + "'";
    mounted_ = std::system(mount.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) (void)std::system(("umount -l '" + at_.string() + "'").c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return at_; }

  // Fills the file system to its last byte; the filler's path.
  fs::path fill(const std::string& name = "filler") const {
    const fs::path filler = at_ / name;
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string chunk(1 << 16, '\0');
    for (std::size_t size = chunk.size(); size > 0;)
      if (std::fwrite(chunk.data(), 1, size, f) != size) size /= 2;
    std::fclose(f);
    return filler;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(DesktopFaults, AServiceThatCannotStartOnAFullDiskIsExplainedAndReconnectedOnceSpaceReturns) {
  SmallDisk disk(root_ / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path data = disk.path() / "data";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  // Once the window is gone (it would start the service again): the
  // program stopped, then the service, before the disk goes.
  struct EndsAll {
    std::string core;
    fs::path data;
    ~EndsAll() {
      (void)e2e::program_output(
          {core, "rpc", "core.shutdown", R"({"stop_sessions":true})", "--data-dir", data.string()});
      e2e::end_processes_in(data);
    }
  } ends{core_, data};
  e2e::ShownDesktop shown(e2e::ShownDesktop::plain_options(data, project_), core_, {1100, 700});
  auto& desktop = shown.desktop;
  ASSERT_TRUE(shown.until([&] {
    auto c = desktop.read().client();
    return c && c->connection_state() == client::ConnectionState::Ready && desktop.read().synced();
  })) << desktop.read().status();
  auto client = desktop.read().client();
  const auto generation = client->generation();

  // A program runs; the service is killed on a full disk, and the one the
  // window's recovery starts cannot record that program's fate.
  const auto opened = json::parse(e2e::program_output(
      {core_, "rpc", "session.open",
       R"({"caller_id":"e2e","request_id":"sleeper","cwd":"/tmp","executable":"/bin/sleep",)"
       R"("args":["600"]})",
       "--data-dir", data.string()}));
  ASSERT_TRUE(opened && opened->find("session")) << "no session opened";
  const fs::path filler = disk.fill();
  auto services = e2e::processes_in("serve", data);
  ASSERT_EQ(services.size(), 1u);
  ASSERT_EQ(::kill(services[0], SIGKILL), 0);
  // The window says why rather than only that the connection closed.
  ASSERT_TRUE(
      shown.until([&] { return desktop.read().status().find("磁盘已满") != std::string::npos; },
                  std::chrono::milliseconds(40000)))
      << desktop.read().status();

  // Space returns: the window connects again by itself.
  fs::remove(filler);
  ASSERT_TRUE(shown.until(
      [&] {
        return client->generation() != generation &&
               client->connection_state() == client::ConnectionState::Ready &&
               desktop.read().synced();
      },
      std::chrono::milliseconds(40000)))
      << desktop.read().status();
  EXPECT_EQ(desktop.read().status().find("磁盘已满"), std::string::npos) << desktop.read().status();
}

// A run whose holder's files were damaged while no service ran cannot be
// shown: its pane says the run is not confirmed (no terminal, no blank
// pane), and once a stop from outside ended its processes it says the run
// was ended without a kept screen and offers to run it again.
TEST_F(DesktopFaults, ARunWhoseHolderFilesAreDamagedSaysSoInItsPane) {
  const auto launch = open_in(project_, {"/bin/sh", "-c", "exec sleep 600"});
  ASSERT_FALSE(launch.empty());
  e2e::program_output({core_, "rpc", "core.shutdown", R"({"stop_sessions":false})", "--data-dir",
                       data_dir_.string()});
  ASSERT_TRUE(e2e::wait_until([&] { return e2e::processes_in("serve", data_dir_).empty(); },
                              std::chrono::seconds(20)));
  std::string hex;
  for (const char c : launch)
    if (c != '-' && hex.size() < 12) hex += c;
  const fs::path spec = data_dir_ / ("h-" + hex + ".json");
  ASSERT_TRUE(fs::exists(spec));
  fs::resize_file(spec, fs::file_size(spec) / 2);

  e2e::ShownDesktop shown(plain_options(), core_, {1100, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  auto phase_of = [&]() -> std::optional<domain::LaunchPhase> {
    for (const auto& s : desktop.read().data().sessions)
      if (s.launch_id == launch) return s.phase;
    return std::nullopt;
  };
  ASSERT_TRUE(t->run_until([&] { return desktop.read().synced() && phase_of(); },
                           std::chrono::milliseconds(30000)));
  ASSERT_EQ(phase_of(), domain::LaunchPhase::Unknown);
  shown.command(commands::SelectSession{launch});
  const ui::ElementId body("pane-body-" + launch);
  auto page = [&] {
    auto found = w.find("empty-state");
    return found && w.find(body) ? found->text : std::string();
  };
  ASSERT_TRUE(t->run_until([&] { return page().find("运行尚未确认") != std::string::npos; },
                           std::chrono::milliseconds(20000)))
      << page();
  EXPECT_NE(page().find("请先核对后台；不会自动重新启动。"), std::string::npos) << page();
  EXPECT_FALSE(w.find("empty-state-restore"));

  // A stop ends the program and the holder by their processes. (A stop a
  // loaded machine could not answer in the command's time is asked again.)
  const auto ended = [&] {
    const auto phase = phase_of();
    return phase &&
           (*phase == domain::LaunchPhase::Exited || *phase == domain::LaunchPhase::Stopped) &&
           page().find("这次运行被意外结束") != std::string::npos;
  };
  std::string stopped;
  for (int attempt = 0; attempt < 3 && !ended(); ++attempt) {
    stopped += e2e::program_output({core_, "stop", launch, "--data-dir", data_dir_.string()});
    t->run_until(ended, std::chrono::milliseconds(30000));
  }
  ASSERT_TRUE(ended()) << stopped << "\n" << page();
  EXPECT_EQ(w.get("empty-state-restore").label, "重新运行");
}

TEST_F(DesktopFaults, KeysTypedWhileTheServiceRestartsArriveOnceWhenTheTerminalIsBack) {
  auto opts = plain_options();
  opts.launch_requested = true;  // a shell is opened and shown at start
  e2e::ShownDesktop shown(opts, core_, {1100, 700});
  auto& t = shown.t;
  auto& desktop = shown.desktop;
  auto& w = *shown.w;
  auto shell = wait_for_shell(shown);
  ASSERT_TRUE(shell);
  auto view = [&] { return shell->view(); };
  auto screen = [&] { return shell->screen(); };
  const auto first_view = *view();
  const auto generation = desktop.read().client()->generation();

  // A child the service is starting shows the service's command line
  // until its own program replaces it: wait for the service alone.
  auto services = e2e::processes_in("serve", data_dir_);
  for (int i = 0; i < 250 && services.size() != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    services = e2e::processes_in("serve", data_dir_);
  }
  ASSERT_EQ(services.size(), 1u);
  ASSERT_EQ(::kill(services[0], SIGKILL), 0);
  auto client = desktop.read().client();
  ASSERT_TRUE(t->run_until(
      [&] {
        return client->generation() != generation ||
               client->connection_state() != client::ConnectionState::Ready;
      },
      std::chrono::milliseconds(20000)));

  // Typed while the terminal's stream is away: nothing can be sent, so the
  // keys wait in the view that has the keyboard. A busy machine may have
  // made the terminal again already when the loss is seen, or while the
  // keys are typed (the window's tasks run between two keys): then the held
  // keys were handed over, and what follows still checks they arrive once.
  const bool away = view() && *view() == first_view;
  w.type("echo held-$((6*7))");
  w.press("enter");
  if (away && !view()->read().ready()) {
    ASSERT_TRUE(view()->read().paste_pending()) << "the keys were not held";
  }
  // Where the keys went, for a failure below.
  const std::string typed_into =
      std::string(away ? "the first view" : "a view made again") +
      (view() && *view() == first_view ? ", still the first" : ", now another") +
      (view() && view()->read().ready() ? ", ready" : ", not ready") +
      (view() && view()->read().paste_pending() ? ", holding keys" : ", holding none");

  // The window takes up the new connection and makes the terminal again;
  // the keys go to the same session once it is attached, exactly once.
  ASSERT_TRUE(t->run_until(
      [&] {
        auto v = view();
        return client->generation() != generation && v && !(*v == first_view) &&
               v->read().ready() && screen().find("held-42") != std::string::npos;
      },
      std::chrono::milliseconds(30000)))
      << "typed into " << typed_into << "\n"
      << desktop.read().status() << "\n"
      << screen();
  EXPECT_FALSE(view()->read().paste_pending());
  EXPECT_TRUE(view()->read().status().empty()) << view()->read().status();
  // What is typed next comes after it; the held line never comes again.
  // (Typed before the shell's next prompt, the output follows that prompt:
  // the outputs are told from the lines typed by what they print.)
  w.type("echo next-$((1+1))");
  w.press("enter");
  ASSERT_TRUE(t->run_until([&] { return screen().find("next-2") != std::string::npos; },
                           std::chrono::milliseconds(20000)))
      << screen();
  const std::string after = screen();
  EXPECT_EQ(count_of(after, "held-42"), 1u) << after;
  EXPECT_LT(after.find("held-42"), after.find("next-2")) << after;
}

// A terminal whose stream broke is made again after a short wait. Keys
// typed in that wait stay with the broken view, which keeps the keyboard
// until its replacement takes it over, and reach the session once.
TEST_F(DesktopFaults, KeysTypedWhileABrokenTerminalIsMadeAgainArriveOnce) {
  auto opts = plain_options();
  opts.launch_requested = true;
  e2e::ShownDesktop shown(opts, core_, {1100, 700});
  auto& t = shown.t;
  auto& w = *shown.w;
  auto shell = wait_for_shell(shown);
  ASSERT_TRUE(shell);
  const auto first_view = *shell->view();
  first_view.update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
    vcx.emit(terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
  });
  // The keys come while the window waits to make the terminal again.
  w.type("echo again-$((6*7))");
  w.press("enter");
  EXPECT_TRUE(shell->view() && *shell->view() == first_view) << "the broken view went at once";
  // The window's clock is the test's: it moves on in steps until the new
  // view is made and attached.
  auto made_again = [&] {
    auto v = shell->view();
    return v && !(*v == first_view) && shell->shows("again-42");
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!made_again() && std::chrono::steady_clock::now() < deadline) {
    t.advance(ui::Millis(50));
    t->run_until(made_again, ui::Millis(20));
  }
  ASSERT_TRUE(made_again()) << shown.desktop.read().status() << "\n" << shell->screen();
  EXPECT_EQ(count_of(shell->screen(), "again-42"), 1u) << shell->screen();
  EXPECT_TRUE(shell->view()->read().status().empty()) << shell->view()->read().status();
}

// The newest stamp on a screen: "stamp-" and thirteen digits of
// milliseconds, as the loop below prints them.
std::int64_t last_stamp(const std::string& screen) {
  std::int64_t last = -1;
  for (std::size_t at = screen.find("stamp-"); at != std::string::npos;
       at = screen.find("stamp-", at + 1)) {
    const std::string digits = screen.substr(at + 6, 13);
    if (digits.size() == 13 && digits.find_first_not_of("0123456789") == std::string::npos)
      last = std::max<std::int64_t>(last, std::stoll(digits));
  }
  return last;
}

// A holder killed while the window watches its session: the window keeps
// the screen it showed (the freshest there is), never an older checkpoint
// in its place.
TEST_F(DesktopFaults, AKilledHoldersSessionKeepsTheNewestScreenTheWindowShowed) {
  auto opts = plain_options();
  opts.launch_requested = true;
  e2e::ShownDesktop shown(opts, core_, {1100, 700});
  auto& t = shown.t;
  auto& w = *shown.w;
  auto shell = wait_for_shell(shown);
  ASSERT_TRUE(shell);
  w.type("while :; do echo stamp-$(date +%s%3N); sleep 0.1; done");
  w.press("enter");
  // Some two seconds of stamps, long before the holder's first checkpoint.
  ASSERT_TRUE(t->run_until(
      [&] {
        const std::string screen = shell->screen();
        std::size_t n = 0;
        for (std::size_t at = screen.find("\nstamp-"); at != std::string::npos;
             at = screen.find("\nstamp-", at + 1))
          ++n;
        return n >= 20;
      },
      std::chrono::milliseconds(20000)))
      << shell->screen();

  std::string key;
  for (char c : shell->launch)
    if (c != '-' && key.size() < 12) key += c;
  pid_t holder = 0;
  for (pid_t pid : e2e::processes_in("holder", data_dir_))
    if (e2e::command_line_of(fs::path("/proc") / std::to_string(pid)).find("h-" + key) !=
        std::string::npos)
      holder = pid;
  ASSERT_GT(holder, 0);
  const std::int64_t shown_stamp = last_stamp(shell->screen());
  ASSERT_GT(shown_stamp, 0);
  ASSERT_EQ(::kill(holder, SIGKILL), 0);

  auto& desktop = shown.desktop;
  auto ended = [&] {
    for (const auto& s : desktop.read().data().sessions)
      if (s.launch_id == shell->launch) return s.phase == domain::LaunchPhase::Exited;
    return false;
  };
  ASSERT_TRUE(t->run_until(ended, std::chrono::milliseconds(20000))) << desktop.read().status();
  // Whatever the window does with the ended run (keep its view, or show
  // the screen the service kept in a new view, which attaches on a worker
  // thread), what it shows once settled is no older than what it showed
  // before the kill.
  t->run_until([&] { return last_stamp(shell->screen()) >= shown_stamp; },
               std::chrono::milliseconds(20000));
  const std::string after = shell->screen();
  EXPECT_GE(last_stamp(after), shown_stamp) << after;
  // And the pane says the run ended, not that it rebuilds or reconnects,
  // even when the direct path closed before the service's word of the end
  // (its view is made again after a back-off: the window's clock runs).
  auto status = [&] { return shell->view() ? shell->view()->read().status() : std::string(); };
  e2e::RealPace pace(t);
  EXPECT_TRUE(t->run_until(
      [&] {
        pace.keep();
        const std::string now = status();
        return now.find("积压") == std::string::npos && now.find("正在重建") == std::string::npos &&
               now.find("正在重新接上") == std::string::npos;
      },
      std::chrono::milliseconds(20000)))
      << status();
  EXPECT_GE(last_stamp(shell->screen()), shown_stamp) << shell->screen();
}

}  // namespace
}  // namespace tarv::app
