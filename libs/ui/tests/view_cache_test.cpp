// Cached views: a view renders again only after it notifies; otherwise its
// elements, layout and text are placed again as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/uniform_list.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

// Checks which views render again after a change, and that views kept from an earlier frame still
// show, move, scroll and take input correctly. Small entities count their own render calls; tests
// place them with cached_view, cached_part or inline view, change their state, and compare
// counters, text, bounds or pixels. A change reaches the screen through a notification followed by
// a new frame, so a frame has to be drawn before a counter is read. Counters add up over a whole
// test, so an expected count includes earlier clicks and changes.
struct Panel {
  std::string name;
  int renders = 0;
  int clicks = 0;
  float height = 20;
  Element render(Window&, Context<Panel>& cx) {
    ++renders;
    // The click handler lives in elements that are kept between frames. A weak handle there stops
    // the panel from holding itself alive through its own elements.
    auto self = cx.weak_entity();
    return div()
        .id(ElementId(name))
        .flex_col()
        .child(div()
                   .id(ElementId(name + "-button"))
                   .h(px(height))
                   .cursor_pointer()
                   .on_click([self](const ClickEvent&, Window&) {
                     self.update([](Panel& p, Context<Panel>& c) {
                       ++p.clicks;
                       // Without this the count would go up while the kept elements went on
                       // showing the old text.
                       c.notify();
                     });
                   })
                   .child(text(name + " " + std::to_string(clicks))));
  }
};

struct Board {
  std::vector<Entity<Panel>> panels;
  float top = 0;  // room above the panels
  int renders = 0;
  // The handles name the same panels the test holds, so a test can read a counter or notify a
  // panel without going through the board.
  explicit Board(std::vector<Entity<Panel>> p) : panels(std::move(p)) {}
  Element render(Window&, Context<Board>&) {
    ++renders;
    auto col = div().id("board").size_full().flex_col().child(div().id("spacer").h(px(top)));
    // child() is called on the moved column and its result assigned back, so panels are stacked in
    // vector order below the spacer.
    for (auto& p : panels) col = std::move(col).child(cached_view(p));
    return col;
  }
};

Entity<Panel> panel(testing::TestApp& t, std::string name) {
  // The callback captures name by reference and moves from it, so it has to run just once and
  // before this function returns.
  return t->new_entity<Panel>([&](Context<Panel>&) {
    Panel p;
    p.name = std::move(name);
    return p;
  });
}

// Applies f and notifies within one update. An empty f still notifies, which makes the panel
// render again with its state unchanged; some tests use that to raise the render count by one.
template <class F>
void change(const Entity<Panel>& p, F f) {
  p.update([&](Panel& v, Context<Panel>& cx) {
    f(v);
    cx.notify();
  });
}

TEST(CachedViews, OnlyTheNotifiedViewRendersAgain) {
  testing::TestApp t;
  auto a = panel(t, "a"), b = panel(t, "b");
  auto board = t->new_entity<Board>([&](Context<Board>&) { return Board({a, b}); });
  auto w = t.open({200, 200}, board);
  EXPECT_EQ(w.get("a").text, "a 0");
  EXPECT_EQ(a.read().renders, 1);
  EXPECT_EQ(b.read().renders, 1);

  // The click notifies panel a alone, so a goes from one render to two while b stays at its first.
  w.click("a-button");
  EXPECT_EQ(w.get("a").text, "a 1");
  EXPECT_EQ(a.read().renders, 2);
  EXPECT_EQ(b.read().renders, 1);

  // A hover or an unrelated redraw renders no cached view.
  w.hover("b-button");
  // Draws whatever the hover asked for before the counter is read; otherwise a wrong render could
  // still be pending and go unseen.
  w.window().draw_if_needed();
  EXPECT_EQ(b.read().renders, 1);
  // The kept elements still take clicks.
  w.click("b-button");
  EXPECT_EQ(w.get("b").text, "b 1");
  EXPECT_EQ(b.read().renders, 2);
  EXPECT_EQ(a.read().renders, 2);
}

