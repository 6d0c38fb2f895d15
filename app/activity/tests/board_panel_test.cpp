// The activity board as drawn: the wall button with its count, label and
// tooltip, the cards' wall button and wall mark, their launcher glyph and
// right-button menu, "current" only while the selected run is what the
// window shows; and the board as pictured in light and dark.
#include "activity/board_panel.hpp"

#include <gtest/gtest.h>

#include "sessions.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::activity {
namespace {

namespace ut = ui::testing;
using app::testing::finished;
using app::testing::session;
using app::testing::working;

// A fixed clock in milliseconds, so the ages on the cards do not depend on when the tests run.
constexpr std::int64_t now = 1'800'000'000'000;

// Count 0 has texts of its own: the label drops the bracketed number and the tooltip says that no
// session is waiting. The card texts take whether the card is on the wall now, so false gives the
// offer to add it.
TEST(ActivityPanelTexts, WallButtonAndCardWallButton) {
  EXPECT_EQ(wall_button_label(0), "铺进多项目分屏");
  EXPECT_EQ(wall_button_tooltip(0), "当前没有等待介入、运行中或未读完成的会话");
  EXPECT_EQ(wall_button_label(3), "铺进多项目分屏 (3)");
  EXPECT_EQ(wall_button_tooltip(3), "将最需要关注的 3 个会话一键铺进多项目分屏（最多 6 格）");
  EXPECT_EQ(card_wall_label(false), "加入多项目分屏");
  EXPECT_EQ(card_wall_tooltip(false), "加入多项目分屏");
  EXPECT_EQ(card_wall_label(true), "移出多项目分屏");
  EXPECT_EQ(card_wall_tooltip(true), "已在多项目分屏中 · 点击移出");
  EXPECT_EQ(search_placeholder, "搜索会话、项目或上下文…");
}

// The data one panel is drawn from, with actions that only write to a log. The callbacks capture
// this, so an instance must stay where it was built and outlive the window that draws it.
struct BoardDrawn {
  std::vector<protocol::Session> sessions;
  std::vector<protocol::Workspace> workspaces;
  std::vector<sidebar::ProjectGroup> groups;
  Board board;
  PanelContext cx;
  PanelActions actions;
  // One line per action in the order they ran; comparing the whole log also shows that no other
  // action ran.
  std::vector<std::string> log;
  // Launch ids that count as being on the wall. Tests fill it themselves, as toggling only logs
  // and leaves it unchanged.
  std::vector<std::string> wall;

  // Busy gives one waiting, one working and one finished session; otherwise there are none, though
  // both projects still exist.
  explicit BoardDrawn(bool busy) {
    if (busy) {
      auto asking = session("ask", "/home/u/app");
      asking.agent_state = domain::AgentState::Waiting;
      asking.title = "修复登录跳转";
      sessions.push_back(asking);
      auto run = working("run", "/home/u/api");
      run.title = "整理依赖";
      sessions.push_back(run);
      auto done = finished("done", "/home/u/app", true);
      done.title = "缓存失效";
      sessions.push_back(done);
    }
    // Puts each state change 240,000 ms before the fixed clock, so the cards have a steady age of
    // four minutes.
    for (auto& s : sessions) s.details.state_since_ms = now - 4 * 60'000;
    for (const auto* p : {"/home/u/app", "/home/u/api"}) {
      protocol::Workspace w;
      w.id = w.path = p;
      workspaces.push_back(w);
      // Drops the eight characters of "/home/u/", which leaves "app" and "api" as the group names.
      groups.push_back({p, std::string(p).substr(8)});
    }
    cx.now_ms = now;
    cx.synced = true;
    cx.workspaces = workspaces;
    cx.in_wall = [this](const std::string& launch) {
      return std::ranges::find(wall, launch) != wall.end();
    };
    actions.select = [this](const std::string& l) { log.push_back("select:" + l); };
    actions.open_wall = [this](const std::vector<std::string>& ls) {
      std::string line = "wall";
      for (const auto& l : ls) line += ":" + l;
      log.push_back(line);
    };
    // The flag is the state before the click: a card already on the wall logs "off:", another one
    // "on:".
    actions.toggle_wall = [this](const std::string& l, bool in) {
      log.push_back((in ? "off:" : "on:") + l);
    };
    actions.menu = [this](const std::string& l, ui::Point, ui::Window& w) {
      log.push_back("menu:" + l);
      // The menu opens at a fixed point, not where the click fell, which keeps its place in the
      // reference pictures steady.
      w.show_context_menu(
          {300, 120},
          {ui::ContextMenuItem::item("重命名…", [] {}), ui::ContextMenuItem::item("置顶", [] {}),
           ui::ContextMenuItem::separator(), ui::ContextMenuItem::item("归档", [] {})});
    };
  }

