// Hit testing, hover and group hover, clicks, drags and scrolling through
// injected Qt events on an offscreen window.

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/uniform_list.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

// Opens small offscreen windows, injects pointer, wheel, key and file-drop input, and checks the
// resulting bounds, styles and listener logs. The render lambdas capture test locals by reference,
// so a test can change a value such as an anchor or a flag, refresh, and read the new layout.
// Those locals are declared before the window so that they outlive it. Tests that depend on time
// step the clock by hand instead of waiting.
TEST(Pointer, LaidOutBoundsAndTextAreReadableById) {
  testing::TestApp t;
  auto w = t.open({300, 200}, [](Window&) {
    return div()
        .id("root")
        .size_full()
        .flex_col()
        .p(px(10))
        .gap(px(5))
        .child(div().id("a").h(px(20)).child(text("甲")))
        .child(div().id("b").flex_1().child(text("hello")).child(text(" 世界")));
  });
  // The width is 300 less 10 of padding on both sides.
  EXPECT_EQ(w.get("a").bounds, (Bounds{10, 10, 280, 20}));
  // It starts at 10 + 20 + 5 = 35 and grows to the bottom padding: 200 - 10 - 35 = 155.
  EXPECT_EQ(w.get("b").bounds, (Bounds{10, 35, 280, 155}));
  // The texts of the children are joined as they are; the space comes from the second string.
  EXPECT_EQ(w.get("b").text, "hello 世界");
  EXPECT_FALSE(w.find("missing"));
}

TEST(Pointer, TheTopmostOverlappingElementTakesTheClick) {
  testing::TestApp t;
  std::vector<std::string> clicks;
  auto w = t.open({200, 200}, [&](Window&) {
    return div()
        .size_full()
        .relative()
        .child(div().id("under").absolute().left(px(0)).top(px(0)).size(px(100)).on_click(
            [&](const ClickEvent&, Window&) { clicks.push_back("under"); }))
        .child(div().id("over").absolute().left(px(50)).top(px(50)).size(px(100)).on_click(
            [&](const ClickEvent&, Window&) { clicks.push_back("over"); }))
        // A plain, non-interactive overlay does not block the pointer.
        .child(div().absolute().inset_0().bg(rgba(0x00000010)));
  });
  // One box covers 0 to 100 and the other 50 to 150 on both axes. The second point lies in both
  // and goes to the later sibling; the fourth lies in neither, so four clicks leave three entries.
  w.click({25, 25});
  w.click({75, 75});
  w.click({125, 125});
  w.click({175, 25});
  EXPECT_EQ(clicks, (std::vector<std::string>{"under", "over", "over"}));
}

TEST(Pointer, ClippedChildrenAreNotHitOutsideTheirParent) {
  testing::TestApp t;
  int clicks = 0;
  auto w = t.open({200, 200}, [&](Window&) {
    // The inner box must keep its full 150 px. If it shrank to the 50 px parent, the second click
    // would miss it by layout and say nothing about clipping.
    return div().size_full().child(div().id("clip").w(px(50)).h(px(50)).overflow_hidden().child(
        div().id("wide").w(px(150)).h(px(50)).flex_shrink_0().on_click(
            [&](const ClickEvent&, Window&) { ++clicks; })));
  });
  w.click({25, 25});
  // Inside the 150 px child but past the 50 px parent that clips it.
  w.click({100, 25});
  EXPECT_EQ(clicks, 1);
  // The visible box is the laid-out one cut to the clipping parent.
  EXPECT_EQ(w.get("wide").visible, (Bounds{0, 0, 50, 50}));
}

TEST(Pointer, HoverAndGroupHoverFollowThePointer) {
  testing::TestApp t;
  auto w = t.open({300, 100}, [](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div()
                   .id("row")
                   .group("labeled")
                   .w(px(150))
                   .h_full()
                   .hover([](Style& s) { s.background = rgb(0xEEEEEE); })
                   .child(div()
                              .id("close")
                              .size(px(16))
                              .invisible()
                              .group_hover("labeled",
                                           [](Style& s) { s.visibility = Visibility::Visible; })
                              .on_click([](const ClickEvent&, Window&) {})))
        .child(div().id("other").w(px(150)).h_full().on_click([](const ClickEvent&, Window&) {}));
  });
  EXPECT_FALSE(w.get("close").visible_now);
  // Over the row but away from the 16 px button, so it is the group's hover, not the button's own,
  // that reveals it.
  w.mouse_move({100, 50});
  EXPECT_TRUE(w.get("row").hovered);
  EXPECT_EQ(w.get("row").background, rgb(0xEEEEEE));
  EXPECT_TRUE(w.get("close").visible_now);
  w.mouse_move({200, 50});
  EXPECT_FALSE(w.get("row").hovered);
  EXPECT_TRUE(w.get("other").hovered);
  EXPECT_FALSE(w.get("close").visible_now);
}

