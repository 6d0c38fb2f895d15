// Damage: a frame repaints only what changed. Canvases repaint when their
// inputs change (their key), only in the bands they report; focus reaches
// cached views through styles instead of rendering them again.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "tarv/ui/paint.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

constexpr float kRow = 10;
constexpr int kRows = 12;

// A terminal-like grid: one coloured band per row, painted only where the
// painter's clip reaches; the paint key is the grid's version.
struct Grid {
  std::vector<std::uint32_t> colors = std::vector<std::uint32_t>(kRows, 0x334455);
  std::uint64_t version = 1;
  std::vector<int> dirty;  // rows changed since the last frame
  bool keyed = true;
  int paints = 0;
  std::vector<int> rows_painted;
  std::vector<Bounds> clips;

  Element element() {
    std::vector<Bounds> rects;
    for (int r : dirty) rects.push_back({0, float(r) * kRow, 200, kRow});
    dirty.clear();
    auto paint = [this](Bounds b, PaintContext& cx, Window&) {
      ++paints;
      Bounds clip = cx.visible_clip();
      clips.push_back(clip);
      for (int r = 0; r < kRows; ++r) {
        Bounds row{b.x, b.y + float(r) * kRow, b.width, kRow};
        if (!row.intersects(clip)) continue;
        rows_painted.push_back(r);
        cx.quad(row, rgb(colors[std::size_t(r)]));
      }
    };
    auto c = canvas([](Bounds, Window&) {}, paint).id("grid").w(px(200)).h(px(kRow * kRows));
    if (keyed) c = std::move(c).paint_key(version).dirty_rects(std::move(rects));
    return c;
  }
};

struct GridView {
  std::shared_ptr<Grid> grid;
  Element render(Window&, Context<GridView>&) { return grid->element(); }
};

// The window's root renders every frame; the grid sits either right in it
// (keyed) or inside a cached view (kept without a key).
struct Screen {
  std::shared_ptr<Grid> grid;
  std::optional<Entity<GridView>> cached;
  Element render(Window&, Context<Screen>&) {
    return div()
        .size_full()
        .flex_col()
        .gap(px(10))
        .child(div()
                   .id("button")
                   .w(px(80))
                   .h(px(24))
                   .bg(rgb(0xEEEEEE))
                   .hover([](Style& s) { s.background = rgb(0x2563EB); })
                   .child(text("ok")))
        .child(cached ? cached_view(*cached) : grid->element());
  }
};

TEST(Damage, AHoverOutsideACanvasDoesNotRepaintIt) {
  for (bool in_cached_view : {false, true}) {
    SCOPED_TRACE(in_cached_view ? "unkeyed, in a cached view" : "keyed, rendered every frame");
    testing::TestApp t;
    auto grid = std::make_shared<Grid>();
    grid->keyed = !in_cached_view;
    auto screen = t->new_entity<Screen>([&](Context<Screen>& cx) {
      Screen s{grid, std::nullopt};
      if (in_cached_view)
        s.cached =
            cx.app().new_entity<GridView>([&](Context<GridView>&) { return GridView{grid}; });
      return s;
    });
    auto w = t.open({300, 200}, screen);
    ASSERT_GE(grid->paints, 1);
    int before = grid->paints;
    w.hover("button");
    EXPECT_TRUE(w.get("button").hovered);
    EXPECT_EQ(grid->paints, before);
    w.mouse_move({250, 190});
    EXPECT_EQ(grid->paints, before);
    for (const Bounds& d : w.last_damage()) EXPECT_FALSE(d.intersects(w.get("grid").bounds));
    EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  }
}

struct Dragged {
  int n = 0;
};

