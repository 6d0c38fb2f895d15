// What a terminal view's frame painter costs, on the layer's offscreen
// window, building the frame and painting it into a backing store as a
// real window does:
//  - a full repaint of a 200x60 screen of dense SGR text with CJK, with
//    rows handed out anew (found shaped by their cells) and with nothing
//    kept (every row prepared and shaped again);
//  - a frame where one row changed (the other rows' prepared paint kept);
//  - scrolling through 10,000 lines of scrollback, one page per frame;
//  - the memory of one emulator with a full scrollback (resident size
//    before and after, as a counter).
// Run: bench_terminal_paint [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include <QBuffer>
#include <QImage>

#include "tarv/ui/testing.hpp"
#include "terminal/paint.hpp"
#include "window_impl.hpp"

namespace {

using namespace tarv;
using namespace tarv::app;

constexpr std::uint16_t kCols = 200, kRows = 60;

// One screenful of dense SGR text: every few cells a new colour, bold,
// underline or background, and a run of CJK on every row.
std::string dense_screen(int salt) {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    int col = 0;
    for (int k = 0; col < kCols - 12; ++k) {
      const int n = (r * 7 + k * 13 + salt) % 256;
      out += "\x1b[0;38;5;" + std::to_string(n) + (k % 3 == 0 ? ";1" : "") +
             (k % 5 == 0 ? ";4" : "") + (k % 7 == 0 ? ";48;5;236" : "") + "m";
      if (k % 4 == 3) {
        out += "中文字符";
        col += 8;
      } else {
        for (int c = 0; c < 6; ++c) out.push_back(char('a' + (r + k + c + salt) % 26));
        col += 6;
      }
    }
  }
  return out + "\x1b[0m";
}

