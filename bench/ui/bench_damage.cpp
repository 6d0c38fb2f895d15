// What a frame costs the desktop's views, measured the same way against
// the layer before damage tracking (built with TARV_UI_BASELINE from the
// earlier commit) and now:
//  - a 200x60 terminal-like canvas where one row changed, at scale 1 and 2,
//    alone and inside a pane-like card (rounded, outlined, shadowed);
//  - a window of four such canvases where the pointer moves onto and off a
//    button (counter: canvases painted per frame);
//  - scrolling a 10,000-row list of rows of varying height (before: built
//    whole; now: the variable-height virtual list);
//  - a focus change in a window of 50 cached views.
// A frame is what a real window does: build (render, layout, prepaint),
// then paint the damage into the backing store.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"
#ifndef TARV_UI_BASELINE
#include "tarv/ui/variable_list.hpp"
#endif

namespace {

using namespace tarv::ui;

// Every size below derives from these: the full canvas is 200 * 8 = 1600 wide and 60 * 17 = 1020
// high. Windows, dirty rects and painted rows share the constants, so a change here keeps them in
// step.
constexpr int kCols = 200, kRows = 60;
constexpr float kCellW = 8, kCellH = 17;

// A terminal's screen: rows of text in three coloured runs, shaped once per
// content change as a terminal view caches them.
struct Term {
  // Each row holds kCols single-byte characters, so a byte offset is also a column number.
  std::vector<std::string> rows;
  // Starts at 1 while Shaped::version starts at 0, so a row's first paint has to shape it.
  std::vector<std::uint64_t> row_version;
  // Version of the whole screen, handed to the canvas as its paint key; it rises with each changed
  // row.
  std::uint64_t version = 1;
  // Rows changed since the last element() call, which turns them into rects and empties the list.
  std::vector<int> dirty;
  int paints = 0;
  // One row's cached shaping. Glyph positions are absolute in x, so an entry holds for one text
  // version at one left edge; y is supplied when drawing and doesn't matter here.
  struct Shaped {
    std::uint64_t version = 0;
    float x = -1;
    CellText runs[3];
  };
  std::vector<Shaped> shaped;
  ResolvedText font;
  Term() : rows(kRows), row_version(kRows, 1), shaped(kRows) {
    font.family = "DejaVu Sans Mono";
    font.size = 13;
    for (int r = 0; r < kRows; ++r) rows[std::size_t(r)] = line(r, 0);
  }
  // Characters run from '!' (33) to 'z' (122), printable and without spaces. Row 1, column 2, salt
  // 0 gives (31 + 14) % 90 = 45, so code 78, 'N'.
  static std::string line(int r, int salt) {
    std::string s;
    for (int c = 0; c < kCols; ++c) s.push_back(char('!' + (r * 31 + c * 7 + salt) % 90));
    return s;
  }
  // The three records must move together: the row version invalidates the shaping, the screen
  // version changes the paint key, and the dirty entry says where to repaint. Nothing is drawn
  // until the owner renders again, so callers notify afterwards.
  void change_row(int r, int salt) {
    rows[std::size_t(r)] = line(r, salt);
    ++row_version[std::size_t(r)];
    ++version;
    dirty.push_back(r);
  }
  void paint(Bounds b, PaintContext& cx, Window& w) {
    ++paints;
    Bounds clip = cx.visible_clip();
    static const Rgba colors[3] = {rgb(0xD4D4D4), rgb(0x6A9955), rgb(0x569CD6)};
    for (int r = 0; r < kRows; ++r) {
      Bounds row{b.x, b.y + float(r) * kCellH, b.width, kCellH};
      // A skipped row keeps its old shaping; its version still differs, so it is reshaped whenever
      // it next comes into the clip.
      if (!row.intersects(clip)) continue;
      cx.quad(row, rgb(0x1E1E1E));
      // Highlights columns 40 to 69, across the colour change at column 60.
      cx.quad({b.x + 40 * kCellW, row.y, 30 * kCellW, kCellH}, rgb(0x264F78));
      auto& sh = shaped[std::size_t(r)];
      if (sh.version != row_version[std::size_t(r)] || sh.x != b.x) {
        const std::string& text = rows[std::size_t(r)];
        // Half-open column ranges: run 0 covers 0 to 59, run 1 covers 60 to 139, run 2 covers 140
        // to 199.
        int bounds[4] = {0, 60, 140, kCols};
        for (int k = 0; k < 3; ++k) {
          std::vector<float> xs;
          // One x per character, so xs must be as long as the substring shaped with it.
          for (int c = bounds[k]; c < bounds[k + 1]; ++c) xs.push_back(b.x + float(c) * kCellW);
          sh.runs[k] = w.app().text_system().shape_cells(
              std::string_view(text).substr(std::size_t(bounds[k]),
                                            std::size_t(bounds[k + 1] - bounds[k])),
              xs, font);
        }
        // Recorded only once all three runs are shaped, so a matching version vouches for the
        // whole row.
        sh.version = row_version[std::size_t(r)];
        sh.x = b.x;
      }
      for (int k = 0; k < 3; ++k) cx.cells(sh.runs[k], row.y + 13, colors[k]);
    }
  }
  // The scales shrink the box, not the cells: at 0.5 the canvas is 800 by 510 and holds rows 0 to
  // 29, with the rest cut off. The paint callback keeps `this`, so the Term must stay at the same
  // address for as long as the element can be painted.
  Element element(float scale_w = 1, float scale_h = 1) {
    auto c = canvas([](Bounds, Window&) {},
                    [this](Bounds b, PaintContext& cx, Window& w) { paint(b, cx, w); })
                 .w(px(float(kCols) * kCellW * scale_w))
                 .h(px(float(kRows) * kCellH * scale_h))
                 .flex_shrink_0()
                 .overflow_hidden();
#ifndef TARV_UI_BASELINE
    std::vector<Bounds> rects;
    // Rects are relative to the canvas, not the window: row 3 becomes y = 51, height 17, wherever
    // the canvas is placed.
    for (int r : dirty) rects.push_back({0, float(r) * kCellH, float(kCols) * kCellW, kCellH});
    c = std::move(c).paint_key(version).dirty_rects(std::move(rects));
#endif
    // Cleared in both builds, so each change is reported by one element only and the list can't
    // grow from frame to frame.
    dirty.clear();
    return c;
  }
};

// Builds the frame and paints its damage into a backing store at `dpr`.
struct Backing {
  QImage image;
  // The image is sized in device pixels: 1600 by 1020 at a ratio of 2 makes 3200 by 2040.
  explicit Backing(Size s, qreal dpr)
      : image(int(s.width * dpr), int(s.height * dpr), QImage::Format_ARGB32_Premultiplied) {
    // With the ratio set, QPainter takes logical coordinates, so the same bounds serve both
    // scales.
    image.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels; the fill gives them a defined value.
    image.fill(Qt::white);
  }
  // Without `whole`, pixels outside the damage stay as earlier frames left them. One Backing must
  // therefore follow its window through all frames, starting with a whole one.
  void frame(Window& w, bool whole = false) {
    auto& im = w.impl();
    im.build_frame();
    QPainter p(&image);
    if (whole) {
      im.paint(p, {0, 0, im.size.width, im.size.height});
      return;
    }
    // Damage is read after build_frame(), since it belongs to the frame just built.
    for (const Bounds& r : im.frame->damage_rects) im.paint(p, r);
  }
};

struct OneTerm {
  Term term;
  Element render(Window&, Context<OneTerm>&) {
    return div().size_full().bg(rgb(0x1E1E1E)).child(term.element());
  }
};

void BM_TerminalOneRowChanged(benchmark::State& state) {
  qreal dpr = qreal(state.range(0));
  testing::TestApp t;
  auto e = t->new_entity<OneTerm>([](Context<OneTerm>&) { return OneTerm{}; });
  Size size{float(kCols) * kCellW, float(kRows) * kCellH};
  auto tw = t.open(size, e);
  Backing back(size, dpr);
  // Untimed: the first whole paint also shapes all 60 rows, which would otherwise weigh on the
  // first iteration.
  back.frame(tw.window(), true);
  int i = 0;
  int paints = 0;
  for (auto _ : state) {
    e.update([&](OneTerm& v, Context<OneTerm>& cx) {
      v.term.change_row(i % kRows, i);
      cx.notify();
    });
    ++i;
    // Taken after the update and just before the frame, so the difference counts this frame's
    // canvas paints alone.
    int before = e.read().term.paints;
    back.frame(tw.window());
    paints += e.read().term.paints - before;
  }
  // max() keeps the division defined if the loop never ran.
  state.counters["canvas_paints_per_frame"] = double(paints) / double(std::max(i, 1));
}
BENCHMARK(BM_TerminalOneRowChanged)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same terminal inside a pane's card: rounded, outlined by a hairline
// drawn over its content, lifted by two shadows, with an inset highlight.
// A changed row lies inside the card, away from its corners and edges.
struct CardTerm {
  Term term;
  Element render(Window&, Context<CardTerm>&) {
    std::vector<BoxShadow> lift = {{{0, 0, 0, 0.28f}, {0, 6}, 8, -6, false},
                                   {{0, 0, 0, 0.45f}, {0, 1}, 1.5f, 0, false}};
    auto frame = div()
                     .absolute()
                     .inset_0()
                     .rounded(12)
                     .border(1)
                     .border_color(rgba(0xFFFFFF1A))
                     .shadow({{{1, 1, 1, 0.05f}, {0, 1}, 0, 0, true}});
    return div()
        .size_full()
        .bg(rgb(0x101010))
        .p(px(12))
        .child(div()
                   .relative()
                   .size_full()
                   .rounded(12)
                   .bg(rgb(0x1E1E1E))
                   .overflow_hidden()
                   .shadow(std::move(lift))
                   .child(div().size_full().p(px(8)).child(term.element()))
                   .child(std::move(frame)));
  }
};

void BM_TerminalOneRowChangedInACard(benchmark::State& state) {
  qreal dpr = qreal(state.range(0));
  testing::TestApp t;
  auto e = t->new_entity<CardTerm>([](Context<CardTerm>&) { return CardTerm{}; });
  // The 40 is padding on both sides: 2 * (12 + 8), so the canvas keeps its full 1600 by 1020
  // inside the card.
  Size size{float(kCols) * kCellW + 40, float(kRows) * kCellH + 40};
  auto tw = t.open(size, e);
  Backing back(size, dpr);
  back.frame(tw.window(), true);
  int i = 0;
  for (auto _ : state) {
    e.update([&](CardTerm& v, Context<CardTerm>& cx) {
      // Cycles through rows 1 to 58: i = 57 changes row 58, i = 58 returns to row 1. Rows 0 and 59
      // are never touched.
      v.term.change_row(1 + i % (kRows - 2), i);
      cx.notify();
    });
    ++i;
    back.frame(tw.window());
  }
}
BENCHMARK(BM_TerminalOneRowChangedInACard)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

struct FourTerms {
  Term terms[4];
  Element render(Window&, Context<FourTerms>&) {
    auto grid = div().flex_row().flex_wrap();
    // Half-size canvases are 800 wide, so two fill the 1600 grid and the wrap yields two rows of
    // two.
    for (auto& term : terms) grid = std::move(grid).child(term.element(0.5f, 0.5f));
    return div()
        .size_full()
        .flex_col()
        .child(div().h(px(32)).flex_row().items_center().child(
            div()
                .id("button")
                .w(px(90))
                .h(px(24))
                .rounded(6)
                .bg(rgb(0xE5E7EB))
                .hover([](Style& s) { s.background = rgb(0x2563EB); })
                .child(text("新建会话"))))
        .child(std::move(grid).w(px(float(kCols) * kCellW)));
  }
};

void BM_FourCanvasesPointerOverButton(benchmark::State& state) {
  testing::TestApp t;
  auto e = t->new_entity<FourTerms>([](Context<FourTerms>&) { return FourTerms{}; });
  Size size{float(kCols) * kCellW, 32 + float(kRows) * kCellH};
  auto tw = t.open(size, e);
  Backing back(size, 1);
  back.frame(tw.window(), true);
  int frames = 0, paints = 0;
  // Sums the paints of all four terminals; their text never changes here, so a rise comes from
  // repainting alone.
  auto count = [&] {
    int n = 0;
    for (auto& term : e.read().terms) n += term.paints;
    return n;
  };
  for (auto _ : state) {
    MouseMoveEvent mv;
    // The button is 90 wide and centred in the 32-high bar, so (45, 16) is on it and (300, 16) is
    // off it. Both points lie above the canvases, which start at y = 32.
    mv.position = frames % 2 ? Point{45, 16} : Point{300, 16};
    tw.window().impl().mouse_move(mv);
    int before = count();
    back.frame(tw.window());
    paints += count() - before;
    ++frames;
  }
  state.counters["canvases_painted_per_frame"] = double(paints) / double(std::max(frames, 1));
}
BENCHMARK(BM_FourCanvasesPointerOverButton)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A sidebar-like row: icon, title, detail, badge, in a row box (6 elements).
Element list_row(std::size_t i) {
  // Since 37 % 4 is 1, heights cycle 24, 34, 44, 54. The average is 39, so 10,000 rows come to
  // 390,000.
  float h = 24.f + float(i * 37 % 4) * 10.f;
  return div()
      .id(ElementId("row", std::int64_t(i)))
      .h(px(h))
      .flex_row()
      .items_center()
      .gap(px(6))
      .p_x(px(8))
      .child(div().size(px(10)).rounded(9999).bg(rgb(0x10B981)))
      .child(text("会话 " + std::to_string(i)))
      .child(div().flex_1().child(text("~/src/project-" + std::to_string(i % 97))))
      .child(div().p_x(px(4)).rounded(4).bg(rgb(0xE5E7EB)).child(text(std::to_string(i % 9))));
}

struct LongList {
  std::size_t rows = 10000;
#ifndef TARV_UI_BASELINE
  ListState list{30};
#endif
  ScrollHandle scroll;
  Element render(Window&, Context<LongList>&) {
#ifndef TARV_UI_BASELINE
    return div().size_full().flex_col().text_size(px(13)).child(
        variable_list("list", list, [](std::size_t i) { return list_row(i); })
            .flex_1()
            .min_h(px(0)));
#else
    // The zero minimum height lets the column become shorter than its content, which is what
    // leaves something to scroll.
    auto col =
        div().id("list").flex_1().min_h(px(0)).flex_col().overflow_y_scroll().track_scroll(scroll);
    // Without flex_shrink_0 the column would squeeze its rows to fit instead of overflowing.
    for (std::size_t i = 0; i < rows; ++i) col = std::move(col).child(list_row(i).flex_shrink_0());
    return div().size_full().flex_col().text_size(px(13)).child(std::move(col));
#endif
  }
};

void BM_ScrollVariableHeightList10k(benchmark::State& state) {
  testing::TestApp t;
  auto e = t->new_entity<LongList>([](Context<LongList>&) {
    LongList l;
#ifndef TARV_UI_BASELINE
    // The list state holds its own row count, so it is set before the first render.
    l.list.reset_count(l.rows);
#endif
    return l;
  });
  Size size{600, 900};
  auto tw = t.open(size, e);
  Backing back(size, 1);
  back.frame(tw.window(), true);
  int i = 0;
  for (auto _ : state) {
    ScrollWheelEvent ev;
    ev.position = {300, 450};
    ev.precise = true;
    // The sign flips every 200 events: 200 * 40 = 8000 one way, then 8000 back. That is a small
    // part of the 390,000 total, so the run doesn't end up stuck at the far end.
    ev.delta = {0, (i / 200) % 2 ? 40.f : -40.f};
    ++i;
    tw.window().impl().scroll_wheel(ev);
    e.update([](LongList&, Context<LongList>& cx) { cx.notify(); });
    back.frame(tw.window());
  }
}
BENCHMARK(BM_ScrollVariableHeightList10k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

struct Card {
  // Created once with the card and kept, so focus can be set by id from outside between renders.
  FocusHandle focus;
  int n = 0;
  Element render(Window&, Context<Card>&) {
    auto row = div()
                   .id(ElementId("card", n))
                   .flex_row()
                   .h(px(18))
                   .gap(px(4))
                   .track_focus(focus)
                   .tab_stop()
                   .focus_visible([](Style& s) { s.background = rgb(0xDBEAFE); });
    for (int k = 0; k < 6; ++k)
      row = std::move(row).child(
          div().w(px(60)).child(text("项目 " + std::to_string(n) + "." + std::to_string(k))));
    return row;
  }
};

struct Cards {
  std::vector<Entity<Card>> cards;
  Element render(Window&, Context<Cards>&) {
    auto col = div().size_full().flex_col().text_size(px(12));
    // Each card is its own cached view, so a focus change need not involve the other cards'
    // content.
    for (auto& c : cards) col = std::move(col).child(cached_view(c));
    return col;
  }
};

void BM_FocusChange50CachedViews(benchmark::State& state) {
  testing::TestApp t;
  auto e = t->new_entity<Cards>([&](Context<Cards>& cx) {
    Cards c;
    for (int i = 0; i < 50; ++i)
      c.cards.push_back(cx.app().new_entity<Card>([&](Context<Card>& cc) {
        return Card{cc.app().focus_handle(), i};
      }));
    return c;
  });
  // 50 cards of height 18 take 900, so all of them fit in the 950 and every focus change is on
  // screen.
  Size size{600, 950};
  auto tw = t.open(size, e);
  Backing back(size, 1);
  back.frame(tw.window(), true);
  back.frame(tw.window());  // views placed again once: their pictures are kept
  int i = 0;
  for (auto _ : state) {
    // Walks the cards in order and wraps from 49 to 0, so from the second iteration each frame has
    // one card losing focus and another gaining it.
    auto h = e.read().cards[std::size_t(i++ % 50)].read().focus;
    // No view is notified here: whatever is redrawn follows from the focus change itself.
    tw.window().impl().set_focus(h.id(), true);
    back.frame(tw.window());
  }
}
BENCHMARK(BM_FocusChange50CachedViews)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// Supplies main(), which reads the benchmark flags and runs the registered benchmarks.
BENCHMARK_MAIN();
