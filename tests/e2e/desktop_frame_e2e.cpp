// The window's frame against a real service, offscreen: the header offers
// a staged release and says once that an update was installed; the header
// is the title bar (a press moves the window only past 3 px, a double click
// maximizes and restores); the pane views write their performance lines
// (made, rebuilt, dropped and why, also a broken view that leaves the
// screen before it is made again); a drag over the panes lands nowhere
// while a menu, the palette or the narrow window's sidebar is over them;
// a terminal hidden while it holds the keyboard gives it back to the
// window; a held modifier reaches every terminal on screen.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_window.hpp"
#include "navigation/selection.hpp"
#include "program_output.hpp"
#include "root/desktop.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"
#include "updates/desktop_updates.hpp"

namespace tarv::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pane views' performance lines are read from standard error: the
// log is on for this whole program (it is decided once, at first use).
const bool perf_log_on = [] {
  ::setenv("TARV_PERF_LOG", "1", 1);
  return true;
}();

ui::Point centre(const ui::Bounds& b) { return {b.x + b.width / 2, b.y + b.height / 2}; }

// Standard error goes to a file while this lives; its "tarv perf" lines
// can be read back as JSON objects.
class PerfLines {
 public:
  explicit PerfLines(fs::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~PerfLines() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  PerfLines(const PerfLines&) = delete;
  PerfLines& operator=(const PerfLines&) = delete;

  // Every line of `event` so far whose "launch" is `launch`.
  std::vector<json::Value> of(const std::string& event, const std::string& launch) const {
    std::fflush(stderr);
    std::ifstream in(file_);
    std::vector<json::Value> out;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("tarv perf ")) continue;
      auto value = json::parse(line.substr(10));
      if (!value || !value->is_object()) continue;
      const auto* e = value->find("event");
      const auto* l = value->find("launch");
      if (e && e->is_string() && e->as_string() == event && l && l->is_string() &&
          l->as_string() == launch)
        out.push_back(std::move(*value));
    }
    return out;
  }
  // Whether a "dropped" line says `launch` went for `reason`.
  bool dropped(const std::string& launch, const std::string& reason) const {
    for (const auto& v : of("dropped", launch))
      if (const auto* r = v.find("reason"); r && r->is_string() && r->as_string() == reason)
        return true;
    return false;
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

class WindowFrame : public e2e::DesktopTest {
 protected:
  WindowFrame() : DesktopTest("frame-e2e") {}

  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    use_plain_shell();
    ::unsetenv("TARV_PERF_KEPT_TERMINALS");
  }
  void TearDown() override {
    ::unsetenv("TARV_PERF_KEPT_TERMINALS");
    DesktopTest::TearDown();
  }

  // The process's updater as the program starts it, installed in the
  // test's application.
  std::shared_ptr<updates::DesktopUpdates> install_updater(ui::App& app, updates::Updater u) {
    auto shared = std::make_shared<updates::DesktopUpdates>(app, std::move(u), update::Feed{});
    app.set_global(shared);
    app.refresh_all_windows();
    return shared;
  }
  updates::StartInputs updater_inputs(std::optional<updates::Prefs> prefs = std::nullopt) {
    return {root_ / "update-data", root_ / "update-cache", "0.0.1",
            std::nullopt,          updates::Clock::now(),  std::move(prefs)};
  }

  void stop(e2e::ShownDesktop& win, const std::string& launch) {
    e2e::program_output({core_, "stop", launch, "--data-dir", data_dir_.string()});
    ASSERT_TRUE(win.until([&] {
      const auto* s = selection::find_launch(win.d().data().sessions, launch);
      return s && s->phase != domain::LaunchPhase::Running;
    }));
  }
};

