// The sidebar and the activity board over a service holding 10,000 ended
// sessions in 200 projects (bench/desktop_scale/large_service.hpp):
// - a sidebar frame with the list scrolled to its middle (the root
//   rendered and laid out again, the sidebar painted), and one wheel step
//   from the event to the painted frame;
// - an activity board frame, the same way;
// - one "session.changed" delta (a rename made through another
//   connection) applied by the window and painted; the service's work and
//   the notification's way to the window are not timed;
// - window start to the first frame with the full list: the root in this
//   process, and `tarv` as a whole process.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

#include "../common/desktop_process.hpp"
#include "scale_window.hpp"
#include "sidebar/project_row.hpp"

namespace {

using namespace std::chrono_literals;
using tarv::bench::LargeService;
using tarv::bench::ScaleWindow;
using tarv::bench::seeded_launch;
using tarv::bench::seeded_session;

constexpr tarv::bench::StoreShape shape{10000, 200, 0, 7};

// Wheels the list `list_id` until the element `id` sits within 40 px of
// its top (lists build only the rows near their viewport: it is looked for
// in steps shorter than the viewport).
bool scroll_to(ScaleWindow& w, const char* list_id, const std::string& id) {
  const auto list = w.box(list_id);
  const tarv::ui::Point at{list.x + list.width / 2, list.y + list.height / 2};
  std::optional<float> last;
  for (int step = 0; step < 400; ++step) {
    auto row = w.window().find(id);
    float dy = -150;
    if (row) {
      const float off = row->bounds.y - list.y;
      // Near the top, or as near as the list's end lets it come.
      if ((off > -40 && off < 40) || (last == off && off > 0 && off < list.height - 32))
        return true;
      last = off;
      dy = std::clamp(20 - off, -300.0f, 300.0f);
    }
    w.window().scroll(at, {0, dy});
  }
  return false;
}

// The middle one of the listed sessions of the project in view, newest first.
std::string middle_row(ScaleWindow& w) {
  const std::string folder = w.read().options().cwd.string();
  std::vector<int> listed;
  for (const auto& s : w.read().data().sessions)
    if (s.cwd == folder) listed.push_back(std::stoi(s.launch_id.substr(7)));
  std::ranges::sort(listed, std::greater<>());
  return listed.empty() ? std::string() : seeded_launch(listed[listed.size() / 2]);
}

bool middle_of_list(ScaleWindow& w, const LargeService& service) {
  if (!w.listed(seeded_launch(shape.sessions - shape.projects))) return false;
  const std::string folder = w.read().options().cwd.string();
  w.update([&](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
    d.run_command(tarv::app::commands::ToggleMoreRows{folder}, cx);
  });
  w.app().run_until_idle();
  if (!scroll_to(w, "sidebar-list", tarv::app::sidebar::row_id(middle_row(w)))) return false;
  if (w.window().find("sidebar-projects-scroll"))
    return scroll_to(
        w, "sidebar-projects-scroll",
        tarv::app::sidebar::project_row_id(service.project(shape.projects / 2).string()));
  return true;
}

void BM_SidebarFrameAtMiddle(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!middle_of_list(w, service)) {
    state.SkipWithError("the list never scrolled to its middle");
    return;
  }
  const auto sidebar = w.box("sidebar");
  for (auto _ : state) {
    w.notify();
    state.SetIterationTime(w.frame_ms(sidebar) / 1000);
  }
  state.counters["listed"] = static_cast<double>(w.read().data().sessions.size());
}
BENCHMARK(BM_SidebarFrameAtMiddle)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SidebarWheelStepAtMiddle(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!middle_of_list(w, service)) {
    state.SkipWithError("the list never scrolled to its middle");
    return;
  }
  const auto list = w.box("sidebar-list");
  const tarv::ui::Point at{list.x + list.width / 2, list.y + list.height / 2};
  float dy = -34;
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    w.window().scroll(at, {0, dy});  // dispatched, then the frame built and painted
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
    dy = -dy;
  }
}
BENCHMARK(BM_SidebarWheelStepAtMiddle)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_ActivityBoardFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!w.listed(seeded_launch(shape.sessions - shape.projects))) {
    state.SkipWithError("the session list never showed");
    return;
  }
  w.update([](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) { d.activity().toggle(d, cx); });
  if (!w.window().find("activity-sidebar")) {
    state.SkipWithError("the activity board was not drawn");
    return;
  }
  const auto board = w.box("activity-sidebar");
  for (auto _ : state) {
    w.notify();
    state.SetIterationTime(w.frame_ms(board) / 1000);
  }
}
BENCHMARK(BM_ActivityBoardFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// Whether the window's list holds `title` for the session.
bool shows_title(const tarv::bench::Desktop& d, const std::string& session, const std::string& t) {
  for (const auto& s : d.data().sessions)
    if (s.session_id == session) return s.title == t || s.details.user_title == t;
  return false;
}

void BM_SessionChangedDeltaPainted(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!middle_of_list(w, service)) {
    state.SkipWithError("the list never scrolled to its middle");
    return;
  }
  // A row on screen: the middle one of the project in view.
  const auto launch = middle_row(w);
  const auto session = "session-" + launch.substr(7);
  if (!w.window().find(tarv::app::sidebar::row_id(launch))) {
    state.SkipWithError("the renamed row is not drawn");
    return;
  }
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::string title = "重命名的会话 " + std::to_string(++n);
    tarv::protocol::RenameParams params{session, title};
    const auto id = tarv::api::request_id();
    if (!tarv::api::operation_request<tarv::client::SessionRename>(service.client(), params, id)) {
      state.SkipWithError("the rename failed");
      return;
    }
    // The same notification went to the window's connection with the
    // reply; let it arrive there (its reader queues it for the window).
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    const bool applied =
        w.app()->run_until([&] { return shows_title(w.read(), session, title); }, 5000ms);
    w.window().window().draw_if_needed();
    const double took = tarv::bench::elapsed_ms(start);
    if (!applied) {
      state.SkipWithError("the delta never reached the list");
      return;
    }
    state.SetIterationTime(took / 1000);
  }
}
BENCHMARK(BM_SessionChangedDeltaPainted)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// A new root, bridge and connection each time, until the list's newest row
// is drawn.
void BM_StartToFullList(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ScaleWindow w(service, {1200, 800}, service.project(0));
    if (!w.listed(seeded_launch(shape.sessions - shape.projects))) {
      state.SkipWithError("the session list never showed");
      return;
    }
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
  }
}
BENCHMARK(BM_StartToFullList)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// `tarv` as its own process (Qt set-up, fonts, bridge, connection, first
// snapshot) until it reports the first frame showing the synced list; the
// service already runs, as when the desktop is opened again.
void BM_ProcessStartToFullList(benchmark::State& state) {
  LargeService service(shape);
  // TARV_BENCH_DESKTOP names another build's `tarv` (figures before and
  // after a change, side by side on the same load).
  const char* other = std::getenv("TARV_BENCH_DESKTOP");
  const auto desktop = tarv::bench::desktop_folder(
      service.root(), other && *other ? other : TARV_DESKTOP_EXECUTABLE, TARV_CORE_EXECUTABLE);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tarv::bench::DesktopProcess process(desktop, service.data(), service.project(0));
    if (!process.wait_for("\"event\":\"list_shown\"", 20s)) {
      state.SkipWithError("the desktop never showed the session list");
      return;
    }
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
  }
}
BENCHMARK(BM_ProcessStartToFullList)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