TEST(Pointer, ClickCountsGrowWithinTheDoubleClickTime) {
  testing::TestApp t;
  std::vector<int> counts;
  auto w = t.open({100, 100}, [&](Window&) {
    return div().id("target").size_full().on_click(
        [&](const ClickEvent& e, Window&) { counts.push_back(e.click_count()); });
  });
  // Clicks at 0, 200 and 400 ms count 1, 2, 3, and a pixel of drift does not break the run. The
  // 600 ms pause starts again at 1.
  w.click({50, 50});
  t.advance(Millis(200));
  w.click({51, 50});
  t.advance(Millis(200));
  w.click({50, 51});
  t.advance(Millis(600));
  w.click({50, 50});
  t.advance(Millis(100));
  w.click({80, 80});  // too far away: a new first click
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 1}));
}

TEST(Pointer, DragsReachTheElementAcrossTheWindow) {
  testing::TestApp t;
  std::vector<Point> moves;
  float split = 100;
  bool released = false;
  auto w = t.open({400, 200}, [&](Window& win) {
    // Registered on the window during rendering, so the release is heard without belonging to an
    // element.
    win.on_window_mouse_up([&](const MouseUpEvent&, Window&) { released = true; });
    return div()
        .size_full()
        .flex_row()
        .child(div().id("left").w(px(split)).h_full())
        .child(div()
                   .id("handle")
                   .w(px(4))
                   .h_full()
                   .cursor(Cursor::ResizeLeftRight)
                   .on_drag_move([&](const MouseMoveEvent& e, Bounds, Window& w2) {
                     moves.push_back(e.position);
                     // The render lambda reads split for the left pane's width, so the refresh is
                     // what makes the pane and the handle follow the pointer.
                     split = e.position.x;
                     w2.refresh();
                   }))
        .child(div().flex_1());
  });
  // Four steps over 200 px carry the pointer well out of the 4 px handle; the moves still arrive
  // because the pressed element keeps the drag.
  w.drag({102, 100}, {302, 150}, 4);
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves.back(), (Point{302, 150}));
  EXPECT_TRUE(released);
  EXPECT_EQ(w.get("left").bounds.width, 302);
}

// A canvas beneath a text marks a region of it (a link): the pointing hand
// shows there and nowhere else, also above a cursor of the element's own;
// a popover over the region keeps its own cursor.
TEST(Pointer, ACursorRegionOfACanvasShowsOnlyInsideIt) {
  testing::TestApp t;
  bool popover = false;
  auto w = t.open({300, 200}, [&](Window&) {
    auto root = div().size_full().child(
        div()
            .id("text")
            .relative()
            .w(px(200))
            .h(px(40))
            .cursor(Cursor::IBeam)
            .child(canvas(
                       [](Bounds b, Window& win) {
                         // The region is in window coordinates, hence the offset from the canvas
                         // bounds. Here it covers x 50 to 90 and y 0 to 20, the upper half of the
                         // 40 px element.
                         win.set_cursor_in({b.x + 50, b.y, 40, 20}, Cursor::PointingHand);
                       },
                       [](Bounds, PaintContext&, Window&) {})
                       .absolute()
                       .inset_0())
            .child(text("some words")));
    if (popover)
      root = std::move(root).child(
          div().absolute().top(px(0)).left(px(40)).w(px(100)).h(px(100)).cursor(Cursor::Arrow));
    return root;
  });
  w.mouse_move({60, 10});
  EXPECT_EQ(w.window().cursor(), Cursor::PointingHand);
  w.mouse_move({20, 10});
  EXPECT_EQ(w.window().cursor(), Cursor::IBeam);
  // Right column, but below the 20 px high region, so the element's own cursor is back.
  w.mouse_move({60, 30});
  EXPECT_EQ(w.window().cursor(), Cursor::IBeam);
  popover = true;
  w.window().refresh();
  // The popover has to be laid out before the pointer moves, or the move would be tested against
  // the old frame.
  w.window().draw_if_needed();
  // Inside the link region and also under the popover, which spans x 40 to 140.
  w.mouse_move({61, 10});
  EXPECT_EQ(w.window().cursor(), Cursor::Arrow);
}