TEST_F(WindowFrame, AStagedReleaseIsOfferedBesideTheHeaderAndOpensTheUpdateSettings) {
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  EXPECT_FALSE(win.w->find("update-ready"));

  // A check staged 0.2.0.
  auto staged = updates::Updater::start(updater_inputs());
  staged.finish(updates::Found{updates::Ready{"0.2.0", {"更快"}, root_ / "staged"}},
                updates::Clock::now());
  auto updater = install_updater(win.t.app(), std::move(staged));
  ASSERT_TRUE(win.until([&] { return win.shown("update-ready"); }));
  const auto banner = win.w->get("update-ready");
  EXPECT_EQ(banner.text, "新版本 0.2.0");
  EXPECT_EQ(banner.label, "新版本 0.2.0 已准备好，打开更新设置");
  EXPECT_EQ(banner.role, ui::Role::Button);
  EXPECT_EQ(banner.bounds.height, 24);
  // At the header's right, after its own parts.
  EXPECT_GT(banner.bounds.x, win.w->get("scene-header").bounds.x);
  EXPECT_LE(banner.bounds.x + banner.bounds.width, 1100.0f);
  win.w->hover("update-ready");
  win.t.advance(ui::Millis(600));
  EXPECT_EQ(win.text_of("tooltip"), "新版本已下载并核对好，退出时更新；也可以现在重启更新");

  // A click opens the settings at the update section; the settings page
  // shows the release itself, so the banner goes meanwhile.
  win.w->click("update-ready");
  ASSERT_TRUE(win.until([&] { return win.shown("update-status"); }));
  EXPECT_FALSE(win.w->find("update-ready"));
  win.w->press("escape");
  ASSERT_TRUE(win.until([&] { return win.shown("update-ready"); }));
}

TEST_F(WindowFrame, TheFirstWindowAfterAnInstalledUpdateSaysSo) {
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  // The updater found its staged version running: this is its first run.
  updates::Prefs prefs;
  prefs.pending = updates::Pending{"0.0.1", {"更快"}};
  auto updater = install_updater(win.t.app(), updates::Updater::start(updater_inputs(prefs)));
  ASSERT_TRUE(updater->updater().state().installed_notes);
  const std::string said = "已更新到 0.0.1，可在「设置 › 更新」查看本次更新内容。";
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.d().status() == said; }))
      << win.d().status();
  EXPECT_NE(win.text_of("window-notice-bar").find(said), std::string::npos)
      << win.text_of("window-notice-bar");
}

TEST_F(WindowFrame, TheHeaderIsTheTitleBar) {
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.shown("title-drag"); }));
  auto& window = win.w->window();
  const ui::Point at = centre(win.w->get("title-drag").bounds);
  ASSERT_EQ(window.mode(), ui::WindowMode::Windowed);

  // A double click maximizes, another restores.
  win.w->click(at);
  win.w->click(at);
  ASSERT_TRUE(win.until([&] { return window.mode() == ui::WindowMode::Maximized; }));
  win.t.advance(ui::Millis(1000));
  win.w->click(at);
  win.w->click(at);
  ASSERT_TRUE(win.until([&] { return window.mode() == ui::WindowMode::Windowed; }));
  win.t.advance(ui::Millis(1000));

  // A press that wobbles 2 px is still a click; at 4 px the window's move
  // begins (the platform carries it from there).
  win.w->mouse_down(at);
  EXPECT_TRUE(win.d().chrome().header_drag().armed());
  win.w->mouse_move({at.x + 2, at.y - 2}, ui::MouseButton::Left);
  EXPECT_TRUE(win.d().chrome().header_drag().armed());
  win.w->mouse_move({at.x + 4, at.y}, ui::MouseButton::Left);
  EXPECT_FALSE(win.d().chrome().header_drag().armed());
  win.w->mouse_up({at.x + 4, at.y});
  EXPECT_EQ(window.mode(), ui::WindowMode::Windowed);
  // A press let go before it moved far: no move is left waiting.
  win.t.advance(ui::Millis(1000));
  win.w->mouse_down(at);
  win.w->mouse_up(at);
  win.w->mouse_move({at.x + 30, at.y});
  EXPECT_FALSE(win.d().chrome().header_drag().armed());
}

