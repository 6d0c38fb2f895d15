// The desktop window against a real service, offscreen:
// - start to the first frame that shows the session list, with the
//   service holding 200 sessions (a new window, bridge and connection each
//   time), in this process and as a whole `tarv` process;
// - the desktop's resident memory with 10 open shell sessions, each shown
//   once in the pane;
// - a key press to the painted frame that shows its echo, `cat` in the
//   session;
// - `cat` of 64 MiB in the visible pane: the bytes per second the view
//   applies and the frames it paints per second meanwhile.
// - sixteen live terminals in a 4x4 split, each printing `yes`-like output
//   at full speed: the time the window takes to render, lay out and paint
//   one frame of the pane area, and the desktop's CPU share per terminal
//   beside one printing terminal alone, and the views made again and the
//   most panes blank at once meanwhile.
// The last three run the application as the desktop does (its own clock,
// frames painted when Qt asks for them, Qt's event loop), not the UI
// layer's test mode. bench/desktop/side_by_side.py runs them beside the
// runtime's echo figure and the client library's stream figure.
// Everything runs in a scratch folder with a private home; the service is
// shut down with its sessions at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "../common/desktop_process.hpp"
#include "../common/private_environment.hpp"
#include "../common/service_scratch.hpp"
#include "../common/wall_frames.hpp"
#include "panes/layout.hpp"
#include "root/desktop.hpp"
#include "shell/view_state.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarv::client::CoreClient;

// A service of its own, shut down with its sessions at the end.
class Scratch : public tarv::bench::ServiceScratch {
 public:
  Scratch() : ServiceScratch(TARV_CORE_EXECUTABLE, "/tmp/tarv-bench-desktop-XXXXXX") {}
};

tarv::options::Options options_for(const Scratch& s) {
  tarv::options::Options o;
  o.data_dir = s.data();
  o.cwd = s.project();
  o.command = "/bin/sh";
  return o;
}

void BM_StartToSessionList(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  const auto newest = scratch.open(static_cast<int>(state.range(0)), "/bin/true");
  for (auto _ : state) {
    tarv::ui::testing::TestApp t;
    const auto start = std::chrono::steady_clock::now();
    auto desktop = tarv::app::Desktop::create(t.app(), options_for(scratch));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    auto w = t.open({1200, 800}, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(w.window(), cx);
    });
    if (!t->run_until([&] { return w.find(tarv::app::sidebar::row_id(newest)).has_value(); },
                      std::chrono::milliseconds(20000))) {
      state.SkipWithError("the session list never showed");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_StartToSessionList)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The settings scene opened in a synced window until its first frame is
// painted with the section body in it (the view made, the preferences,
// integrations and launchers read).
void BM_OpenSettingsToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  for (auto _ : state) {
    tarv::ui::testing::TestApp t;
    auto desktop = tarv::app::Desktop::create(t.app(), options_for(scratch));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    auto w = t.open({1200, 800}, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(w.window(), cx);
    });
    if (!t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000))) {
      state.SkipWithError("the window never synced");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      tarv::app::settings::SettingsRouting::open(tarv::app::Desktop::settings_host(), d,
                                                 std::nullopt, cx);
    });
    t.run_until_idle();
    if (!w.find("settings-title")) {
      state.SkipWithError("the settings scene was not drawn");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_OpenSettingsToFirstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The whole program: `tarv` started as its own process offscreen (Qt set-up,
// fonts, bridge, connection, first snapshot) until it reports the first
// frame that shows the synced list. The service already runs, as when the
// desktop is opened again. The desktop finds its bridge beside itself, so it
// runs from a folder holding it and a link to the service executable.
void BM_ProcessStartToSessionList(benchmark::State& state) {
  Scratch scratch;
  scratch.open(static_cast<int>(state.range(0)), "/bin/true");
  const fs::path desktop_exe = tarv::bench::desktop_folder(
      scratch.data().parent_path(), TARV_DESKTOP_EXECUTABLE, TARV_CORE_EXECUTABLE);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tarv::bench::DesktopProcess desktop(desktop_exe, scratch.data(), scratch.project());
    if (!desktop.wait_for("\"event\":\"list_shown\"", 20s)) {
      state.SkipWithError("the desktop never showed the session list");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ProcessStartToSessionList)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

double resident_mib() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

void BM_ResidentMemoryWithOpenSessions(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  scratch.open(static_cast<int>(state.range(0)), "/bin/sh");
  for (auto _ : state) {
    tarv::ui::testing::TestApp t;
    auto desktop = tarv::app::Desktop::create(t.app(), options_for(scratch));
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    auto w = t.open({1200, 800}, desktop);
    desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(w.window(), cx);
    });
    if (!t->run_until([&] { return desktop.read().synced(); }, std::chrono::milliseconds(20000))) {
      state.SkipWithError("never synced");
      return;
    }
    std::vector<std::string> launches;
    for (const auto& s : desktop.read().data().sessions) launches.push_back(s.launch_id);
    for (const auto& launch : launches) {
      desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
        d.selecting(cx).launch(launch);
      });
      t->run_until([&] { return desktop.read().terminals().view(launch).has_value(); },
                   std::chrono::milliseconds(5000));
      t->run_until([] { return false; }, std::chrono::milliseconds(100));
    }
    state.counters["rss_mib"] = resident_mib();
  }
}
BENCHMARK(BM_ResidentMemoryWithOpenSessions)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs Qt's event loop the way the desktop's main loop does (the
// executor's jobs and timers arrive through it, frames are painted when Qt
// asks) until `done()` holds; false after `timeout`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QTimer tick;  // wakes the loop now and then so the deadline is seen
  tick.start(50);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void pump_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  pump_until([&] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
}

// Counts the frames Qt has the window paint: each update request it
// delivers paints one frame (the damaged parts of it).
class FrameCounter : public QObject {
 public:
  std::uint64_t frames = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return QObject::eventFilter(watched, event);
  }
};

