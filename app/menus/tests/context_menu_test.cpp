// The window's context menu: stepping among the rows that can be chosen,
// what each key does, and the rows as drawn and driven by the pointer.
#include "menus/context_menu.hpp"

#include <gtest/gtest.h>

#include "tarv/ui/testing.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::menus {
namespace {

namespace ut = ui::testing;
using Row = ui::ContextMenuItem;

// The command writes its label to `ran`, which shows both which rows ran and in what order. The
// vector is held by plain pointer, so it must outlive the command; with null the row can still be
// chosen but leaves no trace.
Row item(std::string label, std::vector<std::string>* ran = nullptr) {
  return Row::item(label, [ran, label] {
    if (ran) ran->push_back(label);
  });
}
Row blocked(std::string label) {
  // Keeps its command and loses only `enabled`, so `steppable` turns the row down for that flag
  // alone.
  auto r = item(std::move(label));
  r.enabled = false;
  return r;
}

Row target(std::string title, std::vector<std::string>* ran = nullptr, std::string detail = "",
           ui::DotTone tone = ui::DotTone::None) {
  // The title is copied into the call, not moved, because the lambda captures it too and the order
  // in which arguments are evaluated is not fixed. `shown` may move its title, having no second
  // use for it.
  return Row::target(title, "icons/terminal.svg", std::move(detail), tone, [ran, title] {
    if (ran) ran->push_back(title);
  });
}
// A target that is shown but cannot be chosen.
Row shown(std::string title, std::string detail = "", ui::DotTone tone = ui::DotTone::None) {
  // The null command is what makes the row unchoosable; `enabled` is not touched.
  return Row::target(std::move(title), "icons/terminal.svg", std::move(detail), tone, nullptr);
}

// I item, S separator, N note, B blocked row, T target with a command, D
// target without one.
std::vector<Row> rows(std::string_view shape) {
  // A letter's place in the shape is its row's index: "ISIN" has its items at 0 and 2. An unknown
  // letter adds no row and would shift the ones after it.
  std::vector<Row> out;
  for (char k : shape) switch (k) {
      case 'I': out.push_back(item("i")); break;
      case 'S': out.push_back(Row::separator()); break;
      case 'N': out.push_back(Row::note("n")); break;
      case 'B': out.push_back(blocked("b")); break;
      case 'T': out.push_back(target("t")); break;
      case 'D': out.push_back(shown("d")); break;
    }
  return out;
}

TEST(MenuStep, MovesAmongTheChoosableRowsAndWraps) {
  struct Case {
    std::string_view shape;
    std::optional<std::size_t> cursor;
    bool forward;
    std::optional<std::size_t> after;
  };
  // In "SBIBI" the steppable rows are 2 and 4. A cursor on 1, a blocked row, matches neither, so a
  // step back starts from the end and gives 4. A single row wraps onto itself: (0 + 1) % 1 is 0.
  const Case cases[] = {
      {"ISIN", std::nullopt, true, 0},
      {"ISIN", std::nullopt, false, 2},
      {"ISIN", 0, true, 2},
      {"ISIN", 2, true, 0},
      {"ISIN", 0, false, 2},
      {"ISIN", 2, false, 0},
      {"SBIBI", std::nullopt, true, 2},
      {"SBIBI", 2, true, 4},
      {"SBIBI", 1, false, 4},
      {"SNS", std::nullopt, true, std::nullopt},
      {"SNS", std::nullopt, false, {}},
      {"", std::nullopt, true, std::nullopt},
      {"I", 0, true, 0},
  };
  for (const auto& c : cases) {
    // Stepping needs nothing but the rows and the cursor, so a bare `Menu` will do, without an
    // app, a window or a context.
    Menu m{c.cursor, rows(c.shape), {}};
    m.step(c.forward);
    EXPECT_EQ(m.cursor, c.after) << c.shape << (c.forward ? " forward" : " back");
  }
}

TEST(MenuStep, TargetsWithACommandAreSteppedToAndTheOthersSkipped) {
  struct Case {
    std::string_view shape;
    std::optional<std::size_t> cursor;
    bool forward;
    std::optional<std::size_t> after;
  };
  // The last case keeps its cursor at 0 although that row cannot be stepped to: with no steppable
  // row, `step` returns before it touches the cursor, and does not clear it. In "DTD" a step back
  // from 1 finds the same row again.
  const Case cases[] = {
      // The hand-off menu's shape: copy, a separator, targets.
      {"ISTDT", std::nullopt, true, 0},
      {"ISTDT", 0, true, 2},
      {"ISTDT", 2, true, 4},
      {"ISTDT", 4, true, 0},
      {"ISTDT", std::nullopt, false, 4},
      {"ISTDT", 4, false, 2},
      {"ISTDT", 0, false, 4},
      // A cursor on a target that only shows steps as from no cursor.
      {"ISTDT", 3, true, 0},
      {"ISTDT", 3, false, 4},
      {"DTD", std::nullopt, true, 1},
      {"DTD", 1, false, 1},
      {"TT", 1, true, 0},
      {"SDND", std::nullopt, true, std::nullopt},
      {"DD", std::nullopt, false, std::nullopt},
      {"D", 0, true, 0},
  };
  for (const auto& c : cases) {
    Menu m{c.cursor, rows(c.shape), {}};
    m.step(c.forward);
    EXPECT_EQ(m.cursor, c.after) << c.shape << (c.forward ? " forward" : " back");
  }
}

TEST(MenuKeys, ArrowsStepEnterAndSpaceChooseEscapeDismissesOtherKeysPass) {
  struct Case {
    std::string_view key;
    KeyEffect effect;
  };
  // Escape is tested before the modifiers, so Ctrl+Escape still dismisses, while Ctrl+Down is
  // handed on. Shift is not among the modifiers looked at, so it changes nothing.
  const Case cases[] = {
      {"up", KeyEffect::StepBack},
      {"down", KeyEffect::StepForward},
      {"shift-down", KeyEffect::StepForward},
      {"enter", KeyEffect::Choose},
      {"space", KeyEffect::Choose},
      {"shift-enter", KeyEffect::Choose},
      {"escape", KeyEffect::Dismiss},
      {"ctrl-escape", KeyEffect::Dismiss},
      {"ctrl-down", KeyEffect::CloseAndPass},
      {"alt-enter", KeyEffect::CloseAndPass},
      {"cmd-enter", KeyEffect::CloseAndPass},
      {"a", KeyEffect::CloseAndPass},
      {"tab", KeyEffect::CloseAndPass},
  };
  for (const auto& c : cases) {
    auto k = ui::parse_keystroke(c.key);
    // Stops at a key name that does not parse, since the next line reads through the optional.
    ASSERT_TRUE(k) << c.key;
    EXPECT_EQ(key_effect(*k), c.effect) << c.key;
  }
}

// Runs a menu in a test window. Chosen commands and `dismiss` are deferred until after the menu's
// own update, so `open` and `key` let the app go idle before they return; the counters can then be
// read at once. The app must stay the first member, because the initialisers of the menu and the
// window use it. The lambdas hold `this`, so a `Shown` has to stay where it was made.
struct Shown {
  ut::TestApp t;
  ui::Entity<ContextMenu> menu =
      t->new_entity<ContextMenu>([&](auto&) { return ContextMenu(t.app()); });
  ut::TestWindow w = t.open({800, 600}, [this](ui::Window&) {
    return ui::div().size_full().relative().child(ui::cached_view(menu));
  });
  int dismissed = 0;
  std::vector<std::string> ran;

