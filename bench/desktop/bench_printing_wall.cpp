// The printing wall in the window: sixteen live terminals on the
// multi-project wall (a 4x4 board), each running `yes` at full speed
// through a real service, the window run as `tarv` runs it (its root a
// cached view, its own clock, frames painted when Qt asks for them).
// Reports the window's frames (median, p95 and worst ms from the update
// request to the flushed frame, the median and p95 of the window thread's
// CPU time in them, frames per second), this process's CPU
// (the window's thread and its connection's), and what the wall must never
// show while it prints: a view made again for the same run, a blank pane,
// a pane saying it is connecting or rebuilding, or a status with raw JSON.
// Then the printing stops and the wall stays open for a while; reported
// too are the memory (PSS) of the window (this process), the service and
// its holders at their most while printing and at the end of that while,
// and the three largest kinds of memory of each (process_memory.hpp).
//
// Settings (environment):
// - TARV_BENCH_WALL_SECONDS: how long the wall prints (10; 600 for the
//   ten-minute run);
// - TARV_CORE: another service executable than this build's;
// - TARV_BENCH_WALL_SETTLE_SECONDS: how long the wall stays open once the
//   printing has stopped (15);
// - TARV_BENCH_WALL_X11=1: a real X window on $DISPLAY (an Xvfb) instead of
//   Qt's offscreen platform.
// Everything runs in a scratch folder with a private home; the service is
// shut down with its sessions at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../common/private_environment.hpp"
#include "../common/process_memory.hpp"
#include "../common/service_scratch.hpp"
#include "../common/wall_frames.hpp"
#include "panes/layout.hpp"
#include "root/desktop.hpp"
#include "shell/theme.hpp"
#include "shell/view_state.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"
#include "widgets/palette.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarv::client::CoreClient;

constexpr int kPanes = 16;

// The service this build made, or another one (TARV_CORE) to compare with.
std::string core_executable() {
  const char* other = std::getenv("TARV_CORE");
  return other && *other ? other : TARV_CORE_EXECUTABLE;
}

// A service of its own, shut down with its sessions at the end.
class Scratch : public tarv::bench::ServiceScratch {
 public:
  Scratch() : ServiceScratch(core_executable(), "/tmp/tarv-bench-wall-XXXXXX") {}
};

long setting(const char* name, long fallback) {
  const char* v = std::getenv(name);
  const long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? n : fallback;
}

// Qt's offscreen platform as the window's tests use it, or a real X window.
void start_qt() {
  if (setting("TARV_BENCH_WALL_X11", 0) != 1) {
    tarv::ui::testing::ensure_qt();
    return;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "tarv-bench-wall";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);  // lives for the process
  (void)app;
}