TEST_F(WindowFrame, ThePaneViewsSayWhenTheyAreMadeAndWhyTheyGo) {
  const auto a = open_shell();
  const auto b = open_shell();
  const auto c = open_shell();
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  PerfLines perf(root_ / "perf.log");
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();

  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  ASSERT_FALSE(perf.of("create", a).empty());
  const auto made = perf.of("create", a).back();
  EXPECT_FALSE(made.find("had_projection")->as_bool());
  EXPECT_EQ(made.find("terminals")->number_as_f64(), 0);

  // b shown: a's view is kept hidden, so b's is made beside one other.
  win.command(commands::SelectSession{b});
  ASSERT_TRUE(win.until([&] { return win.prompt(b); })) << win.screen(b);
  ASSERT_FALSE(perf.of("create", b).empty());
  EXPECT_EQ(perf.of("create", b).back().find("terminals")->number_as_f64(), 1);

  // A hidden run that ends takes its view along.
  stop(win, a);
  ASSERT_TRUE(win.until([&] { return !win.d().terminals().view(a); }));
  EXPECT_TRUE(perf.dropped(a, "ended"));

  // With no room for hidden views, b's goes when c is shown.
  ::setenv("TARV_PERF_KEPT_TERMINALS", "0", 1);
  win.command(commands::SelectSession{c});
  ASSERT_TRUE(win.until([&] { return win.prompt(c) && !win.d().terminals().view(b); }));
  EXPECT_TRUE(perf.dropped(b, "cap"));
  ::unsetenv("TARV_PERF_KEPT_TERMINALS");

  // c's stream breaks while it is shown: its view is made again.
  const auto broken = *win.d().terminals().view(c);
  broken.update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
    vcx.emit(terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
  });
  e2e::RealPace pace(win.t);
  ASSERT_TRUE(win.until([&] {
    pace.keep();
    auto v = win.d().terminals().view(c);
    return v && !(*v == broken);
  })) << win.d().status();
  EXPECT_EQ(perf.of("rebuild", c).size(), 1u);
  // The rebuild's notice lasts until the new view attaches.
  ASSERT_TRUE(win.until([&] {
    pace.keep();
    return win.d().status() != app::panes::rebuilding_text;
  })) << win.d().status();
  EXPECT_EQ(win.d().status(), "");
  ASSERT_EQ(perf.of("create", c).size(), 2u);
  EXPECT_TRUE(perf.of("create", c).back().find("had_projection")->as_bool());

  // b shown again; c hidden, and its stream breaks: nothing to rebuild for,
  // its view goes, and showing c again makes a new one.
  win.command(commands::SelectSession{b});
  ASSERT_TRUE(win.until([&] { return win.prompt(b); }));
  const auto hidden = win.d().terminals().view(c);
  ASSERT_TRUE(hidden);
  hidden->update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
    vcx.emit(terminal::TerminalEvent{terminal::terminal_event::RebuildNeeded{}});
  });
  ASSERT_TRUE(win.until([&] { return !win.d().terminals().view(c); }));
  EXPECT_TRUE(perf.dropped(c, "resync_hidden"));
  EXPECT_EQ(perf.of("rebuild", c).size(), 1u);
  win.command(commands::SelectSession{c});
  ASSERT_TRUE(win.until([&] { return win.prompt(c); })) << win.screen(c);
  EXPECT_EQ(perf.of("create", c).size(), 3u);
}

// A view whose stream broke waits out a short back-off before it is made
// again; when its pane goes off screen meanwhile, it goes for the rebuild
// it was waiting for, and nothing is made again for it.
TEST_F(WindowFrame, ABrokenViewThatLeavesTheScreenBeforeItIsMadeAgainGoesForTheRebuild) {
  const auto a = open_shell();
  const auto b = open_shell();
  ASSERT_FALSE(a.empty() || b.empty());
  PerfLines perf(root_ / "perf.log");
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  const auto broken = *win.d().terminals().view(a);
  broken.update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
    vcx.emit(terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
  });
  // The window's clock stands still: the back-off has not run out when
  // the other run is shown.
  win.command(commands::SelectSession{b});
  ASSERT_TRUE(win.until([&] { return win.prompt(b) && !win.d().terminals().view(a); }));
  EXPECT_TRUE(perf.dropped(a, "rebuild"));
  EXPECT_TRUE(perf.of("rebuild", a).empty());
  EXPECT_EQ(perf.of("create", a).size(), 1u);
}