// A row scrolled into view sideways clears the strip's padding: a fade
// laid over the strip's end covers padding, not the row.
TEST(Pointer, AnItemScrolledIntoViewClearsThePadding) {
  testing::TestApp t;
  ScrollHandle handle;
  auto w = t.open({200, 40}, [&](Window&) {
    std::vector<Element> tabs;
    // The tabs must not shrink: squeezed into the 200 px strip they would leave nothing to scroll.
    for (int i = 0; i < 10; ++i)
      tabs.push_back(div().id(ElementId("tab", i)).w(px(50)).h(px(20)).flex_shrink_0());
    return div().size_full().child(div()
                                       .id("strip")
                                       .size_full()
                                       .flex_row()
                                       .overflow_x_scroll()
                                       .track_scroll(handle)
                                       .pl(px(6))
                                       .pr(px(20))
                                       .children(std::move(tabs)));
  });
  handle.scroll_to_item(5);
  w.window().refresh();
  // The tab comes in from the right and stops at the padding: 200 - 20 = 180.
  EXPECT_EQ(w.get(ElementId("tab", 5)).bounds.right(), 180);
  handle.scroll_to_item(1);
  w.window().refresh();
  // Now the tab is hidden on the left, so its left edge is brought to the 6 px padding instead.
  EXPECT_EQ(w.get(ElementId("tab", 1)).bounds.x, 6);
  handle.scroll_to_item(9);  // the last: as far as the content goes
  w.window().refresh();
  // The content is 6 + 10 * 50 + 20 = 526 px wide, so the offset ends at 326, and the tab's right
  // edge at 506 lands on 180.
  EXPECT_EQ(w.get(ElementId("tab", 9)).bounds.right(), 180);
}

TEST(Pointer, WheelScrollsTheInnermostScrollerAndClamps) {
  testing::TestApp t;
  ScrollHandle handle;
  auto w = t.open({200, 100}, [&](Window&) {
    std::vector<Element> rows;
    for (int i = 0; i < 10; ++i)
      rows.push_back(div().id(ElementId("row", i)).h(px(20)).child(text("行")));
    return div().size_full().child(
        div().id("list").size_full().flex_col().overflow_y_scroll().track_scroll(handle).children(
            std::move(rows)));
  });
  // Ten rows of 20 px make 200, less the 100 px viewport. The maximum is positive, while the
  // offsets below run from 0 down to its negative.
  EXPECT_EQ(handle.max_offset().height, 100);
  w.scroll({50, 50}, {0, -30});
  EXPECT_EQ(handle.offset().y, -30);
  // Row 2 starts at 40 in the content; 40 - 30 = 10.
  EXPECT_EQ(w.get(ElementId("row", 2)).bounds.y, 10);
  // From -30 this would reach -530; it stops at -100.
  w.scroll({50, 50}, {0, -500});
  EXPECT_EQ(handle.offset().y, -100);
  w.scroll({50, 50}, {0, 1000});
  EXPECT_EQ(handle.offset().y, 0);
  handle.scroll_to_item(7);
  w.window().refresh();
  // Row 7 spans 140 to 160, so the list scrolls just far enough, 60 px, to bring its bottom edge
  // to the viewport's.
  EXPECT_EQ(w.get(ElementId("row", 7)).bounds.bottom(), 100);
  handle.scroll_to_bottom();
  w.window().refresh();
  t.run_until_idle();
  EXPECT_EQ(handle.offset().y, -100);
  // A handle's offset set by the view is clamped at the next layout.
  handle.set_offset({0, -4000});
  w.window().refresh();
  // The last row ends at 200; at the clamped offset of -100 that is the bottom of the viewport.
  EXPECT_EQ(w.get(ElementId("row", 9)).bounds.bottom(), 100);
}