// A pointer move restyles the elements it leaves and enters: a large drop
// target elsewhere (styled only while a drag hovers it) and a group whose
// hover did not change are not painted again; a drag over the target is.
TEST(Damage, AHoverRepaintsOnlyTheElementsItLeavesAndEnters) {
  testing::TestApp t;
  auto w = t.open({400, 300}, [](Window&) {
    return div()
        .size_full()
        .flex_row()
        .gap(px(20))
        .child(div()
                   .id("button")
                   .w(px(80))
                   .h(px(24))
                   .bg(rgb(0xEEEEEE))
                   .hover([](Style& s) { s.background = rgb(0x2563EB); })
                   .child(text("ok")))
        .child(div().id("group").group("group").w(px(60)).h(px(60)).child(
            div().id("lit").size_full().group_hover(
                "group", [](Style& s) { s.background = rgb(0x00AA00); })))
        .child(div()
                   .id("drop")
                   .w(px(200))
                   .h(px(280))
                   .bg(rgb(0xFFFFFF))
                   .on_drop_files([](const std::vector<std::string>&, Window&) {})
                   .drag_over([](Style& s) { s.background = rgb(0xAA0000); })
                   .drag_over<Dragged>([](Style& s) { s.background = rgb(0x0000AA); }));
  });
  const auto drop = w.get("drop").bounds;
  const auto group = w.get("group").bounds;
  const auto misses = [&](Bounds b) {
    for (const Bounds& d : w.last_damage())
      if (d.intersects(b)) return false;
    return true;
  };
  w.hover("button");
  EXPECT_TRUE(misses(drop));
  EXPECT_TRUE(misses(group));
  w.mouse_move({1, 200});
  EXPECT_TRUE(misses(drop));
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  // The group's hover lights its child.
  w.hover("group");
  EXPECT_FALSE(misses(w.get("lit").bounds));
  EXPECT_TRUE(misses(drop));
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  // Files dragged over the target restyle it.
  w.drag_files_over("drop", {"/tmp/x"});
  EXPECT_FALSE(misses(drop));
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
}

TEST(Damage, ACanvasReportingOneDirtyRowRepaintsOnlyThatBand) {
  testing::TestApp t;
  auto grid = std::make_shared<Grid>();
  auto screen = t->new_entity<Screen>([&](Context<Screen>&) { return Screen{grid, std::nullopt}; });
  auto w = t.open({300, 200}, screen);
  Bounds gb = w.get("grid").bounds;
  grid->paints = 0;
  grid->rows_painted.clear();
  grid->clips.clear();

  grid->colors[7] = 0xFF0000;
  grid->dirty = {7};
  ++grid->version;
  screen.update([](Screen&, Context<Screen>& cx) { cx.notify(); });

  Bounds band{gb.x, gb.y + 7 * kRow, gb.width, kRow};
  auto damage = w.last_damage();
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0], band);
  EXPECT_EQ(grid->paints, 1);
  ASSERT_EQ(grid->clips.size(), 1u);
  EXPECT_EQ(grid->clips[0], band);
  EXPECT_EQ(grid->rows_painted, std::vector<int>{7});
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);

  // A key change without dirty rows repaints the whole canvas.
  grid->colors[2] = 0x00FF00;
  ++grid->version;
  grid->rows_painted.clear();
  screen.update([](Screen&, Context<Screen>& cx) { cx.notify(); });
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  EXPECT_EQ(grid->rows_painted.size(), std::size_t(kRows));
}

// The grid inside a card as the desktop's panes draw one: rounded, with a
// background, two lifting shadows, and a hairline with an inset highlight
// drawn over the content; the card's corner lies `offset` from the window's.
struct Card {
  std::shared_ptr<Grid> grid;
  float offset = 10;
  Element render(Window&, Context<Card>&) {
    std::vector<BoxShadow> lift = {{{0, 0, 0, 0.3f}, {0, 6}, 8, -6, false},
                                   {{0, 0, 0, 0.45f}, {0, 1}, 1.5f, 0, false}};
    return div()
        .size_full()
        .bg(rgb(0xF0F0F0))
        .child(div()
                   .absolute()
                   .left(px(offset))
                   .top(px(offset))
                   .w(px(240))
                   .h(px(kRow * kRows + 24))
                   .rounded(12)
                   .bg(rgb(0x202020))
                   .overflow_hidden()
                   .shadow(std::move(lift))
                   .child(div().p(px(12)).child(grid->element()))
                   .child(div()
                              .absolute()
                              .inset_0()
                              .rounded(12)
                              .border(1)
                              .border_color(rgba(0xFFFFFF40))
                              .shadow({{{1, 1, 1, 0.2f}, {0, 1}, 0, 0, true}})));
  }
};