TEST(CachedViews, KeptLayoutFollowsTheViewToItsNewPlace) {
  testing::TestApp t;
  auto a = panel(t, "a"), b = panel(t, "b");
  auto board = t->new_entity<Board>([&](Context<Board>&) { return Board({a, b}); });
  auto w = t.open({200, 200}, board);
  // The spacer is 0 high at first, so a covers 0 to 20 and b starts at 20, both as wide as the
  // window.
  EXPECT_EQ(w.get("b-button").bounds, (Bounds{0, 20, 200, 20}));

  // The board renders again and moves both panels down; they stay cached.
  board.update([](Board& v, Context<Board>& cx) {
    v.top = 30;
    cx.notify();
  });
  EXPECT_EQ(w.get("a-button").bounds, (Bounds{0, 30, 200, 20}));
  // 30 for the spacer plus 20 for panel a. The click below has to hit b here, at its new place,
  // though b did not render again.
  EXPECT_EQ(w.get("b-button").bounds, (Bounds{0, 50, 200, 20}));
  EXPECT_EQ(a.read().renders, 1);
  EXPECT_EQ(b.read().renders, 1);
  w.click("b-button");
  EXPECT_EQ(b.read().clicks, 1);

  // A panel that grows moves the one after it.
  change(a, [](Panel& p) { p.height = 45; });
  // Only a's height changed, from 20 to 45, so b moves to 30 + 45 = 75 on its kept elements.
  EXPECT_EQ(w.get("a-button").bounds, (Bounds{0, 30, 200, 45}));
  EXPECT_EQ(w.get("b-button").bounds, (Bounds{0, 75, 200, 20}));
  EXPECT_EQ(b.read().renders, 2);  // clicked once
}

TEST(CachedViews, WholeWindowChangesRenderEveryView) {
  testing::TestApp t;
  auto a = panel(t, "a");
  auto board = t->new_entity<Board>([&](Context<Board>&) { return Board({a}); });
  auto w = t.open({200, 200}, board);
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  // The cases run in order on one window, and each has to cause a change of its own. Their effects
  // stay in force for the cases after them.
  std::vector<Case> cases = {
      {"resize",
       [&] {
         w.resize({300, 200});
       }},
      {"root text size", [&] { w.window().set_rem_size(18); }},
      {"appearance", [&] { t->set_appearance(Appearance::Dark); }},
      {"refresh all windows", [&] { t->refresh_all_windows(); }},
      {"window refresh", [&] { w.window().refresh(); }},
  };
  // Counts the first render. It is raised before each comparison, so the five cases expect 2 to 6,
  // and a case that rendered the view twice would fail as surely as one that did not render it.
  int expected = 1;
  for (auto& c : cases) {
    c.act();
    w.window().draw_if_needed();
    EXPECT_EQ(a.read().renders, ++expected) << c.what;
  }
  // The width set by the first case is still in force after the other four.
  EXPECT_EQ(w.get("a-button").bounds.width, 300);
}

struct Outer {
  Entity<Panel> inner;
  int renders = 0;
  explicit Outer(Entity<Panel> i) : inner(std::move(i)) {}
  // The inner panel is placed as a cached view of its own, so this method need not run again when
  // only the panel notifies.
  Element render(Window&, Context<Outer>&) {
    ++renders;
    return div().id("outer").flex_col().child(text("outer")).child(cached_view(inner));
  }
};