// 100 px of a 1,000 px column: the 24 px thumb runs a 72 px track, so one
// pixel of thumb is 12.5 pixels of content. A press beside the thumb jumps
// it there; the rows beneath never hear the presses.
TEST(Pointer, DraggingAnOverlayThumbScrollsItsElement) {
  testing::TestApp t;
  ScrollHandle handle;
  int row_clicks = 0;
  auto w = t.open({200, 100}, [&](Window&) {
    std::vector<Element> rows;
    for (int i = 0; i < 50; ++i)
      rows.push_back(div()
                         .id(ElementId("row", i))
                         .h(px(20))
                         .flex_shrink_0()
                         .on_click([&](const ClickEvent&, Window&) { ++row_clicks; }));
    return div().size_full().child(
        div().id("list").size_full().flex_col().overflow_y_scroll().track_scroll(handle).children(
            std::move(rows)));
  });
  // Fifty rows of 20 px, less the 100 px viewport.
  ASSERT_EQ(handle.max_offset().height, 900);
  w.mouse_move({195, 14});
  w.window().draw_if_needed();
  w.drag({195, 14}, {195, 50}, 3);
  // The thumb moved 36 px, and 36 * 12.5 = 450.
  EXPECT_EQ(handle.offset().y, -450);
  // Moving 50 px up asks for 625 px of content where only 450 are left above.
  w.drag({195, 50}, {195, 0}, 2);  // past the top: clamped
  EXPECT_EQ(handle.offset().y, 0);
  w.click({195, 95});
  // A press this near the end of the strip takes the thumb to its lowest position, which is the
  // full 900 px.
  EXPECT_EQ(handle.offset().y, -900);
  // Two drags and a press on the strip, and none of them counted as a click on a row below it.
  EXPECT_EQ(row_clicks, 0);
  w.click({100, 50});  // away from the strip, a row still hears its click
  EXPECT_EQ(row_clicks, 1);
}

TEST(Pointer, TooltipsShowAfterHalfASecond) {
  testing::TestApp t;
  auto w = t.open({300, 200}, [](Window&) {
    return div().size_full().child(div().id("icon").size(px(20)).tooltip("复制路径"));
  });
  w.mouse_move({10, 10});
  // Stops one millisecond short and then adds it, which pins the delay to exactly 500 ms.
  t.advance(Millis(499));
  EXPECT_FALSE(w.find("tooltip"));
  t.advance(Millis(1));
  auto tip = w.find("tooltip");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "复制路径");
  w.mouse_move({200, 150});
  // Leaving the icon hides the tooltip at once; the clock has not moved.
  EXPECT_FALSE(w.find("tooltip"));
}

TEST(Pointer, ActiveStyleWhilePressed) {
  testing::TestApp t;
  auto w = t.open({100, 100}, [](Window&) {
    return div()
        .id("btn")
        .size_full()
        .active([](Style& s) { s.background = rgb(0x336699); })
        .on_click([](const ClickEvent&, Window&) {});
  });
  w.mouse_move({50, 50});
  // Press and release are sent separately so that the pressed state can be read in between.
  w.mouse_down({50, 50});
  EXPECT_TRUE(w.get("btn").active);
  EXPECT_EQ(w.get("btn").background, rgb(0x336699));
  w.mouse_up({50, 50});
  EXPECT_FALSE(w.get("btn").active);
}

TEST(Pointer, FilesDroppedFromOutsideReachTheElementUnderThePointer) {
  testing::TestApp t;
  std::vector<std::string> dropped;
  auto w = t.open({300, 100}, [&](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div()
                   .id("target")
                   .w(px(150))
                   .h_full()
                   .drag_over([](Style& s) { s.background = rgb(0xDBEAFE); })
                   .on_drop_files(
                       [&](const std::vector<std::string>& paths, Window&) { dropped = paths; }))
        .child(div().id("elsewhere").w(px(150)).h_full());
  });
  // Only carries the files over the target, so the drag-over style can be seen before anything is
  // dropped.
  w.drag_files_over("target", {"/tmp/项目/a.txt"});
  EXPECT_EQ(w.get("target").background, rgb(0xDBEAFE));
  w.drop_files("target", {"/tmp/项目/a.txt", "/tmp/b"});
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/项目/a.txt", "/tmp/b"}));
  // An empty colour means no background: the drag-over style ends with the drop.
  EXPECT_EQ(w.get("target").background, Rgba{});
  // The listener assigns the list, so without clearing it the earlier paths would still be there
  // and the next check would fail.
  dropped.clear();
  w.drop_files("elsewhere", {"/tmp/c"});
  EXPECT_TRUE(dropped.empty());
}

// The payload's C++ type is what matches a drag to its listeners; the name only lets the log show
// which card arrived.
struct DraggedCard {
  std::string name;
};
// A second type with no data, used to show that listeners and queries for another type stay
// silent.
struct OtherPayload {};