  // Projects the sessions afresh on each draw, so a test can change the fixture's fields and see
  // them after a refresh. The projection is kept in a member and therefore stays alive after the
  // element has been returned.
  ui::Element draw() {
    TriageInputs in;
    in.sessions = sessions;
    in.groups = groups;
    in.workspaces = workspaces;
    in.synced = true;
    projection = project_triage(in);
    return ui::div()
        .size_full()
        .flex_row()
        .bg(ui::rgb(theme::palette(cx.scheme).base_fill))
        .child(ui::div()
                   .w(ui::px(cx.width))
                   .h_full()
                   .flex_col()
                   .child(activity_panel(projection, board, cx, actions,
                                         ui::div().id("search").flex_1())));
  }
  TriageProjection projection;
};

// One click makes a single open_wall call with all three launch ids, the waiting run first, then
// the working and the finished one. The button shows the bare number while its label spells out
// the action.
TEST(ActivityPanel, TheWallButtonLaysOutTheSessionsThatNeedTheUser) {
  ut::TestApp t;
  BoardDrawn d(true);
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  ASSERT_TRUE(w.find("activity-open-wall"));
  const auto button = w.get("activity-open-wall");
  EXPECT_EQ(button.label, "铺进多项目分屏 (3)");
  EXPECT_EQ(button.text, "3");
  EXPECT_EQ(button.bounds.height, 28);
  w.click("activity-open-wall");
  EXPECT_EQ(d.log, (std::vector<std::string>{"wall:l-ask:l-run:l-done"}));
}

// Without sessions the button stays in place but faded, and the empty log shows that a click does
// not open a wall with nothing on it.
TEST(ActivityPanel, AnEmptyWallButtonIsFadedAndDoesNothing) {
  ut::TestApp t;
  BoardDrawn d(false);
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  const auto button = w.get("activity-open-wall");
  EXPECT_EQ(button.label, "铺进多项目分屏");
  EXPECT_EQ(button.text, "");
  EXPECT_FLOAT_EQ(button.opacity, 0.45f);
  w.click("activity-open-wall");
  EXPECT_TRUE(d.log.empty());
}

TEST(ActivityPanel, CardsAddToAndTakeOffTheWallWithoutOpening) {
  ut::TestApp t;
  BoardDrawn d(true);
  // Puts one run on the wall and leaves the other off, so both directions of the toggle are
  // covered by one drawing.
  d.wall = {"l-run"};
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  EXPECT_TRUE(w.find("activity-in-wall-l-run"));
  EXPECT_FALSE(w.find("activity-in-wall-l-ask"));
  EXPECT_EQ(w.get("activity-wall-l-run").label, "移出多项目分屏");
  EXPECT_EQ(w.get("activity-wall-l-ask").label, "加入多项目分屏");
  w.hover("activity-card-l-ask");
  w.click("activity-wall-l-ask");
  w.hover("activity-card-l-run");
  w.click("activity-wall-l-run");
  // A click that also reached the card would add a "select:" line and break this equality.
  EXPECT_EQ(d.log, (std::vector<std::string>{"on:l-ask", "off:l-run"}))
      << "the card's own click never ran";
}

// Each quick action is a hover group of its own, named by its run.
TEST(ActivityPanel, QuickActionsAreHoverGroupsOfTheirRun) {
  ut::TestApp t;
  BoardDrawn d(true);
  for (auto& s : d.sessions) s.details.marked_unread = true;
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  // Pairs an element id with its expected hover group. Both end in the launch id, which keeps the
  // groups of different cards apart.
  const std::pair<const char*, const char*> buttons[] = {
      {"activity-read-l-done", "activity-read-btn-l-done"},
      {"activity-wall-l-done", "activity-wall-btn-l-done"},
  };
  for (const auto& [id, group] : buttons) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(w.find(id));
    EXPECT_EQ(w.get(id).group, group);
  }
}

