/*
 * Checks the page of an open wall that has no panes: first the offer computed from the boards,
 * sessions and candidates, then the buttons drawn from such an offer, then the mark shown while a
 * session is dragged over it. The window tests render through `Page`, which supplies the actions
 * and records what they were called with. No pane area is present, so the drag test calls
 * `settle_drag` itself where the window would.
 */
#include "panes/empty_wall.hpp"

#include <gtest/gtest.h>

#include "panes/pane_state.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app::panes {
namespace {

namespace ut = tarv::ui::testing;

TEST(EmptyWall, WhatThePageOffers) {
  SessionList list{{"a", "/p", false, ""}, {"old", "/p", true, ""}, {"x", "/q", false, ""}};
  // Brings the live runs to eight, enough to go past the limit of six.
  for (const char* id : {"b", "c", "d", "e", "f", "g"}) list.push_back({id, "/r", false, ""});
  struct Case {
    const char* name;
    std::optional<std::string> wall_return, selection;
    std::vector<std::string> candidates;
    // In order: the run that can be put in alone, whether tiling is offered, and how many runs
    // tiling would show.
    EmptyWallOffer offer;
  };
  // An archived return leaves no run to put in; the selection does not take its place. In the case
  // with a double, eight candidates lose the second "a" and "old", which leaves exactly six. With
  // just archived and unknown candidates the count is 0, yet the selection can still be put in.
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, std::nullopt, {}, {std::nullopt, false, 0}},
      // One candidate that is the current run: no tiling, only putting it in.
      {"only the current run", std::nullopt, "a", {"a"}, {"a", false, 1}},
      {"another run", std::nullopt, "a", {"x"}, {"a", true, 1}},
      {"an archived return", "old", "a", {"a", "x"}, {std::nullopt, true, 2}},
      // The count is what tiling shows: distinct live runs, six at most.
      {"eight with a double and an archived one",
       std::nullopt,
       "a",
       {"a", "x", "a", "old", "b", "c", "d", "e"},
       {"a", true, 6}},
      {"more than six",
       std::nullopt,
       std::nullopt,
       {"a", "x", "b", "c", "d", "e", "f", "g"},
       {std::nullopt, true, 6}},
      {"archived and unknown runs only", std::nullopt, "a", {"old", "gone"}, {"a", false, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boards b;
    b.wall_open = true;
    b.wall_return = c.wall_return;
    EXPECT_EQ(empty_wall_offer(b, c.selection, list, c.candidates), c.offer);
  }
}

// `state` may stay null for tests without a drag; the mark is then whatever `in` holds.
struct Page {
  EmptyWallInput in;
  PaneState* state = nullptr;
  std::vector<std::string> calls;
  ui::Element render() {
    EmptyWallActions act;
    // The label carries the `primary` flag, so a test can read a button's rank from the window.
    act.button = [](const std::string& id, const std::string& label, bool primary,
                    std::function<void()> click) {
      return ui::div()
          .id(id)
          .aria_label(primary ? "primary" : "secondary")
          .child(ui::text(label))
          .on_click([click](const ui::ClickEvent&, ui::Window&) {
            if (click) click();
          });
    };
    act.leave = [this] { calls.push_back("leave"); };
    act.drag_over = [this] {
      if (state) state->drag_over_empty_wall();
    };
    act.drop = [this](const std::string& launch) { calls.push_back("drop " + launch); };
    // Copied at each render, so a mark set during a drag shows once the page is drawn again.
    if (state) in.drop_mark = state->empty_wall_mark;
    // Plays the sidebar: a source to drag from, beside the page and outside its drop area.
    ui::Element row =
        ui::div()
            .id("row-c")
            .w(ui::px(100))
            .h_full()
            .on_drag<DraggedSession>(DraggedSession{"c", nullptr},
                                     [](const DraggedSession&, ui::Window&) -> ui::DragPreview {
                                       return [](ui::Window&) {
                                         return ui::div().id("ghost").size(ui::px(10));
                                       };
                                     });
    return ui::div().size_full().flex_row().child(std::move(row)).child(empty_wall_page(in, act));
  }
};

TEST(EmptyWall, ButtonsAndTheirLabels) {
  ut::TestApp t;
  // The default input offers no run and no tiling, which leaves the two buttons that need neither.
  Page p;
  auto w = t.open({900, 500}, [&](ui::Window&) { return p.render(); });
  EXPECT_FALSE(w.find("empty-wall-open-active"));
  EXPECT_FALSE(w.find("empty-wall-add-current"));
  EXPECT_EQ(w.get("empty-wall-activity").text, "从全部动态挑选");
  EXPECT_EQ(w.get("empty-wall-leave").text, "退出多项目分屏");
  w.click("empty-wall-leave");
  EXPECT_EQ(p.calls, std::vector<std::string>{"leave"});

  Page q;
  q.in.offer = {"a", false, 1};
  // Changes just the wording of the leave button, from leaving the wall to going back to the
  // earlier session.
  q.in.returns = true;
  auto v = t.open({900, 500}, [&](ui::Window&) { return q.render(); });
  EXPECT_EQ(v.get("empty-wall-add-current").text, "把当前会话放进来");
  EXPECT_EQ(v.get("empty-wall-add-current").label, "primary");
  EXPECT_EQ(v.get("empty-wall-leave").text, "返回原会话");

  Page r;
  // Once tiling is offered, putting in the current run alone becomes the secondary choice and its
  // label says so.
  r.in.offer = {"a", true, 3};
  auto u = t.open({900, 500}, [&](ui::Window&) { return r.render(); });
  EXPECT_EQ(u.get("empty-wall-open-active").text, "一键并排活跃会话（3）");
  EXPECT_EQ(u.get("empty-wall-add-current").text, "只放入当前会话");
  EXPECT_EQ(u.get("empty-wall-add-current").label, "secondary");
}

TEST(EmptyWall, DraggingOverSetsTheMarkAndADropElsewhereClearsIt) {
  ut::TestApp t;
  PaneState state;
  Page p;
  p.state = &state;
  auto w = t.open({900, 500}, [&](ui::Window&) { return p.render(); });
  const ui::Point centre = w.get("empty-wall-drop").bounds.center();
  w.mouse_down(w.get("row-c").bounds.center());
  w.mouse_move({centre.x - 20, centre.y}, ui::MouseButton::Left);
  w.mouse_move(centre, ui::MouseButton::Left);
  EXPECT_TRUE(state.empty_wall_mark);
  EXPECT_EQ(w.get("empty-wall-drop").text.find("松手放入多项目分屏") != std::string::npos, true);
  // Released back over the sidebar: no drop here, the window ends the drag.
  const ui::Point back = w.get("row-c").bounds.center();
  w.mouse_move(back, ui::MouseButton::Left);
  w.mouse_up(back);
  EXPECT_TRUE(p.calls.empty());
  EXPECT_FALSE(w.window().is_dragging());
  // The result tells whether anything changed: true here, as the ended drag clears the mark.
  EXPECT_TRUE(state.settle_drag(w.window().is_dragging(), true));
  EXPECT_FALSE(state.empty_wall_mark);

  // Dragged out of the window: the drag leaves the layer, the mark goes.
  w.mouse_down(w.get("row-c").bounds.center());
  w.mouse_move(centre, ui::MouseButton::Left);
  EXPECT_TRUE(state.empty_wall_mark);
  // Reads the pointer when called, so it has to be called again after each move. It uses the same
  // half-open bounds as the pane area.
  const auto inside = [&] {
    const ui::Point m = w.window().mouse_position();
    const ui::Size size = w.window().size();
    return m.x >= 0 && m.y >= 0 && m.x < size.width && m.y < size.height;
  };
  // Still dragging with the pointer inside the window, so the mark stays and nothing changes.
  EXPECT_FALSE(state.settle_drag(w.window().is_dragging(), inside()));
  w.mouse_move({-5, centre.y}, ui::MouseButton::Left);
  // The button is still down, but x is -5: being outside the window is enough to clear the mark.
  EXPECT_TRUE(state.settle_drag(w.window().is_dragging(), inside()));
  EXPECT_FALSE(state.empty_wall_mark);
  w.mouse_up({-5, centre.y});
}

}  // namespace
}  // namespace tarv::app::panes