// Runs Qt's event loop the way the desktop's main loop does until `span`
// has passed.
void pump_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  QTimer tick;  // wakes the loop now and then so the end is seen
  tick.start(20);
  while (std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

tarv::app::panes::Layout wall_board(const std::vector<std::string>& ids) {
  tarv::app::panes::Layout board;
  board.root = tarv::bench::four_by_four(ids);
  board.focus = ids.front();
  return board;
}

// What the wall showed that it must not, as seen every 100 ms.
struct WallWatch {
  std::map<std::string, std::uint64_t> view_of;
  std::uint64_t rebuilt = 0;
  std::size_t most_blank = 0;
  std::uint64_t connecting_seen = 0;
  std::uint64_t json_seen = 0;
  std::string last_odd_status;

  void look(const tarv::app::Desktop& d, const std::vector<std::string>& ids) {
    std::size_t blank = 0;
    for (const auto& id : ids) {
      auto v = d.terminals().view(id);
      if (!v || !v->read().grid() || v->read().grid()->applied_total == 0) ++blank;
      if (!v) continue;
      auto [at, added] = view_of.try_emplace(id, v->id());
      if (!added && at->second != v->id()) {
        ++rebuilt;
        at->second = v->id();
      }
      const std::string& status = v->read().status();
      const bool connecting = status == tarv::app::terminal::status_connecting ||
                              status == tarv::app::terminal::status_rebuilding;
      const bool json = status.find('{') != std::string::npos;
      if (connecting) ++connecting_seen;
      if (json) ++json_seen;
      if (connecting || json) last_odd_status = status;
    }
    most_blank = std::max(most_blank, blank);
  }
};

// The window's, the service's and the holders' memory by kind: now, and
// as it was when the three together were at their most.
struct WallMemory {
  fs::path data;
  std::array<tarv::bench::MemoryKinds, 3> peak{};
  double peak_total = 0;

  std::array<tarv::bench::MemoryKinds, 3> now() const {
    std::array<tarv::bench::MemoryKinds, 3> m{};
    m[0] = tarv::bench::memory_kinds(::getpid());
    for (pid_t pid : tarv::bench::processes_of(data, "tarv-core"))
      m[1] += tarv::bench::memory_kinds(pid);
    for (pid_t pid : tarv::bench::processes_of(data, "tarv-holder"))
      m[2] += tarv::bench::memory_kinds(pid);
    return m;
  }
  void sample() {
    auto m = now();
    const double total = m[0].total() + m[1].total() + m[2].total();
    if (total <= peak_total) return;
    peak_total = total;
    peak = std::move(m);
  }
};

// What the window's terminals keep beside their emulators, from the
// terminals' own caches: rows prepared for painting (of the last frame,
// and by their cells) and their cells, and the pictures of images.
struct TerminalCaches {
  std::size_t painted = 0, shaped = 0, cells = 0;
  std::uint64_t image_bytes = 0, row_picture_bytes = 0;

  void count(const tarv::app::Desktop& d, const std::vector<std::string>& ids) {
    *this = {};
    for (const auto& id : ids) {
      auto v = d.terminals().view(id);
      if (!v || !v->read().grid()) continue;
      const auto& g = *v->read().grid();
      painted += g.row_paint.rows.size();
      shaped += g.shaped_rows.by_cells.size();
      for (const auto& [key, entry] : g.row_paint.rows)
        if (entry.first) cells += entry.first->size();
      for (const auto& [key, entry] : g.shaped_rows.by_cells)
        if (entry.first) cells += entry.first->size();
      image_bytes += g.image_cache.bytes();
      row_picture_bytes += g.row_layers.bytes();
    }
  }
};

void BM_PrintingWall(benchmark::State& state) {
  start_qt();
  Scratch scratch;
  const auto spew = scratch.project() / "spew.sh";
  // Prints until the benchmark leaves the file `stop`, then waits.
  const auto stop = scratch.project() / "stop";
  std::ofstream(spew) << "#!/bin/sh\nyes 'pane output 0123456789 the quick brown fox jumps' &\n"
                      << "while [ ! -e '" << stop.string() << "' ]; do sleep 0.1; done\n"
                      << "kill $!\nexec sleep 100000\n";
  fs::permissions(spew, fs::perms::owner_all);
  std::vector<std::string> ids;
  for (int i = 0; i < kPanes; ++i) ids.push_back(scratch.open(1, spew.string()));
  // The window restores the open wall from its saved view, as at start.
  tarv::options::ViewState view;
  view.cwd = scratch.project().string();
  view.launch_id = ids.front();
  view.wall = tarv::json::to_value(wall_board(ids));
  view.wall_open = true;
  if (!tarv::options::write_view_state_file(scratch.data(), view)) std::abort();

  tarv::ui::App app;
  app.set_global(tarv::theme::Display{1, false});
  app.set_global(tarv::theme::Active{1, false});
  tarv::options::Options options;
  options.data_dir = scratch.data();
  options.cwd = scratch.project();
  options.command = "/bin/sh";
  options.view = tarv::options::load_view_file(scratch.data());
  auto desktop = tarv::app::Desktop::create(app, std::move(options));
  desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>&) {
    d.use_core_executable(core_executable());
  });
  tarv::ui::WindowOptions o;
  o.title = "TARV-vezu";
  o.bounds = tarv::ui::Bounds{0, 0, 1600, 1000};
  // As the program embeds it: the root is a cached view.
  auto& window =
      app.open_window(o, [desktop](tarv::ui::Window&) { return tarv::ui::cached_view(desktop); });
  desktop.update([&](tarv::app::Desktop& d, tarv::ui::Context<tarv::app::Desktop>& cx) {
    d.start(window, cx);
  });
  const auto all_live = [&] {
    const auto& d = desktop.read();
    return d.synced() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
             auto v = d.terminals().view(id);
             return v && v->read().grid() && v->read().grid()->applied_total > 0;
           });
  };
  const auto ready_by = std::chrono::steady_clock::now() + 20s;
  while (!all_live() && std::chrono::steady_clock::now() < ready_by) pump_for(50ms);
  if (!all_live()) {
    state.SkipWithError("the sixteen panes never all showed output");
    return;
  }
  const auto windows = QGuiApplication::topLevelWindows();
  if (windows.isEmpty()) {
    state.SkipWithError("no window");
    return;
  }
  tarv::bench::FrameTimer timer;
  windows.front()->installEventFilter(&timer);
  pump_for(500ms);

  const auto span = std::chrono::seconds(setting("TARV_BENCH_WALL_SECONDS", 10));
  WallWatch watch;
  WallMemory memory{scratch.data()};
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    timer.frame_ms.clear();
    timer.frame_cpu_ms.clear();
    const double cpu_before = tarv::bench::cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; std::chrono::steady_clock::now() - start < span; ++tick) {
      pump_for(100ms);
      watch.look(desktop.read(), ids);
      if (tick % 5 == 0) memory.sample();
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = tarv::bench::cpu_seconds() - cpu_before;
    state.SetIterationTime(wall);
  }
  windows.front()->removeEventFilter(&timer);
  std::ofstream{stop};
  const auto settle = std::chrono::seconds(setting("TARV_BENCH_WALL_SETTLE_SECONDS", 15));
  for (const auto quiet = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - quiet < settle;) {
    pump_for(100ms);
    watch.look(desktop.read(), ids);
  }
  const auto settled = memory.now();
  TerminalCaches caches;
  caches.count(desktop.read(), ids);
  std::printf("| printing wall, PSS (MB) | window | service | holders | together |\n");
  std::printf("|---|---|---|---|---|\n");
  std::printf("| at the most while printing | %.0f | %.0f | %.0f | %.0f |\n",
              memory.peak[0].total() / 1e6, memory.peak[1].total() / 1e6,
              memory.peak[2].total() / 1e6, memory.peak_total / 1e6);
  std::printf("| %lld s after printing stopped | %.0f | %.0f | %.0f | %.0f |\n",
              static_cast<long long>(settle.count()), settled[0].total() / 1e6,
              settled[1].total() / 1e6, settled[2].total() / 1e6,
              (settled[0].total() + settled[1].total() + settled[2].total()) / 1e6);
  std::printf(
      "| window's prepared rows: of the last frames / by cells / their cells (MB) / "
      "images (MB) / row pictures (MB) | %zu / %zu / %.1f / %.1f / %.1f |\n",
      caches.painted, caches.shaped,
      static_cast<double>(caches.cells * sizeof(tarv::app::vt::Cell)) / 1e6,
      static_cast<double>(caches.image_bytes) / 1e6,
      static_cast<double>(caches.row_picture_bytes) / 1e6);
  const char* names[] = {"window", "service", "holders"};
  for (int i = 0; i < 3; ++i) {
    std::printf("| %s's largest at the most (MB) | %s |\n", names[i],
                memory.peak[i].largest().c_str());
    std::printf("| %s's largest after (MB) | %s |\n", names[i], settled[i].largest().c_str());
  }
  if (!watch.last_odd_status.empty())
    std::fprintf(stderr, "a pane said: %s\n", watch.last_odd_status.c_str());
  state.counters["seconds"] = wall;
  state.counters["views_rebuilt"] = static_cast<double>(watch.rebuilt);
  state.counters["most_blank_panes"] = static_cast<double>(watch.most_blank);
  state.counters["connecting_seen"] = static_cast<double>(watch.connecting_seen);
  state.counters["raw_json_seen"] = static_cast<double>(watch.json_seen);
  state.counters["frames_per_s"] = static_cast<double>(timer.frame_ms.size()) / wall;
  state.counters["frame_median_ms"] = tarv::bench::percentile(timer.frame_ms, 0.5);
  state.counters["frame_p95_ms"] = tarv::bench::percentile(timer.frame_ms, 0.95);
  state.counters["frame_max_ms"] = tarv::bench::percentile(timer.frame_ms, 1.0);
  state.counters["frame_cpu_median_ms"] = tarv::bench::percentile(timer.frame_cpu_ms, 0.5);
  state.counters["frame_cpu_p95_ms"] = tarv::bench::percentile(timer.frame_cpu_ms, 0.95);
  state.counters["cpu_pct"] = 100 * cpu / wall;
  state.counters["peak_MB"] = memory.peak_total / 1e6;
  state.counters["settled_MB"] =
      (settled[0].total() + settled[1].total() + settled[2].total()) / 1e6;
}
BENCHMARK(BM_PrintingWall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