TEST(Pointer, InternalDragsCarryTypedPayloadsWithAPreviewToDropTargets) {
  testing::TestApp t;
  std::vector<std::string> log;
  int clicks = 0;
  int previews_made = 0;
  // Builds a drop target. The listeners copy id because they run long after this call has
  // returned; the log is captured by reference.
  auto target = [&](std::string id) {
    return div()
        .id(ElementId(id))
        .w(px(100))
        .h_full()
        .drag_over<DraggedCard>([](Style& s) { s.background = rgb(0xDBEAFE); })
        .on_drag_move<DraggedCard>([&, id](const DragMoveEvent& e, const DraggedCard&, Window&) {
          // The event carries the target's own bounds, so a move is logged only by the target
          // under the pointer.
          if (e.bounds.contains(e.position)) log.push_back("over " + id);
        })
        .on_drop<DraggedCard>(
            [&, id](const DraggedCard& c, Window&) { log.push_back(c.name + " on " + id); });
  };
  // Four columns of 100 px: card from 0, left from 100, right from 200, other from 300.
  auto w = t.open({400, 100}, [&](Window&) {
    return div()
        .size_full()
        .flex_row()
        .child(div()
                   .id("card")
                   .w(px(100))
                   .h_full()
                   .on_click([&](const ClickEvent&, Window&) { ++clicks; })
                   .on_drag<DraggedCard>(DraggedCard{"会话一"},
                                         [&](const DraggedCard& c, Window&) -> DragPreview {
                                           // The outer function runs when a drag starts and is
                                           // counted; the one it returns builds the preview
                                           // element.
                                           ++previews_made;
                                           // The name is copied, so drawing the preview later does
                                           // not depend on the payload reference.
                                           return [name = c.name](Window&) {
                                             return div().id("ghost").p(px(5)).child(text(name));
                                           };
                                         }))
        .child(target("left"))
        .child(target("right"))
        .child(div().id("other").w(px(100)).h_full().on_drop<OtherPayload>(
            [&](const OtherPayload&, Window&) { log.push_back("other"); }));
  });
  // A press that stays put is a click, not a drag.
  w.click("card");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(w.window().is_dragging());

  w.mouse_down({50, 50});
  w.mouse_move({52, 51}, MouseButton::Left);  // under the threshold
  EXPECT_FALSE(w.window().is_dragging());
  // This single move starts the drag and already counts as a move over the left target.
  w.mouse_move({150, 50}, MouseButton::Left);
  ASSERT_TRUE(w.window().is_dragging());
  EXPECT_EQ(w.window().active_drag<DraggedCard>()->name, "会话一");
  // Asking for the drag by another type gives null even while a drag is running.
  EXPECT_EQ(w.window().active_drag<OtherPayload>(), nullptr);
  // The preview follows the pointer where it was grabbed, and is never hit.
  EXPECT_EQ(w.get("ghost").bounds.x, 100);
  EXPECT_EQ(w.get("ghost").text, "会话一");
  EXPECT_EQ(w.get("left").background, rgb(0xDBEAFE));
  w.mouse_move({250, 50}, MouseButton::Left);
  // The press was 50 px into the card, so the ghost keeps that distance: 250 - 50 = 200.
  EXPECT_EQ(w.get("ghost").bounds.x, 200);
  EXPECT_EQ(w.get("left").background, Rgba{});
  EXPECT_EQ(w.get("right").background, rgb(0xDBEAFE));
  w.mouse_up({250, 50});
  EXPECT_FALSE(w.window().is_dragging());
  // Passes when the ghost is gone, and also when it is still listed with empty bounds.
  EXPECT_FALSE(w.find("ghost") && !w.get("ghost").bounds.empty());
  EXPECT_EQ(w.get("right").background, Rgba{});
  // One entry for each move over a target, then the drop; the release adds no further move.
  EXPECT_EQ(log, (std::vector<std::string>{"over left", "over right", "会话一 on right"}));
  // Still the one from the plain click: the release that ends a drag is not a click.
  EXPECT_EQ(clicks, 1);
  // The plain click made no preview, and the whole drag made one, however often the pointer moved.
  EXPECT_EQ(previews_made, 1);

  // Escape ends a drag: the release drops nothing and clicks nothing.
  log.clear();
  w.mouse_down({50, 50});
  w.mouse_move({150, 50}, MouseButton::Left);
  ASSERT_TRUE(w.window().is_dragging());
  w.press("escape");
  EXPECT_FALSE(w.window().is_dragging());
  // Released over the left target, which would have taken the card had the drag still been
  // running.
  w.mouse_up({150, 50});
  // Moves over a target may have been logged, so only entries with " on ", the mark of a drop, are
  // ruled out.
  for (const auto& l : log) EXPECT_EQ(l.find(" on "), std::string::npos) << l;
  EXPECT_EQ(clicks, 1);

  // A drop where no listener takes the type does nothing.
  log.clear();
  // Ends over the column that listens for the other payload type.
  w.drag({50, 50}, {350, 50});
  for (const auto& l : log) EXPECT_EQ(l.find(" on "), std::string::npos) << l;
  EXPECT_EQ(clicks, 1);
}