TEST(CachedViews, ANestedViewRendersAloneInsideItsCachedParents) {
  testing::TestApp t;
  auto inner = panel(t, "inner"), other = panel(t, "other");
  auto outer = t->new_entity<Outer>([&](Context<Outer>&) { return Outer(inner); });
  auto w = t.open({200, 200}, [&](Window&) {
    return div().size_full().flex_col().child(cached_view(outer)).child(cached_view(other));
  });
  // The text of an element joins the texts below it without a separator: "outer" and "inner 0"
  // give "outerinner 0".
  EXPECT_EQ(w.get("outer").text, "outerinner 0");
  // Notifies with nothing changed. This is the second of the three inner renders counted below;
  // the first frame is the first and the click the third.
  change(inner, [](Panel&) {});
  float inner_y = w.get("inner-button").bounds.y;
  w.click("inner-button");
  EXPECT_EQ(w.get("outer").text, "outerinner 1");
  EXPECT_EQ(outer.read().renders, 1);
  EXPECT_EQ(inner.read().renders, 3);
  EXPECT_EQ(other.read().renders, 1);
  // The outer view renders alone: the inner one is placed from its cache.
  outer.update([](Outer&, Context<Outer>& cx) { cx.notify(); });
  // Draws the frame in which outer alone was notified, so its counter moves to 2 and the inner one
  // stays at 3.
  w.window().draw_if_needed();
  EXPECT_EQ(outer.read().renders, 2);
  EXPECT_EQ(inner.read().renders, 3);
  EXPECT_EQ(w.get("inner-button").bounds.y, inner_y);
  // The handler has to work in elements that were placed from the cache into a freshly rendered
  // parent.
  w.click("inner-button");
  EXPECT_EQ(inner.read().clicks, 2);
  EXPECT_EQ(w.get("outer").text, "outerinner 2");
  // An inner view that grows moves what follows its parent.
  const float other_y = w.get("other-button").bounds.y;
  change(inner, [](Panel& p) { p.height = 45; });
  EXPECT_EQ(w.get("inner-button").bounds.height, 45);
  // The inner panel grew from 20 to 45, so its parent is 25 taller and the sibling moves by as
  // much, though neither of them renders.
  EXPECT_EQ(w.get("other-button").bounds.y, other_y + 25);
  EXPECT_EQ(outer.read().renders, 2);
  EXPECT_EQ(other.read().renders, 1);
  // Frames after that place the parent with the inner view's new elements.
  other.update([](Panel&, Context<Panel>& cx) { cx.notify(); });
  // Notifying the sibling forces a frame in which neither outer nor inner has changed. Had outer
  // kept the inner view's old elements, the height would fall back to 20 here.
  w.window().draw_if_needed();
  EXPECT_EQ(w.get("inner-button").bounds.height, 45);
  EXPECT_EQ(w.get("outer").text, "outerinner 2");
  w.click("inner-button");
  EXPECT_EQ(inner.read().clicks, 3);
  EXPECT_EQ(outer.read().renders, 2);
}

struct Around {
  Entity<Outer> outer;
  int renders = 0;
  explicit Around(Entity<Outer> o) : outer(std::move(o)) {}
  // Adds a second cached level with text after it, so the joined text also shows that the inner
  // view's new elements land in the right order.
  Element render(Window&, Context<Around>&) {
    ++renders;
    return div().id("around").flex_col().child(cached_view(outer)).child(text("after"));
  }
};

// Two cached views deep: only the notified one renders, the ones around it
// keep their elements, frame after frame.
TEST(CachedViews, AViewTwoLevelsDownRendersAlone) {
  testing::TestApp t;
  auto inner = panel(t, "inner");
  auto outer = t->new_entity<Outer>([&](Context<Outer>&) { return Outer(inner); });
  auto around = t->new_entity<Around>([&](Context<Around>&) { return Around(outer); });
  auto w =
      t.open({200, 200}, [&](Window&) { return div().size_full().child(cached_view(around)); });
  // Repeated because a parent's kept elements must be brought up to date each time: a fault may
  // show only in the second or third frame after the parent last rendered.
  for (int i = 1; i <= 3; ++i) {
    w.click("inner-button");
    EXPECT_EQ(w.get("around").text, "outerinner " + std::to_string(i) + "after");
  }
  // One first render and three clicks. The two views around it still stand at their first render.
  EXPECT_EQ(inner.read().renders, 4);
  EXPECT_EQ(outer.read().renders, 1);
  EXPECT_EQ(around.read().renders, 1);
  // The middle one renders again and still holds the inner one's last elements.
  outer.update([](Outer&, Context<Outer>& cx) { cx.notify(); });
  w.window().draw_if_needed();
  EXPECT_EQ(w.get("around").text, "outerinner 3after");
  EXPECT_EQ(outer.read().renders, 2);
  EXPECT_EQ(inner.read().renders, 4);
  EXPECT_EQ(around.read().renders, 1);
  change(inner, [](Panel& p) { p.height = 30; });
  EXPECT_EQ(w.get("inner-button").bounds.height, 30);
  // Clicks the grown panel while its outermost parent is still kept from the first frame; this is
  // the fourth click in all.
  w.click("inner-button");
  EXPECT_EQ(inner.read().clicks, 4);
  EXPECT_EQ(around.read().renders, 1);
}

