/*
 * Checks the rules that turn pointer positions, buttons and scroll state into terminal actions.
 * Nearly all of them are plain functions of their arguments, so the tests pass in a grid, a point
 * and some flags and compare the result, without a window. One grid builder supplies the geometry,
 * and the expected numbers follow from its cell size and padding. Only the record of pressed
 * buttons carries state from call to call.
 */
#include "terminal/mouse_rules.hpp"

#include <gtest/gtest.h>

namespace tarv::app::terminal::mouse {
namespace {

// An 80 x 24 grid of 8 x 18 cells with 18/14 points of padding.
GridGeometry grid(bool scrollback = false, bool sticky = false) {
  GridGeometry g;
  // This comes to 676 x 460 points, with the cells covering x from 18 to 658 and y from 14 to 446.
  g.bounds = {0, 0, 18 + 80 * 8 + 18, 14 + 24 * 18 + 14};
  g.origin = {18, 14};
  g.cell = {8, 18};
  g.cols = 80, g.rows = 24;
  g.scrollback = scrollback, g.sticky = sticky;
  return g;
}

TEST(MouseRules, CellsUnderThePointer) {
  struct Case {
    GridGeometry g;
    ui::Point p;
    std::optional<vt::CellPos> cell;
  };
  GridGeometry shifted = grid();
  shifted.row_offset = sub_row_offset(0.5f, 18, 2, true);
  // The origin is subtracted and the rest divided by the cell size, rounding down: x 65.9 gives
  // 47.9 / 8, column 5, and y 50 gives 36 / 18, row 2. In the shifted grid the offset of 0.5 * 18
  // = 9 comes off as well, so y 41 is row 1.
  const Case cases[] = {
      {grid(), {18, 14}, vt::CellPos{0, 0}},
      {grid(), {18 + 8 * 5 + 7.9f, 14 + 18 * 2}, vt::CellPos{5, 2}},
      {grid(), {10, 20}, std::nullopt},   // padding left of the grid
      {grid(), {676, 20}, std::nullopt},  // right edge is outside
      {grid(), {-1, 20}, std::nullopt},
      {grid(true), {670, 20}, std::nullopt},        // the scrollbar strip
      {grid(false), {670, 20}, std::nullopt},       // right padding, past the last column
      {grid(false, true), {30, 20}, std::nullopt},  // under the sticky header
      {grid(false, true), {30, 30}, vt::CellPos{1, 0}},
      {shifted, {18, 14 + 8}, std::nullopt},  // shifted down by 9 points
      {shifted, {18, 14 + 9 + 18}, vt::CellPos{0, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_at(c.g, c.p), c.cell) << c.p.x << "," << c.p.y;
  EXPECT_FLOAT_EQ(sub_row_offset(0.5f, 18, 2, false), 0);
  EXPECT_FLOAT_EQ(sub_row_offset(0.3f, 17, 1, true), 5);  // round(5.1)
}

TEST(MouseRules, SelectionStartsFromTheLastCellPastTheGrid) {
  const GridGeometry g = grid();
  // Unlike cell_at, this clamps: (700, 470) is (682, 456) from the origin, which would be column
  // 85 and row 25, and becomes the last cell.
  EXPECT_EQ(selection_cell(g, local(g, {700, 470})), (vt::CellPos{79, 23}));
  EXPECT_EQ(selection_cell(g, local(g, {0, 0})), (vt::CellPos{0, 0}));
  EXPECT_EQ(selection_cell(g, {1e9f, 1e9f}), (vt::CellPos{79, 23}));
  // Positions are handed on in 64ths of a point: 2.5 * 64 = 160. The cell width and grid height
  // below use the same scale, 8 * 64 = 512.
  EXPECT_EQ(gesture_position({2.5f, 10}), (std::array<double, 2>{160, 640}));
  EXPECT_EQ(drag_viewport(g), (std::array<std::uint32_t, 4>{80, 512, 0, 24 * 18 * 64}));
}

TEST(MouseRules, PressOwnershipAndOtherButtons) {
  EXPECT_EQ(press_owner(false, false), Owner::Local);
  EXPECT_EQ(press_owner(true, false), Owner::Program);
  EXPECT_EQ(press_owner(true, true), Owner::Local);  // Shift keeps the selection local
  // A gesture that has an owner keeps it even after tracking is turned off; only Owner::None is
  // decided afresh by the press rule.
  EXPECT_EQ(continuing_owner(Owner::Program, false, false), Owner::Program);
  EXPECT_EQ(continuing_owner(Owner::None, true, false), Owner::Program);

  struct Case {
    Kind kind;
    bool has_button, tracking, shift;
    OtherEvent want;
  };
  // Shift holds back presses and motion but not a release, so a program is still told when a
  // button goes up.
  const Case cases[] = {
      {Kind::Press, true, false, false, OtherEvent::Ignore},
      {Kind::Press, true, true, false, OtherEvent::Report},
      {Kind::Motion, false, true, false, OtherEvent::Report},
      {Kind::Press, true, true, true, OtherEvent::Ignore},
      {Kind::Release, true, true, true, OtherEvent::Report},
      {Kind::Motion, false, true, true, OtherEvent::Ignore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(other_button_event(c.kind, c.has_button, c.tracking, c.shift), c.want);
  }
  EXPECT_EQ(engine_button(Button::Back), engine_button(Button::Middle));
  // The first and third flags add 1 and 4.
  EXPECT_EQ(report_modifiers(true, false, true, false), 5);
}

TEST(MouseRules, PressedButtons) {
  PressedButtons b;
  EXPECT_FALSE(b.release(Button::Left));  // never seen pressed: ignored
  b.press(Button::Left);
  // A repeated press is not counted twice: the single release below must clear the button.
  b.press(Button::Left);
  b.press(Button::Back);
  EXPECT_FALSE(b.holds(Button::Forward));
  EXPECT_TRUE(b.release(Button::Left));
  EXPECT_FALSE(b.holds(Button::Left));
  EXPECT_FALSE(b.empty());
  EXPECT_TRUE(b.release(Button::Back));
  EXPECT_TRUE(b.empty());
}

TEST(MouseRules, AutomaticScrolling) {
  const GridGeometry g = grid();
  const float bottom = 14 + 24 * 18;
  struct Case {
    float y;
    int lines;
  };
  // Whole rows beyond the edge, plus one: 40 points above the top is 2.2 rows and gives -3. Seven
  // rows below would give 8 but is held to 5. The top edge is inside the grid, the bottom edge
  // already outside.
  for (const Case c : {Case{bottom + 1, 1},
                       {bottom + 7 * 18, 5},
                       {13, -1},
                       {14, 0},
                       {bottom - 1, 0},
                       {bottom, 1},
                       {14 - 40, -3}}) {
    EXPECT_EQ(auto_scroll_lines(c.y, g), c.lines) << c.y;
  }
}

TEST(MouseRules, HintThresholdAndThrottle) {
  EXPECT_TRUE(passes_hint_threshold({0, 0}, {20.5f, 0}, {8, 18}));  // 2.5 cells
  // Two columns and one row are still too little; the case above moves 20.5 / 8, about 2.6
  // columns.
  EXPECT_FALSE(passes_hint_threshold({0, 0}, {16, 18}, {8, 18}));
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(hint_may_show(std::nullopt, t0));
  EXPECT_FALSE(hint_may_show(t0, t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(hint_may_show(t0, t0 + std::chrono::seconds(60)));
}

TEST(MouseRules, Scrollbar) {
  GridGeometry g = grid(true);
  const ScrollState huge{100'000, 0, 24};
  const Thumb t = thumb(g, huge);
  EXPECT_FLOAT_EQ(t.track, g.bounds.height - 28);
  // In proportion the thumb would be about 0.1 points of the 432-point track, so the minimum
  // height applies.
  EXPECT_FLOAT_EQ(t.height, 20);  // 24 of 100 000 rows
  EXPECT_FALSE(scrollbar_grab(g, huge, {100, 100}));
  EXPECT_FALSE(scrollbar_grab(grid(false), huge, {670, 100}));
  // On the track below the thumb: the thumb centres under the pointer.
  EXPECT_EQ(scrollbar_grab(g, huge, {670, 14 + 200}), 10.0f);
  // The result is the pointer's distance from the top of the thumb, to be kept while dragging. At
  // 200 it is off the 20-point thumb and half the height, 10, is used; at 5 it is the distance
  // itself.
  EXPECT_EQ(scrollbar_grab(g, huge, {670, 14 + 5}), 5.0f);  // on the thumb

  const ScrollState s{124, 0, 24};
  const Thumb t2 = thumb(g, s);
  // The thumb's top can travel only this far, and that distance maps to the 124 - 24 = 100 rows
  // that can be scrolled. Half of it is row 50, and a pointer above the track clamps to row 0.
  const float room = t2.track - t2.height;
  EXPECT_EQ(scrollbar_row(g, s, 0, {670, 14 + room}), 100u);
  EXPECT_EQ(scrollbar_row(g, s, 0, {670, 14 - 50}), 0u);
  EXPECT_EQ(scrollbar_row(g, s, 0, {670, 14 + room / 2}), 50u);
}

TEST(MouseRules, PointerCursor) {
  const GridGeometry g = grid(true, true);
  struct Case {
    CursorInputs in;
    ui::Cursor want;
  };
  // The last four rows share one point: the final flag alone turns the I-beam into an arrow, and
  // either the fourth flag or Owner::Local brings the I-beam back.
  const Case cases[] = {
      {{true, ui::Point{100, 100}, true, true, Owner::Local, false}, ui::Cursor::Arrow},
      {{false, ui::Point{670, 100}, false, false, Owner::None, false}, ui::Cursor::Arrow},
      {{false, ui::Point{100, 10}, false, false, Owner::None, true}, ui::Cursor::PointingHand},
      {{false, ui::Point{100, 100}, true, false, Owner::None, true}, ui::Cursor::PointingHand},
      {{false, ui::Point{100, 100}, false, false, Owner::None, false}, ui::Cursor::IBeam},
      {{false, ui::Point{100, 100}, false, true, Owner::None, true}, ui::Cursor::IBeam},
      {{false, ui::Point{100, 100}, false, false, Owner::Local, true}, ui::Cursor::IBeam},
      {{false, ui::Point{100, 100}, false, false, Owner::None, true}, ui::Cursor::Arrow},
  };
  for (const auto& c : cases) EXPECT_EQ(desired_cursor(g, c.in), c.want);
}

}  // namespace
}  // namespace tarv::app::terminal::mouse