// A view whose backlog overflowed is rebuilt whatever the run's phase; an
// interrupted one is made again only while its run runs: an ended run
// keeps the last screen it shows.
TEST_F(WindowFrame, AnOverflowedStreamIsRebuiltEvenForAnEndedRunAnInterruptedOneIsNot) {
  const auto a = open_shell();
  ASSERT_FALSE(a.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  stop(win, a);
  // The ended run's last screen stays on view.
  ASSERT_TRUE(win.d().terminals().view(a));
  ASSERT_TRUE(win.prompt(a)) << win.screen(a);
  e2e::RealPace pace(win.t);
  const auto emit = [](ui::Entity<terminal::TerminalView> v, terminal::TerminalEvent e) {
    v.update([&](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
      vcx.emit(std::move(e));
    });
  };

  const auto behind = *win.d().terminals().view(a);
  emit(behind, terminal::TerminalEvent{terminal::terminal_event::RebuildNeeded{}});
  // Well past the back-off: still the same view with the same screen.
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    pace.keep();
    win.t->run_until([] { return false; }, ui::Millis(20));
  }
  ASSERT_TRUE(win.d().terminals().view(a));
  EXPECT_TRUE(*win.d().terminals().view(a) == behind);
  EXPECT_TRUE(win.prompt(a));

  emit(behind, terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
  ASSERT_TRUE(win.until([&] {
    pace.keep();
    auto v = win.d().terminals().view(a);
    return v && !(*v == behind) && win.prompt(a);
  })) << win.screen(a);
}

// A rebuild says so as progress until its view attaches, but never over
// a warning on screen.
TEST_F(WindowFrame, ARebuildIsSaidUntilItsViewAttachesUnlessAWarningIsShowing) {
  const auto a = open_shell();
  ASSERT_FALSE(a.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  e2e::RealPace pace(win.t);
  const auto rebuild = [&] {
    const auto broken = *win.d().terminals().view(a);
    broken.update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
      vcx.emit(terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
    });
    return win.until([&] {
      pace.keep();
      auto v = win.d().terminals().view(a);
      return v && !(*v == broken) && win.prompt(a);
    });
  };
  // The new view shows the prompt: it attached, and the notice is over.
  ASSERT_TRUE(rebuild()) << win.screen(a);
  EXPECT_EQ(win.d().status(), "");

  // A warning by its tone, and one by its wording, both stay.
  win.desktop.update([](app::Desktop& d, ui::Context<app::Desktop>&) {
    d.set_notice(status::NoticeTone::Warning,
                 "会话选择或连接已变化，本次未执行；请重新核对当前运行。");
  });
  ASSERT_TRUE(rebuild()) << win.screen(a);
  EXPECT_EQ(win.d().status(), "会话选择或连接已变化，本次未执行；请重新核对当前运行。");
  win.desktop.update([](app::Desktop& d, ui::Context<app::Desktop>&) {
    d.set_notice(status::NoticeTone::Progress, "正在同步…");
  });
  ASSERT_TRUE(rebuild()) << win.screen(a);
  EXPECT_EQ(win.d().status(), "");
  // What is said after the notice stays when the view attaches.
  const auto broken = *win.d().terminals().view(a);
  broken.update([](terminal::TerminalView&, ui::Context<terminal::TerminalView>& vcx) {
    vcx.emit(terminal::TerminalEvent{terminal::terminal_event::StreamLost{}});
  });
  ASSERT_TRUE(win.until([&] {
    pace.keep();
    auto v = win.d().terminals().view(a);
    return v && !(*v == broken);
  }));
  win.desktop.update([](app::Desktop& d, ui::Context<app::Desktop>&) {
    d.set_notice(status::NoticeTone::Progress, "正在同步…");
  });
  ASSERT_TRUE(win.until([&] {
    pace.keep();
    return win.prompt(a);
  })) << win.screen(a);
  EXPECT_EQ(win.d().status(), "正在同步…");
}

// A terminal that holds the keyboard and leaves the screen gives the keys
// to the window: typing then reaches no hidden program.
TEST_F(WindowFrame, AHiddenTerminalGivesTheKeyboardBack) {
  const auto a = open_shell();
  ASSERT_FALSE(a.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  const auto view = *win.d().terminals().view(a);
  win.w->click(centre(win.w->get("pane-body-" + a).bounds));
  ASSERT_TRUE(view.read().owns_focus(win.w->window()));

  // The empty wall covers the pane area.
  win.command(commands::ToggleWall{});
  ASSERT_TRUE(win.until([&] { return !view.read().visible(); }));
  EXPECT_FALSE(view.read().owns_focus(win.w->window()));
  win.w->type("echo unseen-$((2+2))");
  win.w->press("enter");
  win.t.run_until_idle();

  // Back from the wall, the terminal has the keyboard again.
  win.command(commands::ToggleWall{});
  ASSERT_TRUE(win.until([&] { return view.read().visible(); }));
  ASSERT_TRUE(win.until([&] { return view.read().owns_focus(win.w->window()); }));
  win.w->type("echo seen-$((3+3))");
  win.w->press("enter");
  ASSERT_TRUE(win.until([&] { return win.screen(a).find("\nseen-6") != std::string::npos; }))
      << win.screen(a);
  EXPECT_EQ(win.screen(a).find("unseen-4"), std::string::npos) << win.screen(a);
}

struct TwoPanes {
  std::string a, b;
};

class WindowFrameDrags : public WindowFrame {
 protected:
  // b dropped on the right half of a's pane.
  void split(e2e::ShownDesktop& win, const TwoPanes& p) {
    win.command(commands::SelectSession{p.a});
    ASSERT_TRUE(win.until([&] { return win.prompt(p.a); })) << win.screen(p.a);
    auto from = win.w->get(sidebar::row_id(p.b)).bounds;
    auto to = win.w->get("pane-" + p.a).bounds;
    win.w->drag(centre(from), {to.x + to.width * 0.9f, to.y + to.height / 2}, 10);
    ASSERT_TRUE(win.until([&] {
      return win.d().pane_state().boards.board(project_.string()) != nullptr && win.prompt(p.a) &&
             win.prompt(p.b);
    }));
  }
  // Presses on a's sidebar row and moves in steps to `to`, holding.
  void drag_row_to(e2e::ShownDesktop& win, const std::string& launch, ui::Point to) {
    const auto row = centre(win.w->get(sidebar::row_id(launch)).bounds);
    win.w->mouse_down(row);
    for (int i = 1; i <= 8; ++i)
      win.w->mouse_move({row.x + (to.x - row.x) * i / 8.0f, row.y + (to.y - row.y) * i / 8.0f},
                        ui::MouseButton::Left);
  }
};

TEST_F(WindowFrameDrags, ADragOverThePanesLandsNowhereWhileAMenuOrThePaletteIsOpen) {
  const auto a = open_shell();
  const auto b = open_shell();
  const auto c = open_shell();
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(c)); }));
  ASSERT_NO_FATAL_FAILURE(split(win, {a, b}));
  const auto board = *win.d().pane_state().boards.board(project_.string());
  const auto pane = win.w->get("pane-" + a).bounds;
  const ui::Point over{pane.x + pane.width * 0.5f, pane.y + pane.height * 0.9f};

  // The palette opened during the drag: no hint, and the drop changes
  // nothing.
  drag_row_to(win, c, {over.x, over.y - 20});
  ASSERT_TRUE(win.d().pane_state().drop_hint);
  win.w->press("cmd-k");
  ASSERT_TRUE(win.d().palette_state().open);
  win.w->mouse_move(over, ui::MouseButton::Left);
  win.w->mouse_move({over.x + 5, over.y}, ui::MouseButton::Left);
  EXPECT_FALSE(win.d().pane_state().drop_hint);
  win.w->mouse_up({over.x + 5, over.y});
  win.t.run_until_idle();
  EXPECT_EQ(*win.d().pane_state().boards.board(project_.string()), board);
  win.w->press("escape");
  ASSERT_FALSE(win.d().palette_state().open);

  // The same with a session menu open.
  drag_row_to(win, c, {over.x, over.y - 20});
  ASSERT_TRUE(win.d().pane_state().drop_hint);
  win.w->press("shift-f10");
  ASSERT_TRUE(win.d().menu_open());
  win.w->mouse_move(over, ui::MouseButton::Left);
  win.w->mouse_move({over.x + 5, over.y}, ui::MouseButton::Left);
  EXPECT_FALSE(win.d().pane_state().drop_hint);
  win.w->mouse_up({over.x + 5, over.y});
  win.t.run_until_idle();
  EXPECT_EQ(*win.d().pane_state().boards.board(project_.string()), board);
  win.w->press("escape");
  ASSERT_FALSE(win.d().menu_open());

  // With nothing open the drop lands below a.
  drag_row_to(win, c, over);
  win.w->mouse_move({over.x + 5, over.y}, ui::MouseButton::Left);
  ASSERT_TRUE(win.d().pane_state().drop_hint);
  EXPECT_EQ(win.d().pane_state().drop_hint->second, panes::Zone::Bottom);
  win.w->mouse_up({over.x + 5, over.y});
  ASSERT_TRUE(
      win.until([&] { return win.d().pane_state().boards.board(project_.string())->contains(c); }));
}