TEST(CachedViews, OneViewPlacedTwiceShowsTwice) {
  testing::TestApp t;
  auto a = panel(t, "a");
  auto w = t.open({200, 200}, [&](Window&) {
    return div().size_full().flex_col().child(cached_view(a)).child(cached_view(a));
  });
  // One entity gives two sets of elements with the same ids, so find_all is needed to see both.
  // The second stands below the first, at 20.
  auto both = w.window().find_all("a-button");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].bounds.y, 20);
  // Makes the view render again, to check that both places are filled after a new render as well
  // as after the first.
  w.window().refresh();
  w.window().draw_if_needed();
  EXPECT_EQ(w.window().find_all("a-button").size(), 2u);
}

struct CachedFeed {
  int renders = 0;
  Element render(Window&, Context<CachedFeed>&) {
    ++renders;
    // 20 items of 20 make 400 of content in a box 100 high, which leaves 300 to scroll.
    auto list = div().id("feed").h(px(100)).flex_col().overflow_y_scroll();
    for (int i = 0; i < 20; ++i)
      list = std::move(list).child(
          div().id(ElementId("item", i)).h(px(20)).flex_shrink_0().child(text(std::to_string(i))));
    return list;
  }
};

TEST(CachedViews, ScrollingInsideACachedViewMovesItsContent) {
  testing::TestApp t;
  auto feed = t->new_entity<CachedFeed>([](Context<CachedFeed>&) { return CachedFeed{}; });
  auto w = t.open({200, 200},
                  [&](Window&) { return div().size_full().flex_col().child(cached_view(feed)); });
  // Item 3 starts at 3 * 20 = 60; scrolling by 30 brings it to 30. The test itself sends no
  // notification, so the scroll alone has to move the content.
  EXPECT_EQ(w.get(ElementId("item", 3)).bounds.y, 60);
  w.scroll({50, 50}, {0, -30});
  EXPECT_EQ(w.get(ElementId("item", 3)).bounds.y, 30);
  // 30 + 1000 would go past the 300 available. The offset stops there, which puts the last item's
  // bottom at 400 - 300 = 100.
  w.scroll({50, 50}, {0, -1000});
  EXPECT_EQ(w.get(ElementId("item", 19)).bounds.bottom(), 100);
}

struct LongList {
  // Kept in the entity and not made in render, so the scroll position outlives each set of
  // elements.
  ScrollHandle scroll;
  Element render(Window&, Context<LongList>&) {
    return uniform_list(
               "list", 1000, 20, scroll,
               [](std::size_t a, std::size_t b) {
                 std::vector<Element> rows;
                 // Builds just the rows asked for, from a up to but not including b, out of the
                 // 1000 the list declares.
                 for (auto i = a; i < b; ++i)
                   rows.push_back(div().id(ElementId("row", std::int64_t(i))).child(text("行")));
                 return rows;
               })
        .h(px(100));
  }
};

TEST(CachedViews, AUniformListInACachedViewRendersTheRowsScrolledTo) {
  testing::TestApp t;
  auto list = t->new_entity<LongList>([](Context<LongList>&) { return LongList{}; });
  auto w = t.open({200, 200},
                  [&](Window&) { return div().size_full().flex_col().child(cached_view(list)); });
  // The box is 100 high and rows are 20, so row 500 is far outside the rows first built.
  EXPECT_FALSE(w.find(ElementId("row", 500)));
  // 500 rows of 20 are exactly 10000, so row 500 lands at the top. A kept view that reused its
  // first rows would not have it at all.
  w.scroll({50, 50}, {0, -10000});
  auto row = w.find(ElementId("row", 500));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->bounds.y, 0);
}

