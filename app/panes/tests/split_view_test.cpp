/*
 * Lays out boards of split panes in a test window and checks sizes, presses, drags and a reference
 * picture through element ids. Harness holds the state the view reads and the logs its callbacks
 * write, and render turns that state into a fresh view input. Each test fills a harness, opens a
 * window whose builder calls render, then looks elements up by id or sends mouse events and reads
 * the logs. The builders hold the harness by reference, so it must outlive its window.
 */
#include "panes/split_view.hpp"

#include "panes/pane_state.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "tree_builders.hpp"

namespace tarv::app::panes {
namespace {

using namespace tarv::app::panes::testing;
namespace ut = tarv::ui::testing;
using ui::Bounds;

// Session a is selected and all three sessions share the folder /p, so a layout stored under /p is
// the one the view shows.
struct Harness {
  Boards boards;
  SessionList sessions{{"a", "/p", false, ""}, {"b", "/p", false, ""}, {"c", "/p", false, ""}};
  std::optional<std::string> selection = "a";
  std::optional<std::string> flash;
  std::optional<SplitDrag> drag;
  std::vector<std::string> presses;
  std::vector<std::pair<std::string, int>> gap_presses;
  std::optional<Bounds> area;
  PaneState* state = nullptr;
  std::vector<std::string> drops;

