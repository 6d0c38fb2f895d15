// A keyed canvas painted again in the frame shown: no view renders, only
// the bands reported are painted, and what the window keeps is what a whole
// painting shows; a window with a frame to build leaves it to the render.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tarv/ui/canvas_repaint.hpp"
#include "tarv/ui/paint.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace canvas_repaint_test {

constexpr float kRow = 10;
constexpr int kRows = 12;

// A terminal-like grid: a band of colour per row, keyed by its version.
struct Rows {
  std::vector<std::uint32_t> colors = std::vector<std::uint32_t>(kRows, 0x334455);
  std::uint64_t version = 1;
  std::vector<int> dirty;  // rows changed since the version last reported
  std::vector<int> rows_painted;

  std::vector<Bounds> take_dirty() {
    std::vector<Bounds> rects;
    for (int r : dirty) rects.push_back({0, float(r) * kRow, 200, kRow});
    dirty.clear();
    return rects;
  }
  void change(int row, std::uint32_t color) {
    colors[std::size_t(row)] = color;
    dirty.push_back(row);
    ++version;
  }
};

struct RowsView {
  std::shared_ptr<Rows> rows;
  int renders = 0;
  Element render(Window&, Context<RowsView>&) {
    ++renders;
    auto paint = [rows = rows](Bounds b, PaintContext& cx, Window&) {
      const Bounds clip = cx.visible_clip();
      for (int r = 0; r < kRows; ++r) {
        Bounds row{b.x, b.y + float(r) * kRow, b.width, kRow};
        if (!row.intersects(clip)) continue;
        rows->rows_painted.push_back(r);
        cx.quad(row, rgb(rows->colors[std::size_t(r)]));
      }
    };
    return div()
        .p(px(8))
        .rounded(12)
        .bg(rgb(0x202020))
        .child(canvas(
                   rows->version, [](Bounds, Window&) {}, paint)
                   .id("rows")
                   .dirty_rects(rows->take_dirty())
                   .w(px(200))
                   .h(px(kRow * kRows)));
  }
};

struct Label {
  std::string text;
  Element render(Window&, Context<Label>&) {
    return div().id("label").p(px(4)).bg(rgb(0xEEEEEE)).child(ui::text(text));
  }
};

// A pane holding the rows beside two other cached views.
struct Screen {
  Entity<RowsView> rows;
  Entity<Label> left, right;
  Element render(Window&, Context<Screen>&) {
    return div()
        .size_full()
        .flex_row()
        .gap(px(6))
        .child(cached_view(left))
        .child(cached_view(rows))
        .child(cached_view(right));
  }
};

struct Fixture {
  testing::TestApp t;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  Entity<RowsView> view =
      t->new_entity<RowsView>([&](Context<RowsView>&) { return RowsView{rows}; });
  Entity<Screen> screen = t->new_entity<Screen>([&](Context<Screen>&) {
    return Screen{view, t->new_entity<Label>([](Context<Label>&) { return Label{"left"}; }),
                  t->new_entity<Label>([](Context<Label>&) { return Label{"right"}; })};
  });
  testing::TestWindow w = t.open({400, 200}, screen);

  bool repaint() {
    return repaint_canvas(t.app(), "rows", [&] {
      return CanvasChange{rows->version, rows->take_dirty()};
    });
  }
};

TEST(CanvasRepaint, PaintsTheReportedRowsWithoutRenderingAnyView) {
  Fixture f;
  (void)f.w.take_rendered_views();
  f.rows->rows_painted.clear();

  f.rows->change(7, 0xFF0000);
  ASSERT_TRUE(f.repaint());
  f.t.run_until_idle();

  EXPECT_TRUE(f.w.take_rendered_views().empty());
  EXPECT_EQ(f.view.read().renders, 1);
  EXPECT_EQ(f.rows->rows_painted, std::vector<int>{7});
  EXPECT_LT(f.w.kept_painting_mismatch(), 1e-4);

  // Two changes before the window paints: both rows, once each.
  f.rows->rows_painted.clear();
  f.rows->change(2, 0x00FF00);
  ASSERT_TRUE(f.repaint());
  f.rows->change(9, 0x0000FF);
  ASSERT_TRUE(f.repaint());
  f.t.run_until_idle();
  EXPECT_EQ(f.rows->rows_painted, (std::vector<int>{2, 9}));
  EXPECT_LT(f.w.kept_painting_mismatch(), 1e-4);
}

TEST(CanvasRepaint, AFrameBuiltLaterKeepsThePictureAndTheViewRendersOnFromIt) {
  Fixture f;
  f.rows->change(4, 0xFF0000);
  ASSERT_TRUE(f.repaint());
  // Another view's frame comes before the window painted: the canvas is
  // placed as it was, the row still painted once.
  f.rows->rows_painted.clear();
  f.screen.read().left.update([](Label& l, Context<Label>& cx) {
    l.text = "left, changed";
    cx.notify();
  });
  f.t.run_until_idle();
  EXPECT_EQ(f.rows->rows_painted, std::vector<int>{4});
  EXPECT_LT(f.w.kept_painting_mismatch(), 1e-4);

  // The view renders again with its next change: only that row is painted.
  f.rows->rows_painted.clear();
  f.rows->change(10, 0x00FFFF);
  f.view.update([](RowsView&, Context<RowsView>& cx) { cx.notify(); });
  f.t.run_until_idle();
  EXPECT_EQ(f.rows->rows_painted, std::vector<int>{10});
  EXPECT_LT(f.w.kept_painting_mismatch(), 1e-4);
}

TEST(CanvasRepaint, AWindowWithAFrameToBuildOrWithoutTheCanvasLeavesItToTheRender) {
  Fixture f;
  bool asked = false;
  const auto change = [&] {
    asked = true;
    return CanvasChange{f.rows->version, {}};
  };
  // Another view notified: the frame to come renders it anyway.
  f.screen.read().right.update([](Label&, Context<Label>& cx) { cx.notify(); });
  EXPECT_FALSE(repaint_canvas(f.t.app(), "rows", change));
  EXPECT_FALSE(asked);
  f.t.run_until_idle();
  EXPECT_FALSE(repaint_canvas(f.t.app(), "no-such-canvas", change));
  EXPECT_FALSE(asked);
  // A new key without rows repaints the canvas whole.
  f.rows->rows_painted.clear();
  f.rows->colors[0] = 0xFFFFFF;
  ++f.rows->version;
  EXPECT_TRUE(repaint_canvas(f.t.app(), "rows", change));
  EXPECT_TRUE(asked);
  f.t.run_until_idle();
  EXPECT_EQ(f.rows->rows_painted.size(), std::size_t(kRows));
  EXPECT_LT(f.w.kept_painting_mismatch(), 1e-4);
}

}  // namespace canvas_repaint_test
}  // namespace tarv::ui