// Pixels of the kept painting (frame by frame, from damage only) that
// differ at all from one painting of the whole window.
long differing_pixels(testing::TestWindow& w) {
  const double near = w.kept_painting_mismatch();  // draws what is pending
  (void)near;
  QImage kept = w.window().impl().test_backing.convertToFormat(QImage::Format_ARGB32);
  QImage whole = w.window().impl().render_image().convertToFormat(QImage::Format_ARGB32);
  if (kept.size() != whole.size()) return -1;
  long bad = 0;
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width(); ++x)
      if (kept.pixel(x, y) != whole.pixel(x, y)) ++bad;
  return bad;
}

// A row repainted inside a card paints the card's fill there and nothing of
// its corners, hairline or shadows: the pixels are exactly those of the
// whole card painted at once, on whole and half pixels, at both scales, for
// rows in the middle and next to the card's top and bottom edges.
TEST(Damage, ARowRepaintedInsideACardLeavesTheCardsPixelsAsAWholePainting) {
  for (const float scale : {1.0f, 2.0f})
    for (const float offset : {10.0f, 10.5f}) {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", offset " << offset);
      testing::TestApp t;
      auto grid = std::make_shared<Grid>();
      auto card = t->new_entity<Card>([&](Context<Card>&) { return Card{grid, offset}; });
      auto w = t.open({300, 200}, card);
      w.set_scale(scale);
      w.window().refresh();
      ASSERT_EQ(differing_pixels(w), 0);
      for (int row : {5, 0, kRows - 1}) {
        grid->colors[std::size_t(row)] ^= 0x00FF00;
        grid->dirty = {row};
        ++grid->version;
        card.update([](Card&, Context<Card>& cx) { cx.notify(); });
        const auto damage = w.last_damage();
        ASSERT_EQ(damage.size(), 1u) << row;
        EXPECT_LE(damage[0].height, kRow + 1) << row;  // a band, whole pixels
        EXPECT_EQ(differing_pixels(w), 0) << row;
      }
    }
}

// A pane area measured by a canvas that only reads its box (it has no
// paint callback), laid over the grid, as split layouts measure theirs.
struct MeasuredArea {
  std::shared_ptr<Grid> grid;
  Bounds measured;
  Element render(Window&, Context<MeasuredArea>&) {
    return div()
        .size_full()
        .relative()
        .child(grid->element())
        .child(div().absolute().inset_0().child(
            canvas([this](Bounds b, Window&) { measured = b; }, nullptr).size_full()));
  }
};

TEST(Damage, ACanvasThatOnlyMeasuresItsBoxDamagesNothing) {
  testing::TestApp t;
  auto grid = std::make_shared<Grid>();
  auto area = t->new_entity<MeasuredArea>([&](Context<MeasuredArea>&) {
    return MeasuredArea{grid, {}};
  });
  auto w = t.open({300, 200}, area);
  EXPECT_EQ(area.read().measured, (Bounds{0, 0, 300, 200}));
  Bounds gb = w.get("grid").bounds;

  grid->colors[3] = 0xFF0000;
  grid->dirty = {3};
  ++grid->version;
  area.update([](MeasuredArea&, Context<MeasuredArea>& cx) { cx.notify(); });
  EXPECT_EQ(w.last_damage(), (std::vector<Bounds>{{gb.x, gb.y + 3 * kRow, gb.width, kRow}}));
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);

  // Nothing changed: nothing is repainted, though the probe is a new element.
  area.update([](MeasuredArea&, Context<MeasuredArea>& cx) { cx.notify(); });
  EXPECT_TRUE(w.last_damage().empty());
}

struct Field {
  FocusHandle focus;
  std::string name;
  bool read_focus = false;
  int renders = 0;
  Element render(Window& w, Context<Field>&) {
    ++renders;
    std::string label = name;
    if (read_focus) label += focus.is_focused(w) ? " *" : "";
    return div()
        .id(ElementId(name))
        .h(px(20))
        .bg(rgb(0xFFFFFF))
        .track_focus(focus)
        .tab_stop()
        .focus_visible([](Style& s) { s.background = rgb(0xDBEAFE); })
        .focus_within_style([](Style& s) { s.border_color = rgb(0x2563EB); })
        .border(1)
        .border_color(rgb(0xE5E7EB))
        .child(text(label));
  }
};

