// The Markdown preview over a 1 MB document of mixed prose, tables and
// code at 1200x900, offscreen: parse plus first frame, a scroll frame in
// the middle of the document, and a find keystroke (hit list, render and
// frame). Each runs for the preview on the long-document element (arg 0)
// and for the earlier preview that made every block a child (arg 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "legacy_preview.hpp"
#include "markdown/find.hpp"
#include "markdown/parse.hpp"
#include "markdown/preview.hpp"
#include "tarv/ui/testing.hpp"

namespace {

using namespace tarv;
using namespace tarv::markdown;

std::string make_document(std::size_t bytes) {
  std::string doc;
  int n = 0;
  while (doc.size() < bytes) {
    ++n;
    doc += "## Section " + std::to_string(n) + "\n\n";
    doc +=
        "Agents write **plans** and *notes* all day, with `inline code`, links to "
        "[other files](docs/other.md#part) and 中文的说明文字，夹杂 English words in one "
        "paragraph that wraps over several lines of the reading column.\n\n";
    doc += "- [x] first step done\n- [ ] second step to do\n- a plain item with more text\n\n";
    doc +=
        "| Name | Kind | Size |\n|:--|:-:|--:|\n| alpha | file | 12 |\n| beta | folder | 7 "
        "|\n\n";
    doc +=
        "```rust\nfn main() {\n    let x = vec![1, 2, 3]; // numbers\n    println!(\"{x:?}\");\n"
        "}\n```\n\n";
    doc += "> [!NOTE]\n> Remember to run the tests before merging.\n\n";
  }
  return doc;
}

struct Host {
  std::shared_ptr<const Document> doc;
  PreviewState state;
  std::string query;
  bool legacy = false;
  legacy::RowHeights legacy_rows;
  ui::Element render(ui::Window& w, ui::Context<Host>& cx) {
    PreviewInput in;
    in.blocks = doc;
    in.state = state;
    in.query = query;
    in.width = w.size().width;
    auto weak = cx.weak_entity();
    in.notify = [weak] { weak.update([](Host&, ui::Context<Host>& c) { c.notify(); }); };
    return legacy ? legacy::view(in, legacy_rows, w) : view(in, w);
  }
};

const std::string& document() {
  static const std::string doc = make_document(1 << 20);
  return doc;
}

void BM_ParseAndFirstFrame(benchmark::State& st) {
  for (auto _ : st) {
    ui::testing::TestApp t;
    auto host = t->new_entity<Host>([&](ui::Context<Host>&) {
      Host h;
      h.legacy = st.range(0) == 1;
      return h;
    });
    auto start = std::chrono::steady_clock::now();
    auto doc = std::make_shared<const Document>(parse(document()));
    host.update([&](Host& h, ui::Context<Host>&) { h.doc = doc; });
    auto parsed = std::chrono::steady_clock::now();
    auto w = t.open({1200, 900}, host);
    auto opened = std::chrono::steady_clock::now();
    w.window().draw_if_needed();
    auto drawn = std::chrono::steady_clock::now();
    st.counters["parse_ms"] = std::chrono::duration<double, std::milli>(parsed - start).count();
    st.counters["open_ms"] = std::chrono::duration<double, std::milli>(opened - parsed).count();
    st.counters["draw_ms"] = std::chrono::duration<double, std::milli>(drawn - opened).count();
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ParseAndFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ParseOnly(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(parse(document()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

struct Open {
  ui::testing::TestApp t;
  ui::Entity<Host> host;
  std::optional<ui::testing::TestWindow> w;
  explicit Open(bool legacy) {
    host = t->new_entity<Host>([&](ui::Context<Host>&) {
      Host h;
      h.legacy = legacy;
      h.doc = std::make_shared<const Document>(parse(document()));
      return h;
    });
    w.emplace(t.open({1200, 900}, host));
    w->window().draw_if_needed();
  }
};

void BM_ScrollFrameInTheMiddle(benchmark::State& st) {
  Open o(st.range(0) == 1);
  auto scroll = o.host.read().state.scroll;
  float max = scroll.max_offset().height;
  float y = -max / 2;
  for (auto _ : st) {
    y -= 40;
    scroll.set_offset({0, y});
    o.w->window().refresh();
    o.w->window().draw_if_needed();
  }
}
BENCHMARK(BM_ScrollFrameInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindKeystroke(benchmark::State& st) {
  Open o(st.range(0) == 1);
  const char* queries[] = {"s", "se", "sec", "sect"};
  std::size_t i = 0;
  for (auto _ : st) {
    std::string q = queries[i++ % 4];
    auto hits = collect_hits(*o.host.read().doc, q);
    benchmark::DoNotOptimize(hits);
    o.host.update([&](Host& h, ui::Context<Host>& cx) {
      h.query = q;
      cx.notify();
    });
    o.w->window().draw_if_needed();
  }
}
BENCHMARK(BM_FindKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
