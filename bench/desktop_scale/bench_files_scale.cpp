// The files and changes panels of the window over a generated git
// repository of 100,000 files in 5,000 folders, offscreen against a real
// service (bench/desktop_scale/large_service.hpp), at 1600x1000:
// - the panel key until the first tree rows are painted;
// - a keystroke in the name filter until its matches are painted, the
//   service's search included (the test app's clock is its own, so the
//   filter's fixed 80 ms pause after the last key is passed at once and
//   is not in the figure: a user sees it added);
// - a wheel step in a 5,000-row diff, two columns, until painted;
// - a keystroke in the largest editable document (750 KB: the service
//   sends at most 768 KiB of JSON text of a file, beyond that it is a
//   read-only preview) until painted;
// - a 1 MB Markdown file opened until its first frame is painted.
// The repository is made once and shared by the measures: one window walks
// through the panels in turn.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "changes/changes_view.hpp"
#include "files/right_panel_view.hpp"
#include "scale_window.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tarv::bench::LargeService;
using tarv::bench::ScaleWindow;

constexpr tarv::bench::StoreShape shape{1, 1, 0, 0};
constexpr tarv::ui::Size window_size{1600, 1000};
constexpr int top_folders = 50, sub_folders = 99, files_per_folder = 20;

void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

bool git(const fs::path& repo, const std::string& args) {
  const std::string command = "git -C '" + repo.string() +
                              "' -c user.email=b@example.com -c user.name=b " + args +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// 50 top folders of 99 folders each (5,000 folders), 20 files in each
// (100,000 files), committed; then a 5,000-line file rewritten line by line
// (the diff), a 1 MB text file and a 1 MB Markdown file.
bool generate(const fs::path& repo) {
  for (int t = 0; t < top_folders; ++t) {
    const auto top = repo / ("pkg-" + std::to_string(t));
    for (int s = 0; s <= sub_folders; ++s) {
      const auto dir = s == 0 ? top : top / ("mod-" + std::to_string(s));
      fs::create_directories(dir);
      for (int f = 0; f < files_per_folder; ++f)
        write(dir / ("file-" + std::to_string(t) + "-" + std::to_string(s) + "-" +
                     std::to_string(f) + ".rs"),
              "pub fn value() -> u32 { " + std::to_string(f) + " }\n");
    }
  }
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "    let value_" + std::to_string(i) + " = compute();\n";
  write(repo / "long.rs", lines);
  std::string text, markdown;
  // The service hands out at most 768 KiB of a document, counted as JSON
  // text (a line feed counts two): the largest document that stays
  // editable, in ASCII, is about 750 KB.
  for (int i = 0; text.size() < 750'000; ++i)
    text += "line " + std::to_string(i) + " of a large document that is edited here\n";
  for (int i = 0; markdown.size() < 1'000'000; ++i)
    markdown += "## 第 " + std::to_string(i) +
                " 节\n\n正文 *强调* 与 `code` 以及一个列表：\n\n- 一项\n- 二项\n\n";
  write(repo / "large.txt", text);
  write(repo / "large.md", markdown);
  if (!git(repo, "init -q") || !git(repo, "add -A") || !git(repo, "commit -qm start")) return false;
  std::string changed;
  for (int i = 0; i < 5000; ++i) changed += "    let value_" + std::to_string(i) + " = other();\n";
  write(repo / "long.rs", changed);
  return true;
}

// A full disk ends the measures, not the program: the service is still
// stopped and its folder removed.
bool generate_or_fail(const fs::path& repo) {
  try {
    return generate(repo);
  } catch (const fs::filesystem_error& e) {
    std::fprintf(stderr, "cannot make the repository: %s\n", e.what());
    return false;
  }
}

// The service, the repository in its project and the window on it, made
// once for every measure.
struct Scene {
  LargeService service{shape};
  bool made = generate_or_fail(service.project(0));
  std::unique_ptr<ScaleWindow> window;

  Scene() {
    if (made) window = std::make_unique<ScaleWindow>(service, window_size, service.project(0));
  }
  bool ready() {
    return window && window->app()->run_until([&] { return window->read().synced(); }, 60000ms);
  }
  void command(tarv::app::commands::Command c) {
    window->update([&](tarv::bench::Desktop& d, tarv::bench::DesktopCx& cx) {
      d.run_command(std::move(c), cx);
    });
  }
  std::optional<tarv::ui::Entity<tarv::app::files::FilesView>> files() {
    return window->read().right_panel().read().files_view(service.project(0).string());
  }
};

// Made by the first measure, ended before the program's own teardown
// (the service is stopped, its folder removed).
std::unique_ptr<Scene>& scene_holder() {
  static std::unique_ptr<Scene> s;
  return s;
}
Scene& scene() {
  auto& s = scene_holder();
  if (!s) s = std::make_unique<Scene>();
  return *s;
}

bool shown(ScaleWindow& w, const tarv::ui::ElementId& id) {
  auto e = w.window().find(id);
  return e && e->bounds.width > 0;
}

void BM_FilesPanelToFirstTreeRows(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  auto& s = scene();
  if (!s.ready()) return state.SkipWithError("no window on the generated repository");
  auto& w = *s.window;
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    s.command(tarv::app::commands::ToggleFiles{});
    if (!w.app()->run_until([&] { return shown(w, "entry-pkg-0"); }, 10000ms))
      return state.SkipWithError("the tree never showed its rows");
    (void)w.frame_ms(std::nullopt);
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
    s.command(tarv::app::commands::ToggleFiles{});  // closed again
    w.app().run_until_idle();
  }
}
BENCHMARK(BM_FilesPanelToFirstTreeRows)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokeToPaintedMatches(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  auto& s = scene();
  if (!s.ready()) return state.SkipWithError("no window on the generated repository");
  auto& w = *s.window;
  s.command(tarv::app::commands::ToggleFiles{});
  if (!w.app()->run_until([&] { return shown(w, "entry-pkg-0"); }, 10000ms))
    return state.SkipWithError("the tree never showed its rows");
  w.window().click("files-filter-input");
  w.app().run_until_idle();
  // Each key a new query with its own matches: "file-7-3" then a digit
  // that changes.
  w.window().type("file-7-3");
  int digit = 0;
  for (auto _ : state) {
    w.app().run_until_idle();
    const std::string key = std::to_string(digit++ % 10);
    const auto start = std::chrono::steady_clock::now();
    w.window().press(key);
    w.app().advance(tarv::ui::Millis(80));  // the typing pause
    const auto filtered = [&] {
      auto view = s.files();
      return view && !view->read().filter_searching() && !view->read().filter_hits().empty();
    };
    if (!w.app()->run_until(filtered, 10000ms)) return state.SkipWithError("no matches came");
    const auto first = "match-" + s.files()->read().filter_hits().front().path;
    if (!shown(w, first)) (void)w.frame_ms(std::nullopt);
    (void)w.frame_ms(std::nullopt);
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
    if (!shown(w, first)) return state.SkipWithError(("no match row " + first).c_str());
    w.window().press("backspace");
    w.app().advance(tarv::ui::Millis(80));
    w.app()->run_until(filtered, 10000ms);
  }
  w.window().press("escape");
  s.command(tarv::app::commands::ToggleFiles{});
  w.app().run_until_idle();
}
BENCHMARK(BM_FilterKeystrokeToPaintedMatches)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_DiffWheelStep(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  auto& s = scene();
  if (!s.ready()) return state.SkipWithError("no window on the generated repository");
  auto& w = *s.window;
  s.command(tarv::app::commands::ToggleChanges{});
  const tarv::ui::ElementId first_change("change", 0);
  if (!w.app()->run_until([&] { return shown(w, first_change); }, 60000ms))
    return state.SkipWithError("the changes list never showed");
  w.window().click(first_change);
  w.window().click("changes-layout");  // two columns
  if (!w.app()->run_until([&] { return shown(w, "changes-diff"); }, 60000ms))
    return state.SkipWithError("the diff never showed");
  w.app().run_until_idle();
  const auto diff = w.box("changes-diff");
  const tarv::ui::Point at{diff.x + diff.width / 2, diff.y + diff.height / 2};
  // Down the diff and back, 60 px a step.
  int step = 0;
  for (auto _ : state) {
    w.app().run_until_idle();
    const float dy = (step++ / 100) % 2 == 0 ? -60.0f : 60.0f;
    const auto start = std::chrono::steady_clock::now();
    w.window().scroll(at, {0, dy});  // dispatched, then the frame built and painted
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
  }
  s.command(tarv::app::commands::ToggleChanges{});
  w.app().run_until_idle();
}
BENCHMARK(BM_DiffWheelStep)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInAMegabyteDocument(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  auto& s = scene();
  if (!s.ready()) return state.SkipWithError("no window on the generated repository");
  auto& w = *s.window;
  s.command(tarv::app::commands::OpenProjectFile{"large.txt", 4000});
  if (!w.app()->run_until([&] { return shown(w, "file-editor-input"); }, 60000ms))
    return state.SkipWithError("the document never opened");
  w.window().click("file-editor-input");
  w.app().run_until_idle();
  const auto draft_size = [&] {
    auto store = w.read().right_panel().read().store();
    if (!store) return std::size_t{0};
    for (const auto& [key, doc] : store->read().documents())
      if (key.ends_with("large.txt")) return doc.document.draft.size();
    return std::size_t{0};
  };
  const auto before = draft_size();
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    w.window().type("x");  // dispatched, the draft changed, the frame built and painted
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
  }
  w.app().run_until_idle();
  state.counters["typed"] = static_cast<double>(draft_size() - before);
  state.counters["document_bytes"] = static_cast<double>(before);
  if (draft_size() == before) {
    auto view = s.files();
    std::fprintf(stderr, "draft %zu, notice %s, status %s\n", before,
                 view ? view->read().notice().c_str() : "-", w.read().status().c_str());
  }
}
BENCHMARK(BM_KeystrokeInAMegabyteDocument)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_MegabyteMarkdownToFirstFrame(benchmark::State& state) {
  tarv::ui::testing::ensure_qt();
  auto& s = scene();
  if (!s.ready()) return state.SkipWithError("no window on the generated repository");
  auto& w = *s.window;
  for (auto _ : state) {
    w.app().run_until_idle();
    const auto start = std::chrono::steady_clock::now();
    s.command(tarv::app::commands::OpenProjectFile{"large.md", std::nullopt});
    if (!w.app()->run_until(
            [&] {
              auto view = s.files();
              if (!view || !view->read().active_path()) return false;
              return shown(w, "md-preview-" + *view->read().active_path());
            },
            60000ms))
      return state.SkipWithError("the Markdown preview never showed");
    (void)w.frame_ms(std::nullopt);
    state.SetIterationTime(tarv::bench::elapsed_ms(start) / 1000);
    // Closed again, so that the next one reads and lays it out anew.
    auto view = s.files();
    if (!view || !view->read().active_path()) break;
    const auto key = *view->read().active_path();
    view->update([&](tarv::app::files::FilesView& v, auto& vcx) {
      v.close_document(key, w.window().window(), vcx);
    });
    w.app()->run_until([&] { return !shown(w, "md-preview-" + key); }, 10000ms);
  }
}
BENCHMARK(BM_MegabyteMarkdownToFirstFrame)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  scene_holder().reset();
  benchmark::Shutdown();
  return 0;
}
