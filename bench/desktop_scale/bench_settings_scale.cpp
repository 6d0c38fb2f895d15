// The settings scene offscreen against a real service:
// - opening it to its first painted frame in a new window over 200
//   projects, with the seven agent integrations the service knows and 50
//   custom launchers (the view is made, renders, lays out and paints; the
//   service's answers come after that frame), and, as a counter, to the
//   frame that shows them;
// - a terminal font size change applied to 16 live terminal views in a
//   4x4 split, to the next painted frame of the window.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "panes/layout.hpp"
#include "scale_window.hpp"
#include "settings/sections.hpp"
#include "tarv/client/launcher.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"
#include "tarv/json/codec.hpp"

namespace {

using namespace std::chrono_literals;
using tarv::bench::elapsed_ms;
using tarv::bench::LargeService;
using tarv::bench::percentile;
using tarv::bench::ScaleWindow;

constexpr tarv::bench::StoreShape shape{16, 1, 0, 7};
constexpr tarv::bench::StoreShape many_projects{400, 200, 0, 7};
constexpr int custom_launchers = 50;
constexpr tarv::ui::Size window_size{1600, 1000};

void add_launchers(LargeService& service, int count) {
  for (int i = 0; i < count; ++i) {
    tarv::protocol::LauncherUpsertParams p;
    p.id = "user-bench-" + std::to_string(i);
    p.title = "工具 " + std::to_string(i);
    p.command = "/bin/echo";
    p.args = {"--flag", std::to_string(i)};
    auto done = tarv::api::operation_request<tarv::client::LauncherUpsert>(service.client(), p,
                                                                           tarv::api::request_id());
    if (!done) std::abort();
  }
}

void BM_OpenSettingsToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(many_projects);
  add_launchers(service, custom_launchers);
  std::vector<double> samples, loaded;
  for (auto _ : state) {
    state.PauseTiming();
    ScaleWindow w(service, window_size, service.project(0));
    if (!w.app()->run_until([&] { return w.read().synced(); }, 60000ms)) {
      state.SkipWithError("the window never synced");
      return;
    }
    w.app().run_until_idle();
    w.frame_ms(std::nullopt);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.update([](tarv::app::Desktop& d, tarv::bench::DesktopCx& cx) {
      tarv::app::settings::SettingsRouting::open(tarv::app::Desktop::settings_host(), d,
                                                 tarv::app::settings::section_index("integrations"),
                                                 cx);
    });
    const tarv::ui::Bounds whole{0, 0, window_size.width, window_size.height};
    w.frame_ms(whole);
    const auto ms = elapsed_ms(start);
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    // Then until the service's records are on screen: the cards of the
    // seven agents and the custom launchers read.
    w.app()->run_until(
        [&] {
          const auto& v = w.read().settings_scene().view();
          return v && !v->read().refreshing() && v->read().launchers().size() >= custom_launchers;
        },
        60000ms);
    w.frame_ms(whole);
    loaded.push_back(elapsed_ms(start));
    state.ResumeTiming();
  }
  state.counters["p95_ms"] = percentile(samples, 0.95);
  state.counters["loaded_p50_ms"] = percentile(loaded, 0.5);
}
BENCHMARK(BM_OpenSettingsToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

bool all_live(ScaleWindow& w, const std::vector<std::string>& ids) {
  return std::ranges::all_of(ids, [&](const std::string& id) {
    auto v = w.read().terminals().view(id);
    return v && v->read().grid() && v->read().grid()->applied_total > 0;
  });
}

void BM_FontChangeTo16LiveViews(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  std::vector<std::string> ids;
  for (int i = 0; i < 16; ++i) ids.push_back(service.open(0, "/bin/sh"));
  using tarv::app::panes::Axis;
  using tarv::app::panes::Node;
  auto four = [&](int at, Axis axis) {
    return Node::split(axis, 0.5f,
                       Node::split(axis, 0.5f, Node::leaf(ids[at]), Node::leaf(ids[at + 1])),
                       Node::split(axis, 0.5f, Node::leaf(ids[at + 2]), Node::leaf(ids[at + 3])));
  };
  tarv::app::panes::Layout board;
  board.root = Node::split(
      Axis::Row, 0.5f, Node::split(Axis::Row, 0.5f, four(0, Axis::Column), four(4, Axis::Column)),
      Node::split(Axis::Row, 0.5f, four(8, Axis::Column), four(12, Axis::Column)));
  board.focus = ids.front();
  tarv::options::ViewState view;
  view.cwd = service.project(0).string();
  view.launch_id = ids.front();
  view.layouts.set(service.project(0).string(), tarv::json::to_value(board));
  if (!tarv::options::write_view_state_file(service.data(), view)) std::abort();

  ScaleWindow w(service, window_size, service.project(0));
  if (!w.app()->run_until([&] { return w.read().synced() && all_live(w, ids); }, 60000ms)) {
    state.SkipWithError("the sixteen panes never showed their shells");
    return;
  }
  w.app().run_until_idle();
  tarv::protocol::Settings record;
  float size = 13;
  std::vector<double> samples;
  const tarv::ui::Bounds whole{0, 0, window_size.width, window_size.height};
  for (auto _ : state) {
    size = size == 13 ? 14 : 13;
    record.terminal_font_size = size;
    const auto start = std::chrono::steady_clock::now();
    w.update([&](tarv::app::Desktop& d, tarv::bench::DesktopCx& cx) {
      tarv::app::Desktop::settings_host().apply(d, record, cx);
    });
    w.frame_ms(whole);
    const auto ms = elapsed_ms(start);
    samples.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["p95_ms"] = percentile(samples, 0.95);
  state.counters["live_views"] = static_cast<double>(std::ranges::count_if(
      ids, [&](const std::string& id) { return w.read().terminals().view(id).has_value(); }));
}
BENCHMARK(BM_FontChangeTo16LiveViews)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