struct Tiles {
  bool hover = false;
  Element render(Window&, Context<Tiles>&) {
    // The fractional padding puts tiles between whole pixels. Together with half-transparent
    // fills, borders, rounded corners and shadows, this makes differences in blending or rounding
    // visible.
    auto grid = div().id("tiles").flex_row().flex_wrap().gap(px(3)).p(px(4.5f));
    for (int i = 0; i < 12; ++i)
      grid = std::move(grid).child(div()
                                       .id(ElementId("tile", i))
                                       .w(px(60))
                                       .h(px(24))
                                       .rounded(5)
                                       .bg(i % 2 ? rgb(0xDBEAFE) : rgba(0x10B98180))
                                       .border(1)
                                       .border_color(rgb(0x2563EB))
                                       .shadow(shadow_small())
                                       .when(hover && i == 0,
                                             [](Element e) {
                                               // Only the first tile gets a hover style, and only
                                               // with the flag set, so the same view serves the
                                               // test with a kept picture and the one without.
                                               return std::move(e).hover(
                                                   [](Style& s) { s.background = rgb(0xFF0000); });
                                             })
                                       .child(text(i % 3 ? "标签" : "tag")));
    return grid;
  }
};

// Returns the largest difference in red, green or blue over all pixels, leaving alpha out. Colours
// (10, 20, 30) and (12, 20, 25) give 5. The size comes from a, so b must be at least as large.
int max_channel_difference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(CachedViews, AKeptPicturePaintsAsTheElementsDo) {
  testing::TestApp t;
  auto tiles = t->new_entity<Tiles>([](Context<Tiles>&) { return Tiles{}; });
  // The root callback captures this by reference and reads it for each frame, so setting it later
  // moves the tiles without notifying their view.
  float top = 0;
  auto w = t.open({260, 140}, [&](Window&) {
    return div()
        .size_full()
        .flex_col()
        .bg(white())
        .child(div().h(px(top)))
        .child(cached_view(tiles));
  });
  auto& im = w.window().impl();
  // Frames are built directly, so a new one is made even when nothing asked for a redraw. The
  // order matters: first rendered, then placed again, then shown from the picture.
  im.build_frame();
  QImage direct = im.render_image();  // rendered this frame: painted element by element
  im.build_frame();
  QImage first = im.render_image();  // placed again: its picture is painted, then shown
  // Proves a picture exists at this point; otherwise the comparisons below could pass with the
  // tiles painted as elements in all three images.
  ASSERT_FALSE(im.views.at(tiles.id())->layer.isNull());
  im.build_frame();
  QImage kept = im.render_image();
  // Up to 2 steps per channel are allowed, since painting through a picture may round blended
  // colours differently.
  EXPECT_LE(max_channel_difference(direct, first), 2);
  EXPECT_LE(max_channel_difference(direct, kept), 2);

  // Moved by a fraction of a pixel, the picture is painted again.
  top = 10.5f;
  im.build_frame();
  QImage moved_direct = im.render_image();
  im.build_frame();
  QImage moved_kept = im.render_image();
  EXPECT_LE(max_channel_difference(moved_direct, moved_kept), 2);
  // Guards the check before it: the tiles must really have moved, or two unmoved images would
  // agree just as well.
  EXPECT_GT(max_channel_difference(direct, moved_kept), 2);
}

TEST(CachedViews, AViewWithStateStylesIsPaintedAsElements) {
  testing::TestApp t;
  auto tiles = t->new_entity<Tiles>([](Context<Tiles>&) {
    Tiles v;
    v.hover = true;
    return v;
  });
  auto w = t.open({260, 140}, [&](Window&) { return div().size_full().child(cached_view(tiles)); });
  auto at = w.get(ElementId("tile", 0)).bounds.center();
  auto& im = w.window().impl();
  // Two frames, as in the test above, give the view the same chance to be kept as a picture.
  im.build_frame();
  im.build_frame();
  // Shows the pixel is not red beforehand, so the red found after the hover comes from the hover
  // style.
  EXPECT_NE(im.render_image().pixel(int(at.x), int(at.y)), qRgb(255, 0, 0));
  w.hover(ElementId("tile", 0));
  EXPECT_EQ(im.render_image().pixel(int(at.x), int(at.y)), qRgb(255, 0, 0));
  // A kept picture would freeze the look of tile 0, so a view with such a style must hold none,
  // even after several frames.
  EXPECT_TRUE(im.views.at(tiles.id())->layer.isNull());
}