  void open(std::vector<Row> entries, Origin at = {{100, 80}}) {
    menu.update([&](ContextMenu& m, ContextMenu::Cx& cx) {
      // Counts and closes nothing, so a menu found closed afterwards was closed by its own code.
      m.dismiss = [this] { ++dismissed; };
      m.open(at, std::move(entries), cx);
    });
    t.run_until_idle();
  }
  bool key(std::string_view k) {
    // Calls the menu directly: false means that the menu did not take the key, and nobody else
    // receives it here. The name has to parse, as the result is read unchecked.
    const bool took = menu.update(
        [&](ContextMenu& m, ContextMenu::Cx& cx) { return m.key(*ui::parse_keystroke(k), cx); });
    t.run_until_idle();
    return took;
  }
};

TEST(ContextMenuView, RowsSeparatorsAndNotesCarryTheirIdsAndThePopoverItsLabel) {
  Shown s;
  // Without a menu the view renders a hidden element that has no id.
  EXPECT_FALSE(s.w.find("context-menu"));
  auto danger = item("删除");
  danger.destructive = true;
  s.open({item("复制"), Row::separator(), Row::note("说明"), danger});
  const auto popover = s.w.get("context-menu");
  EXPECT_EQ(popover.label, "操作");
  EXPECT_EQ(popover.role, ui::Role::Menu);
  EXPECT_EQ(popover.bounds.x, 100);
  EXPECT_EQ(popover.bounds.y, 80);
  // Inside its 1 px border, the popover keeps 5 px around the rows.
  const auto first = s.w.get(ui::ElementId("menu", 0)).bounds;
  EXPECT_EQ(first.x - popover.bounds.x, 6);
  EXPECT_EQ(first.y - popover.bounds.y, 6);
  EXPECT_EQ(popover.bounds.right() - first.right(), 6);
  EXPECT_EQ(s.w.get(ui::ElementId("menu", 0)).label, "复制");
  EXPECT_EQ(s.w.get(ui::ElementId("menu", 0)).bounds.height, 28);
  EXPECT_EQ(s.w.get(ui::ElementId("menu-sep", 1)).bounds.height, 1);
  EXPECT_EQ(s.w.get(ui::ElementId("menu-note", 2)).text, "说明");
  EXPECT_EQ(s.w.get(ui::ElementId("menu-note", 2)).bounds.height, 28);
  EXPECT_EQ(s.w.get(ui::ElementId("menu", 3)).label, "删除");
  // The number in an id is the row's index among all entries, and the prefix depends on the kind.
  // The separator at 1 is therefore "menu-sep" 1, and "menu" skips from 0 to 3.
  EXPECT_FALSE(s.w.find(ui::ElementId("menu", 1)));
}

TEST(ContextMenuView, ATargetShowsItsTitleStateAndDotAndOneWithoutACommandIsFaded) {
  Shown s;
  s.open({item("拷贝", &s.ran), Row::separator(),
          target("发给 甲", &s.ran, "已完成", ui::DotTone::Done), shown("发给 乙", "等你确认"),
          target("发给 丙", &s.ran), shown("发给 丁", "", ui::DotTone::Working)});
  const auto done = s.w.get(ui::ElementId("menu", 2));
  // The spoken label joins title and detail with a full-width comma.
  EXPECT_EQ(done.label, "发给 甲，已完成");
  EXPECT_EQ(done.role, ui::Role::MenuItem);
  EXPECT_EQ(done.bounds.height, 28);
  EXPECT_EQ(done.opacity, 1.f);
  EXPECT_NE(done.text.find("已完成"), std::string::npos);
  // The dot of the target's state, centred at its end.
  const auto dot = s.w.get(ui::ElementId("menu-dot", 2));
  EXPECT_EQ(dot.background, ui::rgb(theme::DARK.success));
  EXPECT_EQ(dot.bounds.width, 8);
  // The 8 taken off is the row's side padding. The 8 px dot is centred in a 12 px box, which
  // leaves (12 - 8) / 2 = 2 px beside it.
  EXPECT_EQ(done.bounds.right() - 8 - dot.bounds.right(), 2);
  const auto blocked_one = s.w.get(ui::ElementId("menu", 3));
  EXPECT_EQ(blocked_one.label, "发给 乙，等你确认");
  EXPECT_FLOAT_EQ(blocked_one.opacity, 0.45f);
  // Without a detail the title alone; an idle target keeps no dot.
  EXPECT_EQ(s.w.get(ui::ElementId("menu", 4)).label, "发给 丙");
  EXPECT_FALSE(s.w.find(ui::ElementId("menu-dot", 3)));
  EXPECT_FALSE(s.w.find(ui::ElementId("menu-dot", 4)));
  // A target that cannot be chosen still shows its state. The Working dot is 10 px wide where
  // Done's is 8, and both fit the 12 px box.
  EXPECT_EQ(s.w.get(ui::ElementId("menu-dot", 5)).bounds.width, 10);
  // The title starts after the 16 px box of the launcher's glyph.
  EXPECT_EQ(s.w.get(ui::ElementId("menu-mark", 2)).bounds.width, 16);

  // The pointer neither highlights nor chooses the faded one; it does the
  // other.
  s.w.hover(ui::ElementId("menu", 3));
  EXPECT_FALSE(s.menu.read().menu()->cursor);
  // A faded row has no click handler, and the popover keeps the press from the layer around it,
  // which would otherwise dismiss the menu.
  s.w.click(ui::ElementId("menu", 3));
  EXPECT_TRUE(s.ran.empty());
  ASSERT_TRUE(s.menu.read().is_open());
  s.w.hover(ui::ElementId("menu", 2));
  EXPECT_TRUE(s.w.get(ui::ElementId("menu", 2)).selected);
  s.w.click(ui::ElementId("menu", 2));
  // The menu closes at the choice but the command is deferred, so the app has to go idle before
  // `ran` is read.
  s.t.run_until_idle();
  EXPECT_EQ(s.ran, std::vector<std::string>{"发给 甲"});
  EXPECT_FALSE(s.menu.read().is_open());
}

TEST(ContextMenuView, TheKeysStepOverAFadedTargetAndEnterOnOneOnlyCloses) {
  Shown s;
  s.open({target("发给 甲", &s.ran), shown("发给 乙"), target("发给 丙", &s.ran)});
  EXPECT_TRUE(s.key("down"));
  EXPECT_TRUE(s.key("down"));
  // The first Down went from no cursor to 0, the second passed over the faded row at 1.
  EXPECT_EQ(s.menu.read().menu()->cursor, 2u);
  EXPECT_TRUE(s.key("enter"));
  EXPECT_EQ(s.ran, std::vector<std::string>{"发给 丙"});

  // Only targets that cannot be chosen: no cursor, and Enter closes the
  // menu without running anything.
  s.open({shown("发给 乙"), shown("发给 丁")});
  EXPECT_TRUE(s.key("down"));
  EXPECT_FALSE(s.menu.read().menu()->cursor);
  EXPECT_TRUE(s.key("enter"));
  // Enter without a cursor takes the same way as Escape, so `dismiss` runs as well.
  EXPECT_EQ(s.dismissed, 1);
  // The one entry comes from the first menu; this one added nothing.
  EXPECT_EQ(s.ran.size(), 1u);
  EXPECT_FALSE(s.menu.read().is_open());
}

TEST(ContextMenuView, TheTopRightCornerHangsFromThePoint) {
  Shown s;
  // The popover is at least 200 px wide, so it reaches leftwards to 500 or beyond. The point is
  // 100 px from the window's right edge, so the 8 px margin does not move it.
  s.open({item("复制")}, {{700, 40}, ui::Anchor::TopRight});
  const auto b = s.w.get("context-menu").bounds;
  EXPECT_EQ(b.right(), 700);
  EXPECT_EQ(b.y, 40);
}

TEST(ContextMenuView, ThePointerHighlightsAndAClickRunsTheRowOnce) {
  Shown s;
  s.open({item("一", &s.ran), Row::separator(), item("二", &s.ran), blocked("三")});
  s.w.hover(ui::ElementId("menu", 2));
  EXPECT_EQ(s.menu.read().menu()->cursor, 2u);
  EXPECT_TRUE(s.w.get(ui::ElementId("menu", 2)).selected);
  // A blocked row is neither highlighted nor chosen.
  s.w.hover(ui::ElementId("menu", 3));
  // Hovering a row that cannot be chosen leaves the cursor on the last row that took it, rather
  // than clearing it.
  EXPECT_EQ(s.menu.read().menu()->cursor, 2u);
  s.w.click(ui::ElementId("menu", 3));
  EXPECT_TRUE(s.ran.empty());
  ASSERT_TRUE(s.menu.read().is_open());
  // The cursor was last seen on 2, yet row 0 is the one to run: a click passes on its own row's
  // index and does not read the cursor.
  s.w.click(ui::ElementId("menu", 0));
  s.t.run_until_idle();
  EXPECT_EQ(s.ran, std::vector<std::string>{"一"});
  EXPECT_FALSE(s.menu.read().is_open());
  EXPECT_FALSE(s.w.find("context-menu"));
  EXPECT_EQ(s.menu.read().last_origin(), (Origin{{100, 80}}));
}

TEST(ContextMenuView, APressOutsideDismisses) {
  Shown s;
  s.open({item("一", &s.ran)});
  // The popover starts at x = 100 and is at most 420 px wide, so it ends by 520 and this point
  // falls on the layer behind it.
  s.w.click(ui::Point{600, 500});
  s.t.run_until_idle();
  EXPECT_EQ(s.dismissed, 1);
  EXPECT_FALSE(s.menu.read().is_open());
  EXPECT_TRUE(s.ran.empty());
}

TEST(ContextMenuView, KeysStepChooseDismissAndPassOn) {
  Shown s;
  s.open({item("一", &s.ran), Row::separator(), item("二", &s.ran)});
  EXPECT_TRUE(s.key("up"));  // no cursor: the last row
  EXPECT_EQ(s.menu.read().menu()->cursor, 2u);
  EXPECT_TRUE(s.w.get(ui::ElementId("menu", 2)).selected);
  EXPECT_TRUE(s.key("down"));  // wraps to the first
  EXPECT_EQ(s.menu.read().menu()->cursor, 0u);
  EXPECT_TRUE(s.key("down"));
  // Down went from 0 over the separator to 2, the row that Enter now chooses.
  EXPECT_TRUE(s.key("enter"));
  EXPECT_EQ(s.ran, std::vector<std::string>{"二"});
  EXPECT_FALSE(s.menu.read().is_open());
  EXPECT_FALSE(s.key("down"));  // closed: nothing to take

  s.open({item("一", &s.ran)});
  EXPECT_TRUE(s.key("escape"));
  // Exactly 1, because choosing a row in the first menu closed it without calling `dismiss`.
  EXPECT_EQ(s.dismissed, 1);
  EXPECT_FALSE(s.menu.read().is_open());

  // A letter closes the menu and goes on to whoever has the focus.
  s.open({item("一", &s.ran)});
  EXPECT_FALSE(s.key("a"));
  EXPECT_FALSE(s.menu.read().is_open());
  // Still the count from Escape: a key that is passed on closes the menu without running
  // `dismiss`.
  EXPECT_EQ(s.dismissed, 1);
  EXPECT_EQ(s.ran.size(), 1u);
}

TEST(ContextMenuView, EnterWithoutAChoosableRowOnlyCloses) {
  Shown s;
  s.open({Row::separator(), Row::note("说明"), blocked("三")});
  // The key counts as taken although there is no row to step to.
  EXPECT_TRUE(s.key("down"));
  EXPECT_FALSE(s.menu.read().menu()->cursor);
  // Space is taken too, so it does not go on to whatever holds the focus.
  EXPECT_TRUE(s.key("space"));
  EXPECT_EQ(s.dismissed, 1);
  EXPECT_FALSE(s.menu.read().is_open());
}

TEST(ContextMenuView, ASecondMenuReplacesTheFirstAndClearsItsCursor) {
  Shown s;
  s.open({item("一"), item("二")});
  // Puts the cursor on 0, an index that the second menu has as well, so a cursor carried over
  // would show up below.
  s.key("down");
  s.open({item("三")}, {{300, 300}});
  EXPECT_FALSE(s.menu.read().menu()->cursor);
  EXPECT_EQ(s.w.get(ui::ElementId("menu", 0)).label, "三");
  EXPECT_FALSE(s.w.find(ui::ElementId("menu", 1)));
  EXPECT_EQ(s.menu.read().last_origin(), (Origin{{300, 300}}));
}

// A pane that holds the keyboard and is drawn from whether it does.
struct Pane {
  ui::FocusHandle focus;
  ui::Element render(ui::Window& w, ui::Context<Pane>&) {
    // The text depends on the focus, so a press that moved the focus would make this view render
    // again and appear in the list the test reads.
    return ui::div().id("pane").size_full().track_focus(focus).child(
        ui::text(focus.is_focused(w) ? "focused" : "idle"));
  }
};

// A row that opens the menu on a right press beside the pane; both track a
// focus handle, so a press would focus either.
struct Opener {
  ut::TestApp t;
  ui::Entity<ContextMenu> menu =
      t->new_entity<ContextMenu>([&](auto&) { return ContextMenu(t.app()); });
  ui::Entity<Pane> pane = t->new_entity<Pane>([&](auto&) { return Pane{t->focus_handle()}; });
  ui::FocusHandle row = t->focus_handle();
  ut::TestWindow w = t.open({800, 600}, [this](ui::Window&) {
    return ui::div()
        .size_full()
        .relative()
        .flex_row()
        .child(ui::div()
                   .id("row")
                   .w(ui::px(200))
                   .h_full()
                   .track_focus(row)
                   .on_mouse_down(ui::MouseButton::Right,
                                  [this](const ui::MouseDownEvent& e, ui::Window&) {
                                    // Opens while the press is still being dispatched, which is
                                    // when `open` can ask the window to keep its focus. That works
                                    // for the very first menu too, because `render` notes its
                                    // window even when there is no menu to draw.
                                    menu.update([&](ContextMenu& m, ContextMenu::Cx& cx) {
                                      m.open({e.position}, {item("复制")}, cx);
                                    });
                                  }))
        .child(ui::div().flex_1().h_full().child(ui::cached_view(pane)))
        .child(ui::cached_view(menu));
  });
};

TEST(ContextMenuView, APressThatOpensTheMenuLeavesTheFocusAndRendersOnlyTheMenu) {
  Opener s;
  // Gives the pane the focus first, so that there is something for the right press to take away.
  s.w.click("pane");
  ASSERT_EQ(s.w.window().focused(), s.pane.read().focus);
  // Lets the renders caused by the click finish and then empties the list, so that the check below
  // sees what the right press caused and nothing earlier.
  s.t.run_until_idle();
  (void)s.w.take_rendered_views();
  // Looked up before the press and used again for the release, when the menu's layer already
  // covers the row.
  const auto on_row = s.w.get("row").bounds.center();
  s.w.mouse_down(on_row, ui::MouseButton::Right);
  s.t.run_until_idle();
  ASSERT_TRUE(s.w.find("context-menu"));
  EXPECT_EQ(s.w.window().focused(), s.pane.read().focus);
  // One id means one render of the menu and none of the pane.
  EXPECT_EQ(s.w.take_rendered_views(), std::vector<std::uint64_t>{s.menu.id()});
  // Letting go over the row does not focus it either.
  s.w.mouse_up(on_row, ui::MouseButton::Right);
  EXPECT_EQ(s.w.window().focused(), s.pane.read().focus);
}

}  // namespace
}  // namespace tarv::app::menus