struct Form {
  std::vector<Entity<Field>> fields;
  Element render(Window&, Context<Form>&) {
    auto col = div().size_full().flex_col();
    for (auto& f : fields) col = std::move(col).child(cached_view(f));
    return col;
  }
};

TEST(Damage, FocusMovesWithoutRenderingCachedViewsThatDoNotReadIt) {
  testing::TestApp t;
  std::vector<Entity<Field>> fields;
  for (int i = 0; i < 4; ++i)
    fields.push_back(t->new_entity<Field>([&](Context<Field>& cx) {
      return Field{cx.app().focus_handle(), "f" + std::to_string(i), i == 3, 0};
    }));
  auto form = t->new_entity<Form>([&](Context<Form>&) { return Form{fields}; });
  auto w = t.open({200, 200}, form);
  for (auto& f : fields) EXPECT_EQ(f.read().renders, 1);

  w.press("tab");
  EXPECT_EQ(w.get("f0").background, rgb(0xDBEAFE));  // the style shows the focus
  w.press("tab");
  EXPECT_EQ(w.get("f0").background, rgb(0xFFFFFF));
  EXPECT_EQ(w.get("f1").background, rgb(0xDBEAFE));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fields[std::size_t(i)].read().renders, 1) << i;
  // Focus by mouse: no focus-visible style, the focus-within style shows.
  w.click("f2");
  EXPECT_EQ(w.get("f2").background, rgb(0xFFFFFF));
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  EXPECT_EQ(fields[2].read().renders, 1);
  // The view that reads the focus renders again when it changes.
  int reader = fields[3].read().renders;
  w.press("tab");
  EXPECT_GT(fields[3].read().renders, reader);
  EXPECT_EQ(w.get("f3").text, "f3 *");
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
}

// A popover over the window (an empty layer that takes presses, a panel
// with a shadow) opening, changing and closing repaints only around the
// panel, and the kept painting stays what a whole painting shows.
TEST(Damage, APopoverOpeningOrClosingRepaintsOnlyAroundIt) {
  testing::TestApp t;
  int shown = 0;  // 0 none, 1 one row, 2 two rows
  auto w = t.open({400, 300}, [&](Window&) {
    auto root =
        div()
            .size_full()
            .relative()
            .bg(rgb(0x202020))
            .child(
                div().id("body").m(px(20)).h(px(100)).bg(rgb(0x406080)).child(text("下面的内容")));
    if (shown == 0) return std::move(root).child(div().hidden());
    auto panel = div()
                     .id("panel")
                     .flex_col()
                     .w(px(120))
                     .bg(rgb(0xFFFFFF))
                     .shadow(shadow_popover())
                     .anchored({200, 150}, Anchor::TopLeft)
                     .child(div().h(px(28)).child(text("一")));
    if (shown == 2) panel = std::move(panel).child(div().h(px(28)).child(text("二")));
    return std::move(root).child(
        div().id("layer").absolute().inset_0().occlude().child(std::move(panel)));
  });
  const Bounds whole{0, 0, 400, 300};
  const auto around_panel = [&] {
    const Bounds p = w.get("panel").bounds;
    return Bounds{p.x - 32, p.y - 32, p.width + 64, p.height + 64}.intersect(whole);
  };
  const auto within = [](Bounds inner, Bounds outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
  };
  for (int step : {1, 2, 0}) {
    const bool was_shown = shown != 0;
    const Bounds before = was_shown ? around_panel() : Bounds{};
    shown = step;
    w.window().refresh();
    t.run_until_idle();
    const Bounds allowed =
        step ? (was_shown ? around_panel().unite(before) : around_panel()) : before;
    const auto damage = w.last_damage();
    ASSERT_FALSE(damage.empty()) << step;
    for (const Bounds& d : damage) {
      EXPECT_NE(d, whole) << step;
      EXPECT_TRUE(within(d, allowed)) << step;
    }
    EXPECT_LT(w.kept_painting_mismatch(), 1e-4) << step;
  }
}