void write(vt::Vt& v, const std::string& s) {
  v.write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

struct Painted {
  ui::testing::TestApp app;
  std::shared_ptr<terminal::Grid> grid = std::make_shared<terminal::Grid>();
  std::optional<ui::testing::TestWindow> window;
  QImage image;

  explicit Painted(float scale) {
    grid->vt = std::move(vt::Vt::create(kCols, kRows).value());
    grid->ready = true;
    auto g = grid;
    // The window fits the screen as the pane fits the view: every row
    // inside the padding, at the cell size the painter measures.
    grid->scale = scale;
    const ui::Size cell = terminal::measure_cell(*grid, app->text_system());
    const ui::Size size{std::ceil(kCols * cell.width + 2 * terminal::pad_x + 1),
                        std::ceil(kRows * cell.height + 2 * terminal::pad_y + 1)};
    // As the view does: the canvas repaints the bands of changed rows.
    window.emplace(app.open(size, [g](ui::Window&) {
      terminal::CanvasDamage damage = terminal::plan_damage(*g, true);
      return ui::div().size_full().child(ui::canvas(
                                             damage.key,
                                             [g](ui::Bounds b, ui::Window& w) {
                                               g->scale = w.scale();
                                               const ui::Size c = terminal::measure_cell(
                                                   *g, w.app().text_system());
                                               g->line_pitch = c.height;
                                               g->fit(b, c.width);
                                             },
                                             [g](ui::Bounds b, ui::PaintContext& p, ui::Window& w) {
                                               terminal::paint(b, *g, true, p, w);
                                             })
                                             .dirty_rects(std::move(damage.rects))
                                             .opaque_canvas(terminal::corner_radius)
                                             .size_full());
    }));
    window->set_scale(scale);
    image = QImage(int(size.width * scale), int(size.height * scale),
                   QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
  }
  // Builds the frame and paints its damage into the backing store.
  void frame() {
    window->window().refresh();
    auto& im = window->window().impl();
    im.build_frame();
    QPainter p(&image);
    for (const ui::Bounds& r : im.frame->damage_rects) im.paint(p, r);
  }
};

void BM_FullRepaintDenseScreen(benchmark::State& state) {
  Painted t(float(state.range(0)));
  write(*t.grid->vt, dense_screen(0));
  t.frame();
  for (auto _ : state) {
    // The painted rows are dropped and every row is handed out anew (as
    // after a redraw or a scroll): rows are painted again, their shaping
    // is found by their cells.
    t.grid->row_paint.clear();
    t.grid->planned.reset();
    t.grid->vt->force_redraw();
    t.frame();
  }
}
BENCHMARK(BM_FullRepaintDenseScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FullRepaintUnseenScreen(benchmark::State& state) {
  Painted t(float(state.range(0)));
  write(*t.grid->vt, dense_screen(0));
  t.frame();
  for (auto _ : state) {
    // Nothing kept at all: every row is prepared, shaped and painted.
    t.grid->row_paint.clear();
    t.grid->shaped_rows = {};
    t.grid->planned.reset();
    t.grid->vt->force_redraw();
    t.frame();
  }
}
BENCHMARK(BM_FullRepaintUnseenScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OneRowChanged(benchmark::State& state) {
  Painted t(float(state.range(0)));
  write(*t.grid->vt, dense_screen(0));
  t.frame();
  int i = 0;
  for (auto _ : state) {
    ++i;
    write(*t.grid->vt, "\x1b[" + std::to_string(i % kRows + 1) + ";5H\x1b[31mrow " +
                           std::to_string(i) + "\x1b[0m");
    t.frame();
  }
}
BENCHMARK(BM_OneRowChanged)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ScrollScrollbackOnePagePerFrame(benchmark::State& state) {
  Painted t(1);
  std::string lines;
  for (int i = 0; i < 10000; ++i)
    lines += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) +
             " 日志 \x1b[0mthe quick brown fox jumps over the lazy dog " + std::to_string(i * 7) +
             "\r\n";
  write(*t.grid->vt, lines);
  t.frame();
  std::int64_t step = -kRows;
  for (auto _ : state) {
    const auto s = t.grid->vt->scrollbar();
    if (s.offset == 0) step = kRows;
    if (s.offset + s.visible >= s.total && step > 0) step = -kRows;
    t.grid->vt->scroll_by(step);
    t.frame();
  }
}
BENCHMARK(BM_ScrollScrollbackOnePagePerFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long v = 0;
      in >> v;
      return v;
    }
    std::getline(in, key);
  }
  return 0;
}

void BM_MemoryOfAViewWithFullScrollback(benchmark::State& state) {
  for (auto _ : state) {
    const long before = resident_kib();
    Painted t(1);
    std::string lines;
    // 10,000 lines of 200 columns: the scrollback's limit.
    for (int i = 0; i < 10000; ++i) {
      lines += "\x1b[3" + std::to_string(i % 8) + "m";
      for (int c = 0; c < 195; ++c) lines.push_back(char('a' + (i + c) % 26));
      lines += "\x1b[0m\r\n";
    }
    write(*t.grid->vt, lines);
    t.frame();
    state.counters["view_mib"] = double(resident_kib() - before) / 1024.0;
  }
}
BENCHMARK(BM_MemoryOfAViewWithFullScrollback)->Iterations(1)->Unit(benchmark::kMillisecond);

// A program that keeps sending large images: 100 sequences, each a PNG
// of 2800 x 2800 (31 MiB once decoded) under a new id, placed on the
// screen and painted. The engine keeps its own 64 MiB of images; the view
// converts and keeps at most 32 MiB of pictures.
std::string hostile_image(int id, const QByteArray& png) {
  const QByteArray b64 = png.toBase64();
  std::string out;
  constexpr qsizetype chunk = 4096;
  for (qsizetype at = 0; at < b64.size(); at += chunk) {
    const bool first = at == 0, last = at + chunk >= b64.size();
    out += "\x1b_G";
    if (first) out += "a=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",";
    out += std::string("m=") + (last ? "0" : "1") + ";";
    out.append(b64.constData() + at, std::size_t(std::min(chunk, b64.size() - at)));
    out += "\x1b\\";
  }
  return out;
}

void BM_MemoryAfterHostileImages(benchmark::State& state) {
  QImage picture(2800, 2800, QImage::Format_ARGB32);
  picture.fill(QColor(200, 40, 40));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  for (auto _ : state) {
    Painted t(1);
    // As the view marks it on seeing the graphics escape in the stream.
    t.grid->graphics_seen = true;
    t.frame();
    const long before = resident_kib();
    long peak = 0;
    for (int i = 1; i <= 100; ++i) {
      write(*t.grid->vt, hostile_image(i, png));
      t.frame();
      peak = std::max(peak, resident_kib() - before);
    }
    state.counters["after_mib"] = double(resident_kib() - before) / 1024.0;
    state.counters["peak_mib"] = double(peak) / 1024.0;
    state.counters["cached_mib"] = double(t.grid->image_cache.bytes()) / (1024.0 * 1024.0);
    state.counters["placements"] = double(t.grid->vt->image_placements().size());
  }
}
BENCHMARK(BM_MemoryAfterHostileImages)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
