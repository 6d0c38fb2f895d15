// A keystroke in a multi-line input holding 1 MB of mixed Latin and
// Chinese text, from the key event to its painted frame: the key goes in
// through the window's Qt event path (dispatch, the input's handler, the
// edit, the event to the owner), then the window builds its frame (render,
// measuring the lines, layout, prepaint) and paints the damage into a
// picture as its backing store would. Soft-wrapped and unwrapped, with the
// caret in the middle of the document.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <string>

#include "surface.hpp"
#include "tarv/ui/testing.hpp"
#include "text_input/text_input.hpp"
#include "window_impl.hpp"

namespace {

using namespace tarv;

// About 1 MB: lines of Latin words and Chinese phrases in turn.
std::string document() {
  const std::string latin = "The quick brown fox jumps over the lazy dog while compiling code ";
  const std::string chinese = "中文输入法在编辑器里组字并提交候选词，";
  std::string out;
  for (int i = 0; out.size() < (1u << 20); ++i) {
    out += std::to_string(i) + ": ";
    out += i % 2 ? latin + chinese : chinese + chinese + latin.substr(0, 20);
    out += '\n';
  }
  return out;
}

struct Fixture {
  ui::testing::TestApp t;
  ui::Entity<input::TextInput> input;
  ui::Window* w = nullptr;
  QImage image{1000, 800, QImage::Format_ARGB32_Premultiplied};

  explicit Fixture(bool wrap) {
    std::string doc = document();
    input = t->new_entity<input::TextInput>(
        [&](input::TextInput::Cx& cx) { return input::TextInput(doc, "", true, cx.app()); });
    auto tw = t.open({1000, 800}, input);
    w = &tw.window();
    input.update([&](input::TextInput& ti, input::TextInput::Cx& cx) {
      ti.set_wrap(wrap, cx);
      ti.focus(*w);
      ti.buffer->anchor = ti.buffer->cursor = doc.find('\n', doc.size() / 2);
      ti.buffer->reveal_line = true;
    });
    frame();
    frame();
  }
  void frame() {
    w->impl().build_frame();
    QPainter p(&image);
    for (const ui::Bounds& r : w->impl().frame->damage_rects) w->impl().paint(p, r);
  }
  void key(char c) {
    const QString text = QString(QChar(c));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(w->impl().surface.get(), &down);
  }
};

void run(benchmark::State& state, bool wrap) {
  Fixture f(wrap);
  std::size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    f.key(char('a' + i++ % 26));
    f.frame();
    bytes = f.input.read().buffer->text.size();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_KeystrokeToFrameWrapped(benchmark::State& state) { run(state, true); }
void BM_KeystrokeToFrameUnwrapped(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_KeystrokeToFrameWrapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeystrokeToFrameUnwrapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