TEST(ActivityPanel, AHoveredCardsQuickActionsTakeThePlaceOfItsAge) {
  ut::TestApp t;
  BoardDrawn d(true);
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  ASSERT_TRUE(w.find("activity-age-l-ask"));
  EXPECT_TRUE(w.get("activity-age-l-ask").visible_now);
  w.hover("activity-card-l-ask");
  const auto wall = w.get("activity-wall-l-ask");
  const auto age = w.get("activity-age-l-ask");
  ASSERT_TRUE(wall.visible_now);
  // Two boxes overlap when each starts before the other ends, on both axes. Edges that only touch
  // do not count: a button ending at 320 and an age starting at 320 pass.
  const bool overlap = wall.bounds.x < age.bounds.x + age.bounds.width &&
                       age.bounds.x < wall.bounds.x + wall.bounds.width &&
                       wall.bounds.y < age.bounds.y + age.bounds.height &&
                       age.bounds.y < wall.bounds.y + wall.bounds.height;
  // Either way out is accepted: the age may be hidden or may lie clear of the button.
  EXPECT_TRUE(!overlap || !age.visible_now) << "the quick actions cover a visible age";
  // Moving the pointer to another card must bring the first card's age back.
  w.hover("activity-card-l-run");
  EXPECT_TRUE(w.get("activity-age-l-ask").visible_now);
}

TEST(ActivityPanel, CardsShowTheLauncherGlyphAndOpenTheRowMenu) {
  ut::TestApp t;
  BoardDrawn d(true);
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  for (const auto* l : {"l-ask", "l-run", "l-done"}) {
    SCOPED_TRACE(l);
    ASSERT_TRUE(w.find(std::string("activity-glyph-") + l));
    EXPECT_EQ(w.get(std::string("activity-glyph-") + l).bounds.width, 13);
    // The glyph is an element of its own, so neither of these characters may turn up in the card's
    // text.
    const auto card = w.get(std::string("activity-card-") + l).text;
    EXPECT_EQ(card.find("✦"), std::string::npos);
    EXPECT_EQ(card.find("›"), std::string::npos);
  }
  // Cards take the panel's width, less the list's padding.
  const auto card = w.get("activity-card-l-run").bounds;
  EXPECT_GE(card.width, d.cx.width - 16);
  // Clicks a little inside the card's corner. The log then holds the menu line alone, so the right
  // button does not select the card as well.
  w.click({card.x + 40, card.y + 10}, ui::MouseButton::Right);
  EXPECT_EQ(d.log, (std::vector<std::string>{"menu:l-run"}));
}

// The selected launch stays the same throughout; only selection_shown changes. The first half
// relies on that flag being true in a fresh PanelContext.
TEST(ActivityPanel, TheCurrentCardOnlyWhileTheSelectionIsShown) {
  ut::TestApp t;
  BoardDrawn d(true);
  d.cx.selected_launch = "l-run";
  auto w = t.open({420, 600}, [&](ui::Window&) { return d.draw(); });
  const auto fill = ui::rgba(theme::palette(d.cx.scheme).selected_fill);
  EXPECT_EQ(w.get("activity-card-l-run").background, fill);
  EXPECT_TRUE(w.get("activity-card-l-run").selected);
  // The settings or archived page, or a wall without a layout, covers it.
  d.cx.selection_shown = false;
  // The fixture is plain data that the window does not watch, so the change shows only after a
  // redraw.
  w.window().refresh();
  EXPECT_NE(w.get("activity-card-l-run").background, fill);
  EXPECT_FALSE(w.get("activity-card-l-run").selected);
}

// The board with the wall button counting three sessions, one card on
// the wall, the current card, and a card's menu open.
TEST(ActivityPanel, MatchesTheReferencePicturesInLightAndDark) {
  ut::TestApp t;
  for (auto [scheme, name] : {std::pair{theme::Scheme::Light, "activity-panel-light.png"},
                              std::pair{theme::Scheme::Dark, "activity-panel-dark.png"}}) {
    // A new fixture for each scheme, so nothing carries over from the light picture to the dark
    // one.
    BoardDrawn d(true);
    d.cx.scheme = static_cast<std::uint8_t>(scheme);
    d.cx.selected_launch = "l-ask";
    d.wall = {"l-run"};
    auto w = t.open({460, 420}, [&](ui::Window&) { return d.draw(); });
    const auto card = w.get("activity-card-l-done").bounds;
    w.click({card.x + 40, card.y + 10}, ui::MouseButton::Right);
    ASSERT_TRUE(w.window().is_menu_open());
    // Images must have loaded before the comparison, or the picture could be taken without them.
    t.wait_for_images();
    auto r = ut::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(r.ok) << r.message;
    // The draw callback refers to this iteration's fixture while the app lives on into the next,
    // so the window has to go first.
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::activity