// A cached view drawing another entity's view inline (view(), as a page
// draws its settings or its side panel) shows that entity's changes: the
// entity's notification renders the cached view again, however deep the
// inline views go, while its siblings stay as they were.
struct Page {
  Entity<Panel> inside;
  Element render(Window& w, Context<Page>&) {
    // view() puts the panel's elements among the page's own, with no cached view between them, so
    // the page has to render for the panel's new text to show.
    return div().id("page").flex_col().child(div().child(view(inside, w)));
  }
};
struct Shell {
  Entity<Page> page;
  Entity<Panel> beside;
  Element render(Window&, Context<Shell>&) {
    // The second panel is the control: it sits next to the page and must stay at one render
    // whatever happens inside the page.
    return div().id("shell").flex_col().child(cached_view(page)).child(cached_view(beside));
  }
};

TEST(CachedViews, AViewDrawnInlineInACachedViewRendersItAgainWhenItNotifies) {
  testing::TestApp t;
  auto inside = panel(t, "inside"), beside = panel(t, "beside");
  auto page = t->new_entity<Page>([&](Context<Page>&) { return Page{inside}; });
  auto shell = t->new_entity<Shell>([&](Context<Shell>&) { return Shell{page, beside}; });
  auto w = t.open({200, 200}, [shell](Window&) { return cached_view(shell); });
  EXPECT_EQ(w.get("inside").text, "inside 0");

  w.click("inside-button");
  EXPECT_EQ(w.get("inside").text, "inside 1");
  // Changes the panel from outside, with no click involved, so the notification alone has to reach
  // the page that draws it.
  change(inside, [](Panel& p) { p.clicks = 7; });
  EXPECT_EQ(w.get("inside").text, "inside 7");
  EXPECT_EQ(beside.read().renders, 1);
}

// A view that listens to the whole window while it renders (a drag held),
// with a cached panel inside it.
struct WindowWatcher {
  Entity<Panel> inside;
  int moves = 0, ups = 0, keys = 0, renders = 0;
  Element render(Window& w, Context<WindowWatcher>& cx) {
    ++renders;
    auto self = cx.weak_entity();
    w.on_window_mouse_move([self](const MouseMoveEvent&, Window&) {
      // The handlers count without notifying; a notification would render the watcher again and
      // hide whether its listeners survived being kept.
      self.update([](WindowWatcher& v, Context<WindowWatcher>&) { ++v.moves; });
    });
    w.on_window_mouse_up([self](const MouseUpEvent&, Window&) {
      self.update([](WindowWatcher& v, Context<WindowWatcher>&) { ++v.ups; });
    });
    w.on_window_key_down([self](const KeyDownEvent&, Window&) {
      self.update([](WindowWatcher& v, Context<WindowWatcher>&) { ++v.keys; });
    });
    return div().id("watcher").size_full().child(cached_view(inside));
  }
};

TEST(CachedViews, WindowListenersOfAKeptViewOutliveAFrameBuiltForAViewInsideIt) {
  testing::TestApp t;
  auto inner = panel(t, "inner");
  auto watcher =
      t->new_entity<WindowWatcher>([&](Context<WindowWatcher>&) { return WindowWatcher{inner}; });
  auto w = t.open({200, 200}, [watcher](Window&) { return cached_view(watcher); });
  w.mouse_move({50, 150});
  // Taken as a baseline, because the test relies only on the number growing, not on how many move
  // events one call sends.
  const int moves = watcher.read().moves;
  EXPECT_GE(moves, 1);
  // Only the panel renders again; the watcher's elements are placed as
  // they were, and its listeners with them.
  change(inner, [](Panel& p) { p.height = 30; });
  EXPECT_EQ(w.get("inner-button").bounds.height, 30);
  // Still the first render, so the events below can only be heard by listeners registered back
  // then.
  EXPECT_EQ(watcher.read().renders, 1);
  w.mouse_move({60, 150});
  w.mouse_down({60, 150});
  w.mouse_up({60, 150});
  w.press("a");
  EXPECT_GT(watcher.read().moves, moves);
  EXPECT_EQ(watcher.read().ups, 1);
  EXPECT_EQ(watcher.read().keys, 1);
  // Rendered again, it registers them once, not once more per frame kept.
  change(inner, [](Panel& p) { p.height = 40; });
  // Both the panel and the watcher are due now, so the watcher's render registers its listeners
  // anew.
  watcher.update([](WindowWatcher&, Context<WindowWatcher>& cx) { cx.notify(); });
  EXPECT_EQ(w.get("inner-button").bounds.height, 40);
  w.press("b");
  // One for "a" and one for "b". Had the old listeners stayed beside the new ones, "b" alone would
  // have counted more than once.
  EXPECT_EQ(watcher.read().keys, 2);
}