// The desktop as `tarv` runs it (not the UI layer's test mode), showing
// one session of the scratch service in its pane with the keyboard.
class LiveDesktop {
 public:
  LiveDesktop(const Scratch& scratch, const std::string& launch)
      : desktop_(tarv::app::Desktop::create(app_, options_for(scratch))), launch_(launch) {
    app_.set_global(tarv::theme::Display{1, false});
    desktop_.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
      d.use_core_executable(TARV_CORE_EXECUTABLE);
    });
    tarv::ui::WindowOptions o;
    o.title = "TARV-vezu";
    o.bounds = tarv::ui::Bounds{0, 0, 1200, 800};
    window_ = &app_.open_window(o, desktop_);
    desktop_.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.start(*window_, cx);
    });
  }

  // Synced, the session selected and its terminal live with the keyboard.
  bool ready() {
    if (!pump_until([&] { return desktop_.read().synced(); }, 20s)) return false;
    if (QWindow* w = target()) w->installEventFilter(&frames_);
    desktop_.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
      d.selecting(cx).launch(launch_);
    });
    return pump_until(
        [&] {
          auto g = grid();
          return g && g->ready && g->focus_sent == tarv::app::terminal::FocusSent::On;
        },
        20s);
  }

  // The grid of the view showing the session now (a resync brings a new one).
  std::shared_ptr<tarv::app::terminal::Grid> grid() {
    auto view = desktop_.read().terminals().view(launch_);
    return view ? view->read().grid() : nullptr;
  }

  // One key press and release, delivered to the window as Qt delivers one.
  void key(int qt_key, const QString& text) {
    QWindow* to = target();
    if (!to) return;
    QKeyEvent down(QEvent::KeyPress, qt_key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, qt_key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &up);
  }
  // Typed as a person types: the loop runs between keys (a burst of a
  // hundred keys with none would overrun the client's writer queue).
  void type(const std::string& text) {
    for (char c : text) {
      pump_for(1ms);
      if (c == '\r')
        key(Qt::Key_Return, QStringLiteral("\r"));
      else
        key(QChar(c).toUpper().unicode(), QString(QChar(c)));  // Qt's codes are ASCII's
    }
  }

  // Frames the window painted so far.
  std::uint64_t frames() const { return frames_.frames; }

 private:
  static QWindow* target() {
    if (QWindow* w = QGuiApplication::focusWindow()) return w;
    const auto all = QGuiApplication::topLevelWindows();
    return all.isEmpty() ? nullptr : all.front();
  }

  FrameCounter frames_;
  tarv::ui::App app_;
  tarv::ui::Entity<tarv::app::Desktop> desktop_;
  tarv::ui::Window* window_ = nullptr;
  std::string launch_;
};