TEST(Pointer, DraggedPastTheWindowEdgeTheDragBecomesThePlatforms) {
  testing::TestApp t;
  auto w = t.open({200, 100}, [&](Window&) {
    return div().size_full().child(
        div()
            .id("file")
            .size(px(40))
            .on_drag<DraggedCard>(DraggedCard{"a"},
                                  [](const DraggedCard&, Window&) -> DragPreview {
                                    return [](Window&) { return div().id("ghost").size(px(10)); };
                                  })
            .drag_out([] {
              // What the platform's drag is given once the pointer leaves the window: a text and a
              // list of file paths.
              return DragOutData{"说明.md", {"/tmp/项目/说明.md"}};
            }));
  });
  w.mouse_down({20, 20});
  // The drag has to begin inside the window first; the next move, to x = -5, is what crosses the
  // left edge.
  w.mouse_move({60, 20}, MouseButton::Left);
  EXPECT_TRUE(w.window().is_dragging());
  w.mouse_move({-5, 20}, MouseButton::Left);
  // The window's own drag ends at the moment the platform's takes over.
  EXPECT_FALSE(w.window().is_dragging());
  // Drags handed to the platform are recorded in the window's internals, which is why this file
  // includes window_impl.hpp.
  auto& out = w.window().impl().drags_out;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "说明.md");
  EXPECT_EQ(out[0].paths, std::vector<std::string>{"/tmp/项目/说明.md"});
}

TEST(Pointer, EveryEndOfADragReachesItsDragEndListenersAfterTheDrop) {
  testing::TestApp t;
  std::vector<std::string> log;
  auto w = t.open({300, 100}, [&](Window&) {
    // The end listeners sit on the root, neither on the card nor on a target, so they hear the end
    // wherever it happens. The one for the other type must stay silent.
    return div()
        .size_full()
        .flex_row()
        .on_drag_end<DraggedCard>(
            [&](const DraggedCard& c, Window&) { log.push_back("end " + c.name); })
        .on_drag_end<OtherPayload>([&](const OtherPayload&, Window&) { log.push_back("other"); })
        .child(div()
                   .id("card")
                   .w(px(100))
                   .h_full()
                   .on_drag<DraggedCard>(DraggedCard{"a"},
                                         [](const DraggedCard&, Window&) -> DragPreview {
                                           return [](Window&) { return div().size(px(10)); };
                                         })
                   .drag_out([] {
                     // Without drag-out data the card could not be carried out of the window, the
                     // third ending below.
                     return DragOutData{"a", {}};
                   }))
        .child(div().id("target").w(px(100)).h_full().on_drop<DraggedCard>(
            [&](const DraggedCard&, Window&) { log.push_back("drop"); }))
        .child(div().id("nothing").w(px(100)).h_full());
  });
  w.drag({50, 50}, {150, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"drop", "end a"}));
  // Released where nothing takes it, cancelled, carried out of the window.
  log.clear();
  // The first ending: this column has no drop listener.
  w.drag({50, 50}, {250, 50});
  w.mouse_down({50, 50});
  w.mouse_move({150, 50}, MouseButton::Left);
  // Cancelled while over the real target, so a missing "drop" in the log shows that the cancel
  // came first.
  w.press("escape");
  w.mouse_up({150, 50});
  w.mouse_down({50, 50});
  w.mouse_move({150, 50}, MouseButton::Left);
  w.mouse_move({-5, 50}, MouseButton::Left);
  w.mouse_up({-5, 50});
  // One entry for each ending. The releases that follow the escape and the exit do not report an
  // end a second time.
  EXPECT_EQ(log, (std::vector<std::string>{"end a", "end a", "end a"}));
}