// A part of its parent's picture, drawn from the parent's state: it does
// not hear the parent's notifications, only the inputs the parent passes.
struct Part {
  // Points into the parent's state, so the parent must stay alive and at the same address while
  // the part can render. It has to be set before the first render, which dereferences it
  // unchecked.
  const std::string* label = nullptr;  // the parent's
  int renders = 0;
  Element render(Window&, Context<Part>&) {
    ++renders;
    return div().id("part").h(px(30)).bg(rgb(0xDDEEFF)).child(text(*label));
  }
};

struct Whole {
  std::string label = "first";
  std::string status = "idle";
  std::uint64_t label_changes = 0;  // moves with `label`
  std::optional<Entity<Part>> part;
  Element render(Window&, Context<Whole>& cx) {
    // Made on the first render and kept. By then the parent sits in its entity, so &label stays
    // valid; a pointer taken while the parent was still being built and returned by value could
    // dangle.
    if (!part) part = cx.app().new_entity<Part>([&](Context<Part>&) { return Part{&label}; });
    // The part is given label_changes as its input, and status is left out. Code that changes
    // label must raise the counter too, or the part is kept with its old text.
    return div()
        .id("whole")
        .size_full()
        .flex_col()
        .child(cached_view(*part, label_changes))
        .child(div().id("status").h(px(20)).child(text(status)));
  }
};

TEST(CachedViews, APartDrawnFromItsParentRendersAgainOnlyForOtherInputs) {
  testing::TestApp t;
  auto whole = t->new_entity<Whole>([](Context<Whole>&) { return Whole{}; });
  auto w = t.open({200, 100}, [whole](Window&) { return cached_view(whole); });
  ASSERT_EQ(w.get("part").text, "first");
  // Read only after the lookup above, since the part does not exist until the parent has rendered
  // once.
  const auto part_id = whole.read().part->id();
  (void)w.take_rendered_views();

  struct Step {
    const char* name;
    std::function<void(Whole&)> change;
    bool part_renders;
    std::string part_text, status_text;
  } steps[] = {
      {"the parent's other state", [](Whole& v) { v.status = "busy"; }, false, "first", "busy"},
      {"nothing changed", [](Whole&) {}, false, "first", "busy"},
      {"what the part reads, its inputs moved",
       [](Whole& v) {
         v.label = "second";
         ++v.label_changes;
       },
       true, "second", "busy"},
      {"both",
       [](Whole& v) {
         v.label = "third";
         ++v.label_changes;
         v.status = "idle";
       },
       true, "third", "idle"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Notifies in each step, even when nothing changed, so the parent always renders and only the
    // inputs decide about the part.
    whole.update([&](Whole& v, Context<Whole>& cx) {
      step.change(v);
      cx.notify();
    });
    w.window().draw_if_needed();
    const auto rendered = w.take_rendered_views();
    // Compares whether the part is among the views rendered since the last call with what the step
    // expects. This catches a needless render, which the text checks below would miss.
    EXPECT_EQ(std::ranges::find(rendered, part_id) != rendered.end(), step.part_renders);
    EXPECT_EQ(w.get("part").text, step.part_text);
    EXPECT_EQ(w.get("status").text, step.status_text);
    // What the window painted frame by frame is what it shows whole: a
    // part kept from its last render, or drawn again, was painted.
    EXPECT_EQ(w.kept_painting_mismatch(), 0);
  }
  // The first frame and the two steps that raised label_changes.
  EXPECT_EQ(whole.read().part->read().renders, 3);
}

// Rows kept by what they are drawn from: the list around them renders
// again, each row only when its own inputs moved.
struct Rows {
  std::vector<std::string> labels;
  // Shared, because the row callbacks hold their own copy of the pointer and must count into the
  // same vector. It needs an entry for each label before a render, since callbacks index it
  // unchecked.
  std::shared_ptr<std::vector<int>> renders = std::make_shared<std::vector<int>>();
  std::string heading = "rows";
  Element render(Window&, Context<Rows>&) {
    auto col = div().id("rows").size_full().flex_col().child(
        div().id("heading").h(px(20)).child(text(heading)));
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const auto id = "row-" + std::to_string(i);
      // The row's id says which kept part it is, and its label is the input compared. The callback
      // copies the label, so it does not depend on the vector staying unchanged. Heights alternate
      // between 18 and 22, so a row kept at the wrong place or size would show.
      col = std::move(col).child(
          cached_part(id, labels[i], [counts = renders, id, i, label = labels[i]](Window&) {
            ++(*counts)[i];
            return div()
                .id(ElementId(id))
                .h(px(18 + 4 * float(i % 2)))
                .bg(rgb(0xdde6f0))
                .child(text(label));
          }));
    }
    return col;
  }
};