  ui::Element render() {
    SplitViewInput in;
    in.boards = &boards;
    in.selection = selection;
    in.selected = selection ? find_session(sessions, *selection) : nullptr;
    in.flash = flash;
    in.drag = &drag;
    // Without a state no hint is passed and drag moves are ignored; with one, the hint that
    // drag_move sets comes back in at the next render.
    if (state) in.drop_hint = state->drop_hint;
    in.colors = {ui::rgb(0x4c82f7), ui::rgb(0x17191d), ui::rgba(0xffffff14), ui::rgba(0xffffff4d),
                 ui::rgba(0xffffff26)};
    SplitViewActions act;
    act.card = [](const std::string& launch, bool with_bar) {
      PaneCardParts p;
      // The bar exists only when the view asks for it, so finding bar-a tells a test which
      // with_bar value was passed.
      if (with_bar) p.bar = ui::div().id("bar-" + launch).h(ui::px(30)).flex_shrink_0();
      p.content = ui::div().id("content-" + launch).flex_1();
      return p;
    };
    act.gap_press = [this](const BoardKey&, const SplitPath& path, int clicks, ui::Window&) {
      gap_presses.emplace_back(gap_id(path), clicks);
    };
    act.card_press = [this](const std::string& launch) { presses.push_back(launch); };
    act.laid_out = [this](Bounds b) { area = b; };
    act.empty_wall = [] { return ui::div().id("empty-wall-drop").flex_1(); };
    act.drag_move = [this](const std::string& dragged, const std::string& card, Bounds b,
                           ui::Point p, ui::Window&) {
      if (state) state->drag_over_pane(dragged, card, {b.x, b.y, b.width, b.height}, p.x, p.y);
    };
    act.drop = [this](const std::string& dragged, const std::string& card, ui::Point) {
      drops.push_back(dragged + ">" + card);
      if (state) state->drop_hint.reset();
    };
    // A sidebar row that drags session "c".
    ui::Element row =
        ui::div()
            .id("row-c")
            .w(ui::px(100))
            .h_full()
            .on_drag<DraggedSession>(
                DraggedSession{"c", std::make_shared<const std::string>("会话 c")},
                [](const DraggedSession&, ui::Window&) -> ui::DragPreview {
                  return [](ui::Window&) { return ui::div().id("ghost").size(ui::px(10)); };
                });
    return ui::div().size_full().flex_row().child(std::move(row)).child(pane_area(in, act));
  }
};

TEST(SplitView, RatiosShareTheSpaceLeftAfterTheGap) {
  ut::TestApp t;
  Harness h;
  h.boards.layouts.set("/p", layout(row(leaf("a"), col(leaf("b"), leaf("c")), 0.3f), "a"));
  auto w = t.open({1000, 600}, [&](ui::Window&) { return h.render(); });
  // A sidebar (here a 100 px row) stands to the left, no right panel: an
  // 8 px margin on the right.
  const Bounds a = w.get("pane-a").bounds;
  EXPECT_NEAR(a.x, 100, 0.5);
  // Of the 1000 px, 100 go to the row, 8 to the margin and 8 to the gap. The ratio applies to the
  // 884 left, so a is 265.2 wide and the root gap starts at 365.2.
  EXPECT_NEAR(a.width, 0.3 * (900 - 8 - 8), 0.5);
  EXPECT_NEAR(a.height, 600, 0.5);
  const Bounds root_gap = w.get("split-gap-").bounds;
  EXPECT_NEAR(root_gap.width, 8, 0.01);
  EXPECT_NEAR(root_gap.x, a.right(), 0.5);
  // The id ends in the split's path: nothing for the root, 1 for the split that is the root's
  // second child.
  const Bounds inner_gap = w.get("split-gap-1").bounds;
  EXPECT_NEAR(inner_gap.height, 8, 0.01);
  const Bounds b = w.get("pane-b").bounds;
  EXPECT_NEAR(b.height, (600 - 8) / 2.0, 1);
  EXPECT_TRUE(w.find("bar-a"));
  ASSERT_TRUE(h.area);
  // The reported area leaves out the margin but keeps the gap: 892, not 884.
  EXPECT_NEAR(h.area->width, 900 - 8, 0.5);

  // A double press on a gap reaches the window with its click count.
  w.click(root_gap.center());
  // The short wait keeps the second press close enough to count as a double one; both are logged,
  // the second with a count of 2.
  t.advance(ui::Millis(100));
  w.click(root_gap.center());
  ASSERT_EQ(h.gap_presses.size(), 2u);
  EXPECT_EQ(h.gap_presses[1], (std::pair<std::string, int>{"split-gap-", 2}));
  EXPECT_TRUE(h.presses.empty());
  // A press on a card selects its run.
  w.click(w.get("pane-c").bounds.center());
  EXPECT_EQ(h.presses, std::vector<std::string>{"c"});
}

TEST(SplitView, ZoomedBoardsAndProjectsWithoutABoardShowOneCard) {
  ut::TestApp t;
  Harness h;
  h.boards.layouts.set("/p", layout(row(leaf("a"), row(leaf("b"), leaf("c"))), "b", true));
  h.selection = "b";
  auto w = t.open({800, 500}, [&](ui::Window&) { return h.render(); });
  EXPECT_TRUE(w.find("pane-b"));
  // Zoom hides a and the gap, yet the card keeps its bar, unlike the lone card of a project
  // without a board below.
  EXPECT_TRUE(w.find("bar-b"));
  EXPECT_FALSE(w.find("pane-a"));
  EXPECT_FALSE(w.find("split-gap-"));

  Harness alone;
  auto v = t.open({800, 500}, [&](ui::Window&) { return alone.render(); });
  EXPECT_TRUE(v.find("pane-a"));
  EXPECT_FALSE(v.find("bar-a"));

  Harness wall;
  // An open wall with no layout stored shows the empty_wall element, even with a selected.
  wall.boards.wall_open = true;
  auto u = t.open({800, 500}, [&](ui::Window&) { return wall.render(); });
  EXPECT_TRUE(u.find("empty-wall-drop"));
}

TEST(SplitView, DraggingASessionOntoAPaneShowsTheHintAndDrops) {
  ut::TestApp t;
  Harness h;
  PaneState state;
  h.state = &state;
  h.boards.layouts.set("/p", layout(row(leaf("a"), leaf("b")), "a"));
  auto w = t.open({1000, 600}, [&](ui::Window&) { return h.render(); });
  const Bounds a = w.get("pane-a").bounds;
  const ui::Point right_half{a.x + a.width * 0.9f, a.y + a.height / 2};
  w.mouse_down(w.get("row-c").bounds.center());
  // The first move lands near a's top left corner and the second at its right side, so the hint
  // must follow the pointer to end up Right.
  w.mouse_move({a.x + 10, a.y + 10}, ui::MouseButton::Left);
  w.mouse_move(right_half, ui::MouseButton::Left);
  EXPECT_EQ(state.drop_hint, (DropHint{"a", Zone::Right}));
  w.mouse_up(right_half);
  EXPECT_EQ(h.drops, std::vector<std::string>{"c>a"});
  EXPECT_EQ(state.drop_hint, std::nullopt);
}

TEST(SplitView, GoldenPicture) {
  // A board row(a, column(b, c)) with a selected pane, a flashed pane, the
  // root gap being dragged and a drop hint on the right half of c.
  ut::TestApp t;
  Harness h;
  PaneState state;
  state.drop_hint = DropHint{"c", Zone::Right};
  h.state = &state;
  h.boards.layouts.set("/p", layout(row(leaf("a"), col(leaf("b"), leaf("c")), 0.4f), "a"));
  h.flash = "b";
  h.drag = SplitDrag{{}, BoardKey::of("/p"), 0, 0, 0, 0, Axis::Row};
  auto w = t.open({640, 360}, [&](ui::Window&) {
    return ui::div().size_full().bg(ui::rgb(0x17191d)).flex_row().child(h.render());
  });
  // The path is made by joining adjacent string literals, so TARV_TEST_DATA_DIR must expand to a
  // quoted literal.
  const auto result =
      ut::compare_golden(w.window(), TARV_TEST_DATA_DIR "/golden/pane_area_split.png");
  EXPECT_TRUE(result.ok) << result.message;
}

}  // namespace
}  // namespace tarv::app::panes
