// The archived sessions over a service holding 5,000 archived sessions
// and 200 listed ones in 20 projects (bench/desktop_scale/large_service.hpp):
// - the archived page opened until its first frame with the service's
//   page painted (the request and its answer included);
// - one session archived from the window until the sidebar is painted
//   without it, beside the service's own answers to the same requests
//   (the recovery plan, then the archive) made from another connection:
//   the window's part is the difference.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "scale_window.hpp"

namespace {

using namespace std::chrono_literals;
using tarv::bench::LargeService;
using tarv::bench::ScaleWindow;
using tarv::bench::seeded_launch;
using tarv::bench::seeded_session;

constexpr tarv::bench::StoreShape shape{5200, 20, 5000, 7};
// The window opens in the first project: its newest row stands at the
// list's top (the other projects' rows are folded away or below).
const std::string newest_listed = seeded_launch(shape.sessions - shape.projects);

bool page_loaded(const tarv::bench::Desktop& d) {
  return d.archived_sessions().shown() && d.status() != tarv::app::archived::loading_text &&
         !d.archived_sessions().page().rows.empty();
}

void BM_ArchivedPageToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!w.listed(newest_listed)) {
    state.SkipWithError("the session list never showed");
    return;
  }
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    w.update([](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
      d.archived_sessions().toggle(d, tarv::bench::Desktop::archived_host(), cx);
    });
    const bool loaded = w.app()->run_until([&] { return page_loaded(w.read()); }, 10000ms);
    w.window().window().draw_if_needed();
    const double took = tarv::bench::elapsed_ms(start);
    const auto& rows = w.read().archived_sessions().page().rows;
    if (!loaded || !w.window().find("archived-row-" + rows.front().session_id)) {
      state.SkipWithError("the archived page was not drawn");
      return;
    }
    state.SetIterationTime(took / 1000);
    // Back to the panes for the next opening (not timed).
    w.update([](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
      d.archived_sessions().toggle(d, tarv::bench::Desktop::archived_host(), cx);
    });
    w.app().run_until_idle();
  }
  state.counters["archived_total"] = static_cast<double>(w.read().archived_sessions().page().total);
}
BENCHMARK(BM_ArchivedPageToFirstFrame)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

bool archived_in_list(const tarv::bench::Desktop& d, const std::string& session) {
  for (const auto& s : d.data().sessions)
    if (s.session_id == session) return s.details.archived;
  return true;
}

// The recovery plan and the archive of `session`, as the window asks for
// them, from the benchmark's own connection; milliseconds.
double service_answers_ms(tarv::client::CoreClient& client, int i) {
  const auto start = std::chrono::steady_clock::now();
  const tarv::protocol::RecoveryParams plan{seeded_session(i), seeded_launch(i),
                                            tarv::protocol::RecoveryPurpose::Close};
  if (auto got = client.call<tarv::client::RecoveryPlanGet>(plan); !got) {
    std::fprintf(stderr, "recovery plan: %s\n", got.error().message().c_str());
    return -1;
  }
  tarv::protocol::ArchiveParams params;
  params.session_id = seeded_session(i);
  params.expected_launch_id = seeded_launch(i);
  const auto id = tarv::api::request_id();
  if (auto done = tarv::api::operation_request<tarv::client::SessionArchive>(client, params, id);
      !done) {
    std::fprintf(stderr, "archive: %s\n", done.error().message().c_str());
    return -1;
  }
  return tarv::bench::elapsed_ms(start);
}

void BM_ArchiveToPaintedSidebar(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  LargeService service(shape);
  ScaleWindow w(service, {1200, 800}, service.project(0));
  if (!w.listed(newest_listed)) {
    state.SkipWithError("the session list never showed");
    return;
  }
  // The listed shell sessions newest first (an agent's session needs its
  // launcher installed for a plan): one archived from the window, the next
  // one from the benchmark's connection.
  int next = shape.sessions - 1;
  while (next % 3 != 0) --next;
  std::vector<double> total, service_part;
  for (auto _ : state) {
    if (next - 3 < shape.archived) {
      state.SkipWithError("no listed session left to archive");
      return;
    }
    const int from_window = next;
    const int from_bench = next - 3;
    next -= 6;
    const auto session = seeded_session(from_window);
    w.update([&](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
      d.selecting(cx).launch(seeded_launch(from_window));
    });
    w.app().run_until_idle();
    // Selected, the row is on screen, so its going is painted.
    if (!w.window().find(tarv::app::sidebar::row_id(seeded_launch(from_window)))) {
      state.SkipWithError("the selected row is not in the sidebar");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    w.update([](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
      d.session_actions().archive(d.selected_session(), d,
                                  tarv::bench::Desktop::session_actions_host(), cx);
    });
    const bool gone =
        w.app()->run_until([&] { return archived_in_list(w.read(), session); }, 10000ms);
    w.window().window().draw_if_needed();
    const double took = tarv::bench::elapsed_ms(start);
    if (!gone || w.window().find(tarv::app::sidebar::row_id(seeded_launch(from_window)))) {
      state.SkipWithError(("the archived row stayed: " + w.read().status()).c_str());
      return;
    }
    const double answers = service_answers_ms(service.client(), from_bench);
    if (answers < 0) {
      state.SkipWithError("the service refused the archive");
      return;
    }
    w.app().run_until_idle();  // the window takes that change too (not timed)
    state.SetIterationTime(took / 1000);
    total.push_back(took);
    service_part.push_back(answers);
  }
  const double median = tarv::bench::percentile(total, 0.5);
  const double service_median = tarv::bench::percentile(service_part, 0.5);
  state.counters["total_median_ms"] = median;
  state.counters["service_median_ms"] = service_median;
  state.counters["beyond_service_ms"] = median - service_median;
}
BENCHMARK(BM_ArchiveToPaintedSidebar)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