TEST(CachedParts, OnlyARowWhoseInputsMovedRendersAgain) {
  testing::TestApp t;
  auto rows = t->new_entity<Rows>([](Context<Rows>&) {
    Rows r;
    r.labels = {"alpha", "beta", "gamma", "delta"};
    // One counter for each of the four labels, in place before the first frame draws the rows.
    r.renders->assign(4, 0);
    return r;
  });
  auto w = t.open({220, 160}, [rows](Window&) { return cached_view(rows); });
  ASSERT_EQ(w.get("row-1").text, "beta");
  struct Step {
    const char* name;
    std::function<void(Rows&)> change;
    std::vector<int> renders;  // each row's renders so far
    std::vector<std::string> shown;
  } steps[] = {
      {"the list's own state",
       [](Rows& r) { r.heading = "list"; },
       {1, 1, 1, 1},
       {"alpha", "beta", "gamma", "delta"}},
      {"one row's inputs",
       [](Rows& r) { r.labels[2] = "GAMMA"; },
       {1, 1, 2, 1},
       {"alpha", "beta", "GAMMA", "delta"}},
      {"two rows swap labels, each rendered anew",
       [](Rows& r) { std::swap(r.labels[0], r.labels[3]); },
       {2, 1, 2, 2},
       {"delta", "beta", "GAMMA", "alpha"}},
      {"a row dropped, the others kept",
       [](Rows& r) { r.labels.pop_back(); },
       {2, 1, 2, 2},
       {"delta", "beta", "GAMMA"}},
      {"the row back, rendered anew",
       [](Rows& r) { r.labels.push_back("alpha"); },
       {2, 1, 2, 3},
       {"delta", "beta", "GAMMA", "alpha"}},
  };
  // Steps build on one another, and counts run on. In the last step row 3 returns with the label
  // it had before and still goes from 2 to 3: once dropped, it is no longer kept.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    rows.update([&](Rows& r, Context<Rows>& cx) {
      step.change(r);
      // Grows the counters before the frame that may use them and never shrinks them, so a dropped
      // row keeps its count and can be checked when it returns.
      r.renders->resize(std::max(r.renders->size(), r.labels.size()), 0);
      cx.notify();
    });
    w.window().draw_if_needed();
    for (std::size_t i = 0; i < step.shown.size(); ++i)
      EXPECT_EQ(w.get(ElementId("row-" + std::to_string(i))).text, step.shown[i]);
    const auto& counts = *rows.read().renders;
    // Copies as many counters as the step lists, so there must be at least that many; the resize
    // above never drops below the first four.
    std::vector<int> renders(counts.begin(), counts.begin() + std::ptrdiff_t(step.renders.size()));
    EXPECT_EQ(renders, step.renders);
    EXPECT_EQ(w.get("heading").text, rows.read().heading);
    // Kept rows are laid out and painted where a full repaint puts them.
    EXPECT_EQ(w.kept_painting_mismatch(), 0);
  }
}

}  // namespace
}  // namespace tarv::ui
