// The window's busiest frames over a service holding 10,000 ended sessions
// in 50 projects (bench/desktop_scale/large_service.hpp), at 1600x1000:
// - a keystroke in the palette's query until the frame with its matched
//   rows is painted (the palette matches the window's own list; no service
//   search is involved);
// - a full window frame with the sidebar, four live shell panes in a 2x2
//   split, the status bar and the toolbar: the root rendered and laid out
//   again and the whole window painted;
// - a sidebar row's context menu, from the right click to its first frame,
//   over the window without panes and over the four live panes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

#include "panes/layout.hpp"
#include "scale_window.hpp"
#include "shell/view_state.hpp"
#include "terminal/terminal_view.hpp"

namespace {

using namespace std::chrono_literals;
using tarv::bench::LargeService;
using tarv::bench::ScaleWindow;
using tarv::bench::seeded_launch;

constexpr tarv::bench::StoreShape shape{10000, 50, 0, 7};
constexpr tarv::ui::Size window_size{1600, 1000};

void BM_PaletteKeystrokeToPaintedRows(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, window_size, service.project(0));
  if (!w.listed(seeded_launch(shape.sessions - shape.projects))) {
    state.SkipWithError("the session list never showed");
    return;
  }
  w.update([](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
    d.palette(cx).open(tarv::app::palette::PaletteMode::General, std::nullopt);
  });
  w.app().run_until_idle();
  // Typed and taken back: "bug 9" narrows the rows step by step.
  const std::vector<std::string> keys = {
      "b", "u", "g", "space", "9", "backspace", "backspace", "backspace", "backspace", "backspace"};
  std::size_t k = 0;
  std::string expected;
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto& key = keys[k++ % keys.size()];
    if (key == "backspace")
      expected.pop_back();
    else
      expected += key == "space" ? " " : key;
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    w.window().press(key);  // dispatched, the query applied, the frame built and painted
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
    if (w.read().palette_state().query != expected) {
      state.SkipWithError(("the query reads \"" + w.read().palette_state().query + "\"").c_str());
      return;
    }
    rows = std::max(rows, tarv::app::palette::HostedPalette<tarv::app::Desktop>::rows(
                              tarv::app::Desktop::palette_host(), w.read())
                              .size());
  }
  state.counters["most_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PaletteKeystrokeToPaintedRows)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

bool all_live(ScaleWindow& w, const std::vector<std::string>& ids) {
  return std::ranges::all_of(ids, [&](const std::string& id) {
    auto v = w.read().terminals().view(id);
    return v && v->read().grid() && v->read().grid()->applied_total > 0;
  });
}

// Four live shell panes in a 2x2 split of the first project, saved as the
// window's view so it opens with them; false when they never showed.
bool four_live_panes(LargeService& service, std::optional<ScaleWindow>& w,
                     std::vector<std::string>& ids) {
  for (int i = 0; i < 4; ++i) ids.push_back(service.open(0, "/bin/sh"));
  using tarv::app::panes::Axis;
  using tarv::app::panes::Node;
  tarv::app::panes::Layout board;
  board.root = Node::split(Axis::Row, 0.5f,
                           Node::split(Axis::Column, 0.5f, Node::leaf(ids[0]), Node::leaf(ids[1])),
                           Node::split(Axis::Column, 0.5f, Node::leaf(ids[2]), Node::leaf(ids[3])));
  board.focus = ids.front();
  tarv::options::ViewState view;
  view.cwd = service.project(0).string();
  view.launch_id = ids.front();
  view.layouts.set(service.project(0).string(), tarv::json::to_value(board));
  if (!tarv::options::write_view_state_file(service.data(), view)) std::abort();
  w.emplace(service, window_size, service.project(0));
  if (!w->app()->run_until([&] { return w->read().synced() && all_live(*w, ids); }, 60000ms)) {
    const auto live = std::ranges::count_if(
        ids, [&](const std::string& id) { return w->read().terminals().view(id).has_value(); });
    std::fprintf(stderr, "synced %d, views %d, selected %s, status %s\n", int(w->read().synced()),
                 int(live), w->read().selected_launch().value_or("-").c_str(),
                 w->read().status().c_str());
    return false;
  }
  w->app().run_until_idle();
  return true;
}

void BM_FullWindowFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  std::vector<std::string> ids;
  std::optional<ScaleWindow> shown;
  if (!four_live_panes(service, shown, ids)) {
    state.SkipWithError("the four panes never showed their shells");
    return;
  }
  ScaleWindow& w = *shown;
  w.app().run_until_idle();
  const tarv::ui::Bounds whole{0, 0, window_size.width, window_size.height};
  for (auto _ : state) {
    w.notify();
    state.SetIterationTime(w.frame_ms(whole) / 1000);
  }
  state.counters["live_panes"] = static_cast<double>(std::ranges::count_if(
      ids, [&](const std::string& id) { return w.read().terminals().view(id).has_value(); }));
}
BENCHMARK(BM_FullWindowFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Right clicks on `row`, each timed to the menu's first frame painted,
// the menu closed again between them.
void time_context_menus(benchmark::State& state, ScaleWindow& w, const std::string& row) {
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    w.window().click(row, tarv::ui::MouseButton::Right);
    const double took = tarv::bench::elapsed_ms(start);
    if (!w.window().find("context-menu").has_value()) {
      state.SkipWithError("no menu opened");
      return;
    }
    state.SetIterationTime(took / 1000);
    w.window().press("escape");
  }
}

void BM_ContextMenuToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, window_size, service.project(0));
  // The newest row of the first project: at the list's top.
  const auto launch = seeded_launch(shape.sessions - shape.projects);
  if (!w.listed(launch)) {
    state.SkipWithError("the session list never showed");
    return;
  }
  time_context_menus(state, w, tarv::app::sidebar::row_id(launch));
}
BENCHMARK(BM_ContextMenuToFirstFrame)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// The same menu over four live panes: the panes, which the menu leaves
// as they are, are not built again for its frame.
void BM_ContextMenuOverFourPanesToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  std::vector<std::string> ids;
  std::optional<ScaleWindow> shown;
  if (!four_live_panes(service, shown, ids)) {
    state.SkipWithError("the four panes never showed their shells");
    return;
  }
  ScaleWindow& w = *shown;
  const auto row = tarv::app::sidebar::row_id(ids.back());
  if (!w.window().find(row)) {
    state.SkipWithError("the pane's row is not in the sidebar");
    return;
  }
  time_context_menus(state, w, row);
}
BENCHMARK(BM_ContextMenuOverFourPanesToFirstFrame)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