void BM_KeyToPaintedEcho(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  const auto launch = scratch.open(1, "/bin/cat");
  LiveDesktop live(scratch, launch);
  if (!live.ready()) {
    state.SkipWithError("the session's terminal never took the keyboard");
    return;
  }
  pump_for(200ms);
  std::vector<double> samples;
  int typed = 0;
  for (auto _ : state) {
    if (typed == 60) {
      // `cat` prints the line back; not timed.
      live.type("\r");
      pump_for(50ms);
      typed = 0;
    }
    auto grid = live.grid();
    if (!grid) {
      state.SkipWithError("the view went away");
      return;
    }
    const auto before = grid->applied_total;
    const auto start = std::chrono::steady_clock::now();
    live.key(Qt::Key_X, QStringLiteral("x"));
    ++typed;
    // Painted after the echo was applied: that frame shows it.
    const bool shown = pump_until(
        [&] {
          return grid->applied_total > before && grid->last_output_at && grid->last_paint_at &&
                 *grid->last_paint_at >= *grid->last_output_at;
        },
        5s);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    if (!shown) {
      state.SkipWithError("the echo was never painted");
      return;
    }
    state.SetIterationTime(took.count());
    samples.push_back(took.count() * 1000);
  }
  state.counters["median_ms"] = tarv::bench::percentile(samples, 0.5);
  state.counters["p99_ms"] = tarv::bench::percentile(samples, 0.99);
}
BENCHMARK(BM_KeyToPaintedEcho)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// The same text the client library's stream benchmark prints.
fs::path write_stream_file(const fs::path& dir, std::size_t size) {
  std::string text;
  for (int n = 0; text.size() < size; ++n)
    text += "line " + std::to_string(n) +
            " the quick brown fox jumps over the lazy dog 0123456789 abcdefghij\r\n";
  text.resize(size);
  auto path = dir / "stream.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void BM_CatInVisiblePane(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const auto file = write_stream_file(scratch.project(), size);
  const auto launch = scratch.open(1, "/bin/sh");
  LiveDesktop live(scratch, launch);
  if (!live.ready()) {
    state.SkipWithError("the session's terminal never took the keyboard");
    return;
  }
  pump_for(200ms);
  // The window's resident memory before the first file and at its most
  // while the files stream through (the scrollback fills, row pictures
  // are kept for the visible rows only).
  const double rss_before = resident_mib();
  double rss_peak = rss_before;
  double seconds = 0, applied = 0, frames = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const std::string marker = "END-" + std::to_string(round * 7);
    // What every view of the session applied and painted; a view that fell
    // behind is replaced by a fresh one that goes on from the rebuilt screen.
    std::shared_ptr<tarv::app::terminal::Grid> grid = live.grid();
    std::uint64_t applied_base = grid ? grid->applied_total : 0;
    double applied_sum = 0;
    auto follow = [&] {
      auto now = live.grid();
      if (now == grid || !now) return;
      if (grid) applied_sum += static_cast<double>(grid->applied_total - applied_base);
      grid = now;
      applied_base = 0;
    };
    live.type("cat " + file.string() + "; echo END-$((" + std::to_string(round) + "*7))");
    pump_for(50ms);
    follow();
    applied_base = grid ? grid->applied_total : 0;
    const auto frames_before = live.frames();
    live.type("\r");
    const auto start = std::chrono::steady_clock::now();
    auto checked = start;
    const bool done = pump_until(
        [&] {
          follow();
          const auto now = std::chrono::steady_clock::now();
          if (now - checked < 16ms || !grid) return false;
          checked = now;
          rss_peak = std::max(rss_peak, resident_mib());
          return grid->vt->screen_text().find(marker) != std::string::npos;
        },
        120s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
      std::fprintf(stderr, "%s\n", grid ? grid->vt->screen_text().c_str() : "(no view)");
      state.SkipWithError("the marker after the file never showed");
      return;
    }
    applied_sum += static_cast<double>(grid->applied_total - applied_base);
    state.SetIterationTime(took);
    seconds += took;
    applied += applied_sum;
    frames += static_cast<double>(live.frames() - frames_before);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
  state.counters["applied_mb_per_s"] = applied / seconds / 1e6;
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["rss_before_mib"] = rss_before;
  state.counters["rss_peak_mib"] = rss_peak;
}
BENCHMARK(BM_CatInVisiblePane)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// How long the printing panes run: TARV_BENCH_WALL_SECONDS (5; 600 for
// the ten-minute wall).
long wall_seconds() {
  const char* v = std::getenv("TARV_BENCH_WALL_SECONDS");
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? n : 5;
}

