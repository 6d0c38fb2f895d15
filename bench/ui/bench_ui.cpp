// Frame cost of a tree of 5,000 elements with 2,000 text runs of mixed Latin
// and Chinese at 1600x1000: a full frame, and a frame where one element
// changed (layout of all, paint of the damage only).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace {

using namespace tarv::ui;

// 100 rows x (1 row box + 1 icon box + 1 badge + 20 cells with 2 of them
// text-bearing boxes...): built to exactly 5,000 elements, 2,000 texts.
struct Scene {
  int highlighted = -1;
  Element build() const {
    const char* words[] = {"session 会话", "terminal 终端", "项目 project", "agent 代理 ok", "文件 files 12"};
    int elements = 1, texts = 0;
    auto root = div().size_full().flex_col().bg(rgb(0xF3F4F6)).text_size(px(12)).text_color(rgb(0x1D1D1F));
    for (int r = 0; r < 100; ++r) {
      auto row = div().id(ElementId("row", r)).flex_row().h(px(10)).gap(px(2)).items_center();
      ++elements;
      for (int c = 0; c < 24 && elements < 5000; ++c) {
        int idx = r * 24 + c;
        Rgba bg = idx == highlighted ? rgb(0x2563EB) : (c % 2 ? rgb(0xFFFFFF) : rgb(0xF5F5F7));
        auto cell = div().w(px(64)).h(px(10)).bg(bg).rounded(2).overflow_hidden();
        ++elements;
        if (texts < 2000 && c % 3 != 2) {
          cell = std::move(cell).child(text(std::string(words[idx % 5]) + " " + std::to_string(idx)));
          ++elements;
          ++texts;
        }
        row = std::move(row).child(std::move(cell));
      }
      root = std::move(root).child(std::move(row));
    }
    while (elements < 5000) {
      root = std::move(root).child(div().size(px(1)));
      ++elements;
    }
    return root;
  }
};

struct Fixture {
  testing::TestApp t;
  Scene scene;
  Window* w = nullptr;
  QImage image{1600, 1000, QImage::Format_ARGB32_Premultiplied};
  Fixture() {
    auto tw = t.open({1600, 1000}, [this](Window&) { return scene.build(); });
    w = &tw.window();
    frame();
  }
  void frame() {
    w->impl().build_frame();
    QPainter p(&image);
    w->impl().paint(p, w->impl().frame->damage);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FullFrame(benchmark::State& state) {
  auto& f = fixture();
  std::size_t nodes = 0;
  for (auto _ : state) {
    f.w->impl().build_frame();  // render + layout + prepaint
    QPainter p(&f.image);
    f.w->impl().paint(p, {0, 0, 1600, 1000});
    nodes = f.w->impl().frame->nodes.size();
  }
  state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LayoutAndPaintOnly(benchmark::State& state) {
  auto& f = fixture();
  f.w->impl().build_frame();
  auto& im = f.w->impl();
  for (auto _ : state) {
    im.frame->layout.compute(im.size, im.rem);
    im.prepaint();
    QPainter p(&f.image);
    im.paint(p, {0, 0, 1600, 1000});
  }
}
BENCHMARK(BM_LayoutAndPaintOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OneElementChanged(benchmark::State& state) {
  auto& f = fixture();
  int i = 0;
  double damaged = 0;
  for (auto _ : state) {
    f.scene.highlighted = (i++ * 37) % 2000;
    f.frame();  // render + layout + damage-clipped paint
    Bounds d = f.w->impl().frame->damage;
    damaged = double(d.width * d.height);
  }
  state.counters["damage_px"] = damaged;
}
BENCHMARK(BM_OneElementChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