// A popover opening while a thin strip beside it changes (a list's
// scrollbar hiding under the popover's layer) repaints the two apart: their
// bounding box, most of it unchanged, is not painted; where their boxes
// meet, the painting is still what a whole painting shows.
TEST(Damage, AThinStripBesideAPopoverStaysItsOwnBox) {
  testing::TestApp t;
  bool open = false;
  auto w = t.open({400, 600}, [&](Window&) {
    auto root =
        div()
            .size_full()
            .relative()
            .bg(rgb(0x202020))
            .child(div().id("strip").absolute().left(px(180)).top(px(10)).w(px(10)).h(px(580)).bg(
                rgb(open ? 0x202020 : 0x808080)));
    if (!open) return std::move(root).child(div().hidden());
    return std::move(root).child(div().id("layer").absolute().inset_0().occlude().child(
        div()
            .id("panel")
            .w(px(120))
            .h(px(100))
            .bg(rgb(0xFFFFFF))
            .shadow(shadow_popover())
            .anchored({150, 40}, Anchor::TopLeft)
            .child(text("一"))));
  });
  open = true;
  w.window().refresh();
  t.run_until_idle();
  const auto damage = w.last_damage();
  ASSERT_EQ(damage.size(), 2u);
  const auto area = [](Bounds b) { return b.width * b.height; };
  EXPECT_LT(area(damage[0]) + area(damage[1]), 0.5f * area(damage[0].unite(damage[1])));
  const Bounds strip = w.get("strip").bounds;
  EXPECT_TRUE(damage[0].intersects(strip) || damage[1].intersects(strip));
  EXPECT_EQ(differing_pixels(w), 0);
}

}  // namespace
}  // namespace tarv::ui

namespace tarv::ui {
namespace {

// A keyed canvas whose paint reaches past its box (as a careless paint
// might), beside a hover-styled button that lies where the spill would be.
struct Spill {
  int paints = 0;
  Element render(Window&, Context<Spill>&) {
    auto paint = [this](Bounds b, PaintContext& cx, Window&) {
      ++paints;
      cx.quad(Bounds{b.x - 20, b.y - 20, b.width + 40, b.height + 40}, rgb(0xFF0000));
      cx.quad(b, rgb(0x204060));
    };
    return div()
        .size_full()
        .flex_col()
        .p(px(30))
        .gap(px(8))
        .child(canvas(
                   std::uint64_t(1), [](Bounds, Window&) {}, paint)
                   .id("spill")
                   .w(px(120))
                   .h(px(60)))
        .child(div()
                   .id("button")
                   .w(px(80))
                   .h(px(24))
                   .bg(rgb(0xEEEEEE))
                   .hover([](Style& s) { s.background = rgb(0x2563EB); })
                   .child(text("ok")));
  }
};

// A keyed canvas shows its picture, clipped to its box: the window paints
// it only where a box of damage meets that box, and a repaint beside it
// shows what a whole painting shows.
TEST(Damage, AKeyedCanvasShowsItsBoxAloneAndARepaintBesideItLeavesItAlone) {
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(::testing::Message() << "scale " << scale);
    testing::TestApp t;
    auto spill = t->new_entity<Spill>([](Context<Spill>&) { return Spill{}; });
    auto w = t.open({300, 200}, spill);
    w.set_scale(scale);
    w.window().refresh();
    ASSERT_EQ(differing_pixels(w), 0);
    const int before = spill.read().paints;
    ASSERT_GE(before, 1);
    w.hover("button");
    ASSERT_TRUE(w.get("button").hovered);
    EXPECT_EQ(spill.read().paints, before);
    EXPECT_EQ(differing_pixels(w), 0);
    // Nothing of the spill shows between the canvas and the button.
    const QImage shown = w.window().impl().render_image().convertToFormat(QImage::Format_ARGB32);
    const Bounds c = w.get("spill").bounds;
    const auto at = [&](float x, float y) {
      return QColor(shown.pixel(int(x * scale), int(y * scale)));
    };
    EXPECT_NE(at(c.x + c.width / 2, c.bottom() + 3), QColor(0xFF, 0, 0));
    EXPECT_NE(at(c.x - 3, c.y + c.height / 2), QColor(0xFF, 0, 0));
    EXPECT_EQ(at(c.x + c.width / 2, c.y + c.height / 2), QColor(0x20, 0x40, 0x60));
  }
}

}  // namespace
}  // namespace tarv::ui