TEST_F(WindowFrameDrags, ADragOverTheNarrowWindowsSidebarLandsOnNoPaneBeneathIt) {
  const auto a = open_shell();
  const auto b = open_shell();
  ASSERT_FALSE(a.empty() || b.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {800, 640});
  ASSERT_TRUE(win.until([&] { return win.d().synced(); })) << win.d().status();
  win.command(commands::SelectSession{a});
  ASSERT_TRUE(win.until([&] { return win.prompt(a); })) << win.screen(a);
  win.command(commands::ToggleSidebar{});
  ASSERT_TRUE(
      win.until([&] { return win.shown("narrow-scrim") && win.w->find(sidebar::row_id(b)); }));
  const auto pane = win.w->get("pane-" + a).bounds;
  const auto scrim = win.w->get("narrow-scrim").bounds;
  ASSERT_LT(pane.x, scrim.x);  // the pane reaches under the sidebar

  // Over the sidebar (and the pane beneath it): no hint.
  drag_row_to(win, b, {scrim.x - 10, pane.y + pane.height * 0.5f});
  win.w->mouse_move({scrim.x - 12, pane.y + pane.height * 0.5f}, ui::MouseButton::Left);
  EXPECT_FALSE(win.d().pane_state().drop_hint);
  // Past it, over the pane through the scrim: the hint shows.
  win.w->mouse_move({pane.x + pane.width * 0.9f, pane.y + pane.height * 0.5f},
                    ui::MouseButton::Left);
  win.w->mouse_move({pane.x + pane.width * 0.9f + 3, pane.y + pane.height * 0.5f},
                    ui::MouseButton::Left);
  EXPECT_TRUE(win.d().pane_state().drop_hint);
  win.w->mouse_up({pane.x + pane.width * 0.9f + 3, pane.y + pane.height * 0.5f});
}

