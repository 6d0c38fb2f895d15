// The terminal view against a real service in a scratch data directory,
// with a real (offscreen) window painting on the layer's real clock:
//  - key press to the painted frame that shows its echo, `cat` in the session;
//  - `cat` of 64 MiB in the visible view: bytes per second the view applies
//    beside the client library's own stream figure for the same output in
//    the same run, and frames painted per second meanwhile.
// Prints one table. Run: bench_terminal [MiB] (default 64).

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "../common/private_environment.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal/terminal_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarv::app::terminal::TerminalView;

// The production loop: Qt's event loop drives the layer's executor,
// timers and frames (a tick keeps it from sleeping past the deadline).
bool spin(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  static QTimer* tick = [] {
    auto* t = new QTimer();
    t->start(5);
    return t;
  }();
  (void)tick;
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Scratch {
  fs::path root;
  std::shared_ptr<tarv::client::CoreClient> client;
  Scratch() {
    char pattern[] = "/tmp/tarv-bench-terminal-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    root = pattern;
    tarv::bench::use_private_environment(root);
    auto connected = tarv::client::CoreClient::connect(TARV_CORE_EXECUTABLE, root / "data");
    if (!connected) {
      std::fprintf(stderr, "cannot start the service: %s\n", connected.error().message().c_str());
      std::exit(1);
    }
    client = *connected;
  }
  ~Scratch() {
    tarv::json::Object stop;
    stop.set("stop_sessions", tarv::json::Value(true));
    (void)client->request("core.shutdown", tarv::json::Value(std::move(stop)));
    client->close();
    client.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string open(const std::string& exe, std::vector<std::string> args) {
    for (int i = 0; i < 200 && client->connection_state() != tarv::client::ConnectionState::Ready;
         ++i)
      std::this_thread::sleep_for(50ms);
    tarv::protocol::OpenParams p;
    p.caller_id = "bench-terminal";
    p.request_id = "open-" + std::to_string(++opened);
    p.cwd = root.string();
    p.executable = exe;
    p.args = std::move(args);
    p.cols = 120;
    p.rows = 40;
    auto launched = client->call<tarv::protocol::SessionOpen>(p);
    if (!launched) {
      std::fprintf(stderr, "cannot open a session: %s\n", launched.error().message().c_str());
      std::exit(1);
    }
    return launched->session.launch_id;
  }
  int opened = 0;
};

// The client library's own figure: a raw stream of the same command's
// output, read and credited as fast as the library delivers it.
double client_stream_rate(Scratch& s, const std::string& launch, const std::string& command,
                          std::uint64_t expect) {
  auto stream = s.client->attach(launch, 120, 40, false);
  if (!stream) std::exit(1);
  std::uint64_t rebuild = stream->rebuild_bytes, seen = 0;
  // Read the rebuild, then type the command.
  while (seen < rebuild) {
    auto e = stream->events.recv_for(5s);
    if (!e) break;
    if (auto* o = std::get_if<tarv::client::stream_event::Output>(&*e)) {
      seen += o->bytes.size();
      (void)s.client->credit(stream->handle, o->bytes.size());
    }
  }
  std::this_thread::sleep_for(300ms);
  while (auto e = stream->events.try_recv())
    if (auto* o = std::get_if<tarv::client::stream_event::Output>(&*e))
      (void)s.client->credit(stream->handle, o->bytes.size());
  const std::string line = command + "\r";
  (void)s.client->input(stream->handle,
                        {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  std::uint64_t got = 0;
  Clock::time_point first{}, last{};
  while (got < expect) {
    auto e = stream->events.recv_for(10s);
    if (!e) break;
    if (auto* o = std::get_if<tarv::client::stream_event::Output>(&*e)) {
      if (got == 0) first = Clock::now();
      got += o->bytes.size();
      last = Clock::now();
      (void)s.client->credit(stream->handle, o->bytes.size());
    }
  }
  (void)s.client->detach(stream->handle);
  return double(got) / (ms_between(first, last) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 64;
  ::signal(SIGPIPE, SIG_IGN);
  tarv::ui::testing::ensure_qt();
  Scratch scratch;
  // A file of plain lines, as a build log would be.
  const fs::path big = scratch.root / "big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    std::string line;
    for (std::uint64_t n = 0, written = 0; written < mib << 20; ++n) {
      line = "line " + std::to_string(n) +
             ": the quick brown fox jumps over the lazy dog 0123456789\n";
      out << line;
      written += line.size();
    }
  }
  const std::uint64_t file_bytes = fs::file_size(big);

  // The real clock and real frames: an app outside test mode.
  tarv::ui::App app;
  std::optional<tarv::ui::Entity<TerminalView>> view;
  tarv::ui::WindowOptions options;
  options.bounds = tarv::ui::Bounds{0, 0, 1000, 700};
  tarv::ui::Window& window = app.open_window(options, [&](tarv::ui::Window&) {
    auto root = tarv::ui::div().size_full();
    if (view) root = std::move(root).child(tarv::ui::cached_view(*view));
    return root;
  });
  tarv::ui::testing::TestWindow keys(app, window);
  window.activate();
  if (!spin([&] { return window.is_active(); }, 5000ms))
    std::fprintf(stderr, "the window did not become active\n");
  auto show = [&](const std::string& launch) {
    auto made = TerminalView::create(
        window, {.launch_id = launch, .client = scratch.client, .observe = false, .focus = true});
    if (!made) std::exit(1);
    view = *made;
    window.refresh();
    const bool ok = spin(
        [&] {
          const auto& g = *view->read().grid();
          return g.ready && g.focus_sent == tarv::app::terminal::FocusSent::On && g.paints > 0;
        },
        10000ms);
    if (!ok) {
      const auto& g = *view->read().grid();
      std::fprintf(stderr,
                   "the view did not become ready: %s (ready %d focus %d/%d/%d/%d paints %llu)\n",
                   view->read().status().c_str(), int(g.ready), int(g.focus_sent), int(g.focused),
                   int(view->read().focus_handle().is_focused(window)), int(window.is_active()),
                   static_cast<unsigned long long>(g.paints));
      std::exit(1);
    }
    spin([] { return false; }, 300ms);
  };

  // 1. Echo: `cat` reads the terminal; the line discipline echoes each key.
  show(scratch.open("/bin/cat", {}));
  std::vector<double> echo, applied;
  for (int i = 0; i < 200; ++i) {
    const auto& g = *view->read().grid();
    const std::uint64_t before = g.applied_total;
    const auto t0 = Clock::now();
    keys.press(std::string(1, char('a' + i % 26)));
    const bool ok = spin(
        [&] {
          return g.applied_total > before && g.last_paint_at &&
                 *g.last_paint_at >= *g.last_output_at;
        },
        2000ms);
    if (!ok) continue;
    echo.push_back(ms_between(t0, *g.last_paint_at));
    applied.push_back(ms_between(t0, *g.last_output_at));
    if (i % 60 == 59) keys.press("enter");
    spin([] { return false; }, 5ms);
  }
  std::sort(echo.begin(), echo.end());
  std::sort(applied.begin(), applied.end());
  auto pct = [&](double p) {
    return echo.empty() ? 0.0 : echo[std::size_t(p * (echo.size() - 1))];
  };

  // 2. Throughput: the client library alone, then the visible view.
  const std::string command = "cat " + big.string();
  const double client_rate =
      client_stream_rate(scratch, scratch.open("/bin/sh", {}), command, file_bytes);

  show(scratch.open("/bin/sh", {}));
  const auto& g = *view->read().grid();
  const std::uint64_t start_bytes = g.applied_total, start_paints = g.paints;
  keys.type(command);
  keys.press("enter");
  Clock::time_point first{};
  spin([&] { return g.applied_total > start_bytes + command.size() + 2; }, 10000ms);
  first = Clock::now();
  const std::uint64_t first_bytes = g.applied_total, first_paints = g.paints;
  spin([&] { return g.applied_total >= start_bytes + file_bytes; }, 300000ms);
  const auto last = g.last_output_at.value_or(Clock::now());
  const double secs = ms_between(first, last) / 1000.0;
  const double view_rate = double(g.applied_total - first_bytes) / secs;
  const double fps = double(g.paints - first_paints) / secs;
  (void)start_paints;
  view.reset();
  spin([] { return false; }, 200ms);
  // The library's figure again, after the view's run: the better of the
  // two is the one to compare with.
  const double client_rate_after =
      client_stream_rate(scratch, scratch.open("/bin/sh", {}), command, file_bytes);
  const double client_best = std::max(client_rate, client_rate_after);

  std::printf("| measure | value | target |\n|---|---|---|\n");
  std::printf("| key press to painted echo, median (`cat`) | %.2f ms | < 8 ms |\n", pct(0.5));
  std::printf("| key press to painted echo, p90 / max | %.2f / %.2f ms | |\n", pct(0.9), pct(1.0));
  std::printf("| key press to echo applied in the emulator, median | %.2f ms | |\n",
              applied.empty() ? 0.0 : applied[applied.size() / 2]);
  std::printf(
      "| `cat` %llu MiB: client library stream (before / after the view) | %.1f / %.1f MiB/s | |\n",
      static_cast<unsigned long long>(mib), client_rate / (1 << 20), client_rate_after / (1 << 20));
  std::printf("| `cat` %llu MiB: applied by the visible view | %.1f MiB/s (%.0f%%) | >= 90%% |\n",
              static_cast<unsigned long long>(mib), view_rate / (1 << 20),
              100.0 * view_rate / client_best);
  std::printf("| frames painted meanwhile | %.1f /s | >= 30 /s |\n", fps);
  return 0;
}