TEST(Pointer, AnchoredPopoversStayInsideTheWindowAndSitOnTop) {
  testing::TestApp t;
  std::vector<std::string> clicks;
  Point anchor{290, 10};
  auto w = t.open({300, 200}, [&](Window&) {
    return div()
        .size_full()
        .flex_col()
        .child(div().id("row").h(px(40)).overflow_hidden().child(
            div()
                .id("menu")
                .anchored(anchor, Anchor::TopLeft)
                .w(px(100))
                .h(px(60))
                .occlude()
                .on_click([&](const ClickEvent&, Window&) { clicks.push_back("menu"); })))
        .child(div().id("later").h(px(100)).on_click(
            [&](const ClickEvent&, Window&) { clicks.push_back("later"); }));
  });
  // Pushed left to fit; not clipped by the row; above the later sibling.
  EXPECT_EQ(w.get("menu").bounds, (Bounds{200, 10, 100, 60}));
  // The row is 40 px high and hides its overflow, yet the visible box equals the full one, which
  // reaches down to 70.
  EXPECT_EQ(w.get("menu").visible, (Bounds{200, 10, 100, 60}));
  // This point lies in both the menu and the later sibling; the next one, left of the menu, lies
  // in the sibling alone.
  w.click({250, 60});
  w.click({50, 60});
  EXPECT_EQ(clicks, (std::vector<std::string>{"menu", "later"}));
  anchor = {150, 190};
  w.window().refresh();
  // 190 + 60 would pass the bottom at 200, so the menu moves up to 140; 150 + 100 fits the width,
  // so x stays.
  EXPECT_EQ(w.get("menu").bounds, (Bounds{150, 140, 100, 60}));
}

TEST(Pointer, AnAnchoredElementKeepsItsMarginFromEveryEdge) {
  testing::TestApp t;
  Point anchor{290, 195};
  Anchor corner = Anchor::TopLeft;
  auto w = t.open({300, 200}, [&](Window&) {
    return div().size_full().child(
        div().id("menu").anchored(anchor, corner, 8).w(px(100)).h(px(60)));
  });
  // The margin of 8 counts on the far edges too: 300 - 8 - 100 = 192 and 200 - 8 - 60 = 132.
  EXPECT_EQ(w.get("menu").bounds, (Bounds{192, 132, 100, 60}));
  anchor = {20, 2};
  corner = Anchor::TopRight;
  w.window().refresh();
  // Hung by its right corner the menu would start at 20 - 100 = -80 and y = 2; both are pushed in
  // to 8.
  EXPECT_EQ(w.get("menu").bounds, (Bounds{8, 8, 100, 60}));
}

TEST(Pointer, UniformListsBuildOnlyTheRowsInView) {
  testing::TestApp t;
  ScrollHandle handle;
  std::size_t built = 0;
  auto w = t.open({200, 100}, [&](Window&) {
    return div().size_full().child(
        uniform_list("list", 5001, 20, handle, [&](std::size_t first, std::size_t last) {
          // Overwritten at each call, so it holds the row count of the latest build, not a total.
          built = last - first;
          std::vector<Element> rows;
          for (auto i = first; i < last; ++i)
            rows.push_back(
                div().id(ElementId("row", std::int64_t(i))).child(text("第" + std::to_string(i))));
          return rows;
        }).size_full());
  });
  w.window().refresh();  // the first frame guessed the viewport
  t.run_until_idle();
  // Five rows of 20 px fill the viewport, which leaves room for two more at the edges.
  EXPECT_LE(built, 7u);
  EXPECT_EQ(handle.max_offset().height, 5001 * 20 - 100);
  // Far more than the 99,920 px there are, so the list stops at its end.
  w.scroll({50, 50}, {0, -100000});
  w.window().refresh();
  // Only built rows can be found, so finding the last one shows that the range followed the
  // scroll.
  auto last = w.find(ElementId("row", 5000));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->bounds.bottom(), 100);
  // The row height is passed again and must equal the one given to the list, since the target
  // offset follows from it: 2500 * 20 = 50,000 px.
  scroll_uniform_list_to(handle, 2500, 20);
  w.window().refresh();
  w.window().refresh();
  EXPECT_EQ(w.get(ElementId("row", 2500)).bounds.y, 0);
}

}  // namespace
}  // namespace tarv::ui