// A held modifier reaches every terminal on screen, not only the one with
// the keyboard: Control over a link in the other pane lights it at once.
TEST_F(WindowFrameDrags, AHeldModifierReachesEveryTerminalOnScreen) {
  const auto a = open_shell();
  const auto b = open_shell();
  ASSERT_FALSE(a.empty() || b.empty());
  e2e::ShownDesktop win(data_dir_, project_, core_, {1100, 700});
  ASSERT_TRUE(win.until([&] { return win.d().synced() && win.w->find(sidebar::row_id(b)); }));
  ASSERT_NO_FATAL_FAILURE(split(win, {a, b}));
  // b prints a link; the keyboard goes to a.
  win.w->click(centre(win.w->get("pane-body-" + b).bounds));
  win.w->type("printf 'https://example.com/%s\\n' docs");
  win.w->press("enter");
  ASSERT_TRUE(win.until(
      [&] { return win.screen(b).find("\nhttps://example.com/docs") != std::string::npos; }));
  win.w->click(centre(win.w->get("pane-body-" + a).bounds));
  const auto va = *win.d().terminals().view(a);
  const auto vb = *win.d().terminals().view(b);
  ASSERT_TRUE(va.read().owns_focus(win.w->window()));

  const auto text = win.screen(b);
  int row = 0;
  for (std::size_t at = 0; at < text.find("\nhttps://example.com/docs"); ++at)
    if (text[at] == '\n') ++row;
  ++row;
  const auto& g = *vb.read().grid();
  const ui::Point over{g.origin.x + 4.5f * g.cell.width,
                       g.origin.y + (float(row) + 0.5f) * g.cell.height};
  win.w->mouse_move(over);
  win.t.run_until_idle();
  EXPECT_FALSE(vb.read().grid()->hovered.has_value());
  win.w->hold("control", true);
  ASSERT_TRUE(win.until([&] { return vb.read().grid()->hovered.has_value(); }, 30000ms));
  win.w->hold("control", false);
  ASSERT_TRUE(win.until([&] { return !vb.read().grid()->hovered.has_value(); }, 30000ms));
  EXPECT_TRUE(va.read().owns_focus(win.w->window()));
}

}  // namespace
}  // namespace tarv::app