// `n` terminals (1 or 16) each printing without end; with 16 the saved
// view holds them as a 4x4 board, which the window restores. Runs the
// application as `tarv` does for a while and reports the pane area's frame
// times and the desktop's CPU share.
void BM_PrintingPanes(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  const auto spew = scratch.project() / "spew.sh";
  std::ofstream(spew) << "#!/bin/sh\nexec yes 'pane output 0123456789 the quick brown fox jumps'\n";
  fs::permissions(spew, fs::perms::owner_all);
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back(scratch.open(1, spew.string()));
  tarv::options::ViewState view;
  view.cwd = scratch.project().string();
  view.launch_id = ids.front();
  if (n == 16) {
    tarv::app::panes::Layout board;
    board.root = tarv::bench::four_by_four(ids);
    board.focus = ids.front();
    view.layouts.set(scratch.project().string(), tarv::json::to_value(board));
  }
  if (!tarv::options::write_view_state_file(scratch.data(), view)) std::abort();

  tarv::ui::App app;
  app.set_global(tarv::theme::Display{1, false});
  // The window restores the saved board from the view file, as at start.
  auto options = options_for(scratch);
  options.view = tarv::options::load_view_file(scratch.data());
  auto desktop = tarv::app::Desktop::create(app, std::move(options));
  desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
    d.use_core_executable(TARV_CORE_EXECUTABLE);
  });
  tarv::ui::WindowOptions o;
  o.title = "TARV-vezu";
  o.bounds = tarv::ui::Bounds{0, 0, 1600, 1000};
  auto& window = app.open_window(o, desktop);
  desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
    d.start(window, cx);
  });
  const auto live = [&] {
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
      auto v = desktop.read().terminals().view(id);
      return v && v->read().grid() && v->read().grid()->applied_total > 0;
    });
  };
  // Under this load a view may fall behind and be rebuilt (or given up
  // after its back-off): the figures say how many were live at the end.
  if (!pump_until([&] { return desktop.read().synced() && live(); }, 10s) &&
      !desktop.read().synced()) {
    state.SkipWithError("never synced");
    return;
  }
  tarv::bench::FrameTimer timer;
  const auto all = QGuiApplication::topLevelWindows();
  if (all.isEmpty()) {
    state.SkipWithError("no window");
    return;
  }
  all.front()->installEventFilter(&timer);
  pump_for(500ms);
  // The wall must keep up for as long as it prints: every 100 ms the run
  // notes views made again (a new view for the same run) and panes blank
  // (no view, or a view that has shown nothing yet).
  const auto span = std::chrono::seconds(wall_seconds());
  std::map<std::string, std::uint64_t> shown;
  std::uint64_t rebuilt = 0;
  std::size_t most_blank = 0;
  const auto watch = [&] {
    std::size_t blank = 0;
    for (const auto& id : ids) {
      auto v = desktop.read().terminals().view(id);
      if (!v || !v->read().grid() || v->read().grid()->applied_total == 0) ++blank;
      if (!v) continue;
      auto [at, added] = shown.try_emplace(id, v->id());
      if (!added && at->second != v->id()) {
        ++rebuilt;
        at->second = v->id();
      }
    }
    most_blank = std::max(most_blank, blank);
  };
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    timer.frame_ms.clear();
    const double cpu_before = tarv::bench::cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < span) {
      pump_for(100ms);
      watch();
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = tarv::bench::cpu_seconds() - cpu_before;
    state.SetIterationTime(wall);
  }
  state.counters["views_rebuilt"] = static_cast<double>(rebuilt);
  state.counters["most_blank_panes"] = static_cast<double>(most_blank);
  all.front()->removeEventFilter(&timer);
  state.counters["panes"] = n;
  state.counters["live_views"] =
      static_cast<double>(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) {
        return desktop.read().terminals().view(id).has_value();
      }));
  state.counters["frames_per_s"] = static_cast<double>(timer.frame_ms.size()) / wall;
  state.counters["frame_median_ms"] = tarv::bench::percentile(timer.frame_ms, 0.5);
  state.counters["frame_p95_ms"] = tarv::bench::percentile(timer.frame_ms, 0.95);
  state.counters["frame_max_ms"] = tarv::bench::percentile(timer.frame_ms, 1.0);
  state.counters["cpu_pct"] = 100 * cpu / wall;
  state.counters["cpu_pct_per_pane"] = 100 * cpu / wall / n;
}
BENCHMARK(BM_PrintingPanes)
    ->Arg(1)
    ->Arg(16)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
