// How a session row is drawn: the bar at its left edge, the launcher's
// glyph and the pin icon, the jump key cap, the fade while dragged, which
// rows take drops, the keyboard's border; and the rows as pictured in
// light and dark.
#include <gtest/gtest.h>

#include <map>

#include "keymap/overrides.hpp"
#include "sessions.hpp"
#include "sidebar/project_row.hpp"
#include "sidebar/session_row.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::sidebar {
namespace {

namespace ut = ui::testing;
using app::testing::session;

// A fixed moment in milliseconds, so that relative times in the rows and in the reference pictures
// do not change with the day the tests run.
constexpr std::int64_t now = 1'800'000'000'000;

// Three rules in order: a row waiting under a collapsed header gets the warning bar whatever its
// pane or selection; otherwise a row shown in a pane gets a bar whose strength tells whether it is
// selected; otherwise there is none, even for a selected row.
TEST(SessionRowLooks, TheLeftBarByVariantPaneAndSelection) {
  struct Case {
    const char* name;
    RowVariant variant;
    bool in_pane;
    bool selected;
    std::optional<LeftBar> bar;
  };
  for (const auto scheme : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    // Expected colours come from the palette of the scheme under test. Shifting an RGB value left
    // by 8 frees the low byte for alpha: 0x112233 with 0x99 gives 0x11223399. The other two
    // numbers are the bar's top offset and height; 9 + 14 + 9 and 8 + 16 + 8 both make 32, so
    // either bar sits centred in a 32 px row.
    const auto& c = theme::palette(scheme);
    const Case cases[] = {
        {"a plain row", {}, false, false, std::nullopt},
        {"a selected row in no pane", {}, false, true, std::nullopt},
        {"shown in a pane, selected", {}, true, true, LeftBar{(c.text_primary << 8) | 0x99, 9, 14}},
        {"shown in a pane, not selected",
         {},
         true,
         false,
         LeftBar{(c.text_primary << 8) | 0x40, 9, 14}},
        {"waiting under a collapsed header",
         {false, true},
         false,
         false,
         LeftBar{(c.warning << 8) | 0xff, 8, 16}},
        {"waiting under a collapsed header and in a pane",
         {false, true},
         true,
         true,
         LeftBar{(c.warning << 8) | 0xff, 8, 16}},
        {"a folded row in a pane",
         {true, false},
         true,
         false,
         LeftBar{(c.text_primary << 8) | 0x40, 9, 14}},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " in scheme " + std::to_string(scheme));
      EXPECT_EQ(left_bar(k.variant, k.in_pane, k.selected, scheme), k.bar);
    }
  }
}

TEST(SessionRowLooks, JumpKeyCapsCarryTheKeyMapsLabels) {
  for (std::size_t i = 1; i <= 9; ++i)
    EXPECT_EQ(jump_label(i), keymap::label("cmd-" + std::to_string(i)));
  // The loop only shows that two functions agree; this literal fixes what they agree on.
  EXPECT_EQ(jump_label(3), "Ctrl+3");
}

// Five sessions of different kinds with the context to draw them. The drop callback holds this
// object's address, so keep an instance where it was built: a copy would still report to the
// original.
struct LookRows {
  std::vector<protocol::Session> sessions;
  RowContext cx;
  std::vector<RowVariant> variants;
  std::vector<std::string> drop_targets;

  LookRows() {
    auto pinned = session("pin", "/p");
    pinned.details.pinned = true;
    pinned.title = "发布清单";
    sessions.push_back(pinned);
    auto a = session("a", "/p");
    a.title = "修复登录跳转";
    sessions.push_back(a);
    auto b = session("b", "/p");
    b.title = "整理依赖";
    sessions.push_back(b);
    // Unread and finished in another folder, which suits the waiting variant it is given below.
    auto waiting = app::testing::finished("w", "/p-wt/x", true);
    waiting.title = "缓存失效";
    sessions.push_back(waiting);
    auto folded = session("f", "/p");
    folded.title = "旧的实验";
    sessions.push_back(folded);
    // Gives the rows an activity time of five minutes ago. A session without activity has an empty
    // time text, and the tests look for the time slot.
    for (auto& s : sessions) s.details.state_since_ms = now - 5 * 60'000;
    // Goes by position with the sessions above: the fourth row waits under a collapsed header, the
    // fifth is folded, the first three are plain. A session inserted in between needs its variant
    // at the same index.
    variants = {{}, {}, {}, {false, true}, {true, false}};
    cx.now_ms = now;
    cx.synced = true;
    // Records which rows ask to take drops and hands the row back unchanged, so the drawing is not
    // affected.
    cx.drop_target = [this](ui::Element row, const protocol::Session& s) {
      drop_targets.push_back(s.launch_id);
      return row;
    };
  }

  ui::Element draw() {
    // A window may draw more than once; starting over leaves the targets of the latest frame
    // instead of a growing list.
    drop_targets.clear();
    auto column = ui::div().id("rows").w(ui::px(260)).flex_col().p_y(ui::px(4));
    // Elements are built by value, so the column is moved into child and the result assigned back
    // for the next row.
    for (std::size_t i = 0; i < sessions.size(); ++i)
      column = std::move(column).child(session_row(sessions[i], cx, variants[i]));
    return ui::div()
        .size_full()
        .bg(ui::rgb(theme::palette(cx.scheme).panel_fill))
        .child(std::move(column));
  }
};

TEST(SessionRowLooks, GlyphPinKeyCapFadeAndDropTargets) {
  ut::TestApp t;
  LookRows r;
  // The position in this list gives the number, not the position on screen: l-a gets 1 and l-pin
  // gets 2 although the pinned row is drawn first.
  r.cx.numbered = {"l-a", "l-pin"};
  r.cx.dragging = "l-b";
  // The closure refers to the rows, so they are declared before the window and outlive it.
  auto w = t.open({300, 240}, [&](ui::Window&) { return r.draw(); });
  // The launcher's glyph and the pin are icons, not text marks.
  for (const auto& s : r.sessions) {
    const auto row = w.get(row_id(s.launch_id));
    EXPECT_EQ(row.text.find("✦"), std::string::npos) << s.launch_id;
    EXPECT_EQ(row.text.find("›"), std::string::npos) << s.launch_id;
    EXPECT_EQ(row.text.find("📌"), std::string::npos) << s.launch_id;
    ASSERT_TRUE(w.find("session-glyph-" + s.launch_id)) << s.launch_id;
    EXPECT_EQ(w.get("session-glyph-" + s.launch_id).bounds.width, 16);
  }
  ASSERT_TRUE(w.find("session-pin-l-pin"));
  EXPECT_EQ(w.get("session-pin-l-pin").bounds.width, 11);
  EXPECT_FALSE(w.find("session-pin-l-a"));
  // The jump numbers are key caps with the key map's labels, in place of
  // the times; the other rows keep theirs.
  EXPECT_EQ(w.get("session-jump-l-a").text, jump_label(1));
  EXPECT_EQ(w.get("session-jump-l-pin").text, jump_label(2));
  // A key cap takes the place of the time, so a numbered row has one or the other; l-b has no
  // number and keeps its time.
  EXPECT_FALSE(w.find("session-time-l-a"));
  EXPECT_TRUE(w.find("session-time-l-b"));
  // The dragged row fades; the others stay.
  EXPECT_FLOAT_EQ(w.get(row_id("l-b")).opacity, 0.45f);
  EXPECT_FLOAT_EQ(w.get(row_id("l-a")).opacity, 1);
  // Folded rows and the waiting row under a collapsed header take no drop.
  EXPECT_EQ(r.drop_targets, (std::vector<std::string>{"l-pin", "l-a", "l-b"}));
  // Only the collapsed block's row carries the attention bar.
  EXPECT_TRUE(w.find("session-bar-l-w"));
  EXPECT_FALSE(w.find("session-bar-l-a"));
  EXPECT_FALSE(w.find("session-bar-l-f"));
}

// The variant outranks the drag: l-f is named as the dragged row, yet keeps full opacity because
// it is folded.
TEST(SessionRowLooks, AFadedRowMustBeAPlainOne) {
  ut::TestApp t;
  LookRows r;
  r.cx.dragging = "l-f";
  auto w = t.open({300, 240}, [&](ui::Window&) { return r.draw(); });
  EXPECT_FLOAT_EQ(w.get(row_id("l-f")).opacity, 1) << "a folded row shows no drag marks";
}

TEST(SessionRowLooks, RowsShownInPanesCarryThePaneBar) {
  ut::TestApp t;
  LookRows r;
  // Two rows in panes but only one selected, so both strengths of the bar appear in the same
  // frame.
  r.cx.in_panes = {"l-a", "l-b"};
  r.cx.selected_launch = "l-a";
  auto w = t.open({300, 240}, [&](ui::Window&) { return r.draw(); });
  const auto& c = theme::palette(r.cx.scheme);
  for (const auto& [id, alpha] : {std::pair{"l-a", 0x99u}, std::pair{"l-b", 0x40u}}) {
    SCOPED_TRACE(id);
    const auto bar = w.get(std::string("session-bar-") + id);
    EXPECT_EQ(bar.bounds.width, 2);
    EXPECT_EQ(bar.bounds.height, 14);
    // Measured from the row's own top, because the column's padding and the rows above shift the
    // position in the window.
    EXPECT_EQ(bar.bounds.y - w.get(row_id(id)).bounds.y, 9);
    EXPECT_EQ(bar.background, ui::rgba((c.text_primary << 8) | alpha));
  }
  EXPECT_FALSE(w.find("session-bar-l-pin"));
}

// The rows of every kind: pinned, keyboard-focused, dragged, shown in
// panes (selected and not), with jump key caps, and the waiting row under
// a collapsed header, in light and dark.
TEST(SessionRowLooks, MatchTheReferencePicturesInLightAndDark) {
  ut::TestApp t;
  // Each scheme gets fresh rows and a fresh window, so focus and drawing state do not carry over
  // from light to dark.
  for (auto [scheme, name] : {std::pair{theme::Scheme::Light, "session-rows-light.png"},
                              std::pair{theme::Scheme::Dark, "session-rows-dark.png"}}) {
    LookRows r;
    r.cx.scheme = static_cast<std::uint8_t>(scheme);
    r.cx.selected_launch = "l-pin";
    r.cx.in_panes = {"l-pin", "l-a"};
    r.cx.numbered = {"l-pin", "l-a"};
    r.cx.dragging = "l-b";
    std::map<std::string, ui::FocusHandle> focus;
    // The row has to meet the same focus handle in each frame. A new one per draw would lose the
    // focus that the tab presses set, so a handle is created on first use and looked up
    // afterwards.
    auto handle = [&](const std::string& id) {
      auto [it, added] = focus.try_emplace(id);
      if (added) it->second = t.app().focus_handle();
      return it->second;
    };
    // Lays out the rows itself instead of calling draw, since here they must also track focus and
    // be tab stops.
    auto w = t.open({280, 180}, [&](ui::Window&) {
      r.drop_targets.clear();
      auto column = ui::div().w(ui::px(260)).flex_col().p_y(ui::px(4));
      for (std::size_t i = 0; i < r.sessions.size(); ++i) {
        auto row = session_row(r.sessions[i], r.cx, r.variants[i]);
        const auto id = row_id(r.sessions[i].launch_id);
        // The general focus ring is switched off, which leaves the row's own border as the mark to
        // be pictured.
        column = std::move(column).child(
            std::move(row).track_focus(handle(id)).tab_stop().focus_ring(false));
      }
      return ui::div()
          .size_full()
          .bg(ui::rgb(theme::palette(r.cx.scheme).panel_fill))
          .child(std::move(column));
    });
    // The keyboard reaches the second row: its border shows.
    bool reached = false;
    // Focus is read again after each press. The bound of ten makes a row that cannot be reached
    // fail the assertion below instead of looping forever.
    for (int i = 0; i < 10 && !reached; ++i) {
      w.press("tab");
      reached = w.get(row_id("l-a")).focused;
    }
    ASSERT_TRUE(reached);
    // Icons count as images; a picture taken before they have loaded would differ from the
    // reference.
    t.wait_for_images();
    // The directory macro must expand to a string literal, as it is joined with "/golden/" at
    // compile time.
    auto result = ut::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(result.ok) << result.message;
    // The app outlives this iteration but the rows and handles used by the draw closure do not, so
    // the window is closed before they go.
    w.window().remove();
  }
}

// Project rows: the one in view, the one holding the selection, one the
// keyboard reached (its border) and one being dragged (faded), in light
// and dark.
TEST(ProjectRowLooks, MatchTheReferencePicturesInLightAndDark) {
  ut::TestApp t;
  for (auto [scheme, name] : {std::pair{theme::Scheme::Light, "project-rows-light.png"},
                              std::pair{theme::Scheme::Dark, "project-rows-dark.png"}}) {
    RowContext row;
    row.scheme = static_cast<std::uint8_t>(scheme);
    row.now_ms = now;
    FrameActions actions;
    std::map<std::string, ui::FocusHandle> focus;
    // Keeps one handle per folder across frames, for the same reason as in the session row
    // pictures.
    actions.project_focus = [&](const std::string& folder) {
      auto [it, added] = focus.try_emplace(folder);
      if (added) it->second = t.app().focus_handle();
      return std::optional<ui::FocusHandle>(it->second);
    };
    actions.dragging_project = "/home/u/old";
    // Each project shows one state: app is in view, api holds the selection and an attention tone,
    // site takes the keyboard focus, old is dragged.
    std::vector<ProjectRowFacts> facts(4);
    const char* names[] = {"app", "api", "site", "old"};
    for (std::size_t i = 0; i < facts.size(); ++i) {
      facts[i].folder = std::string("/home/u/") + names[i];
      facts[i].name = names[i];
      facts[i].id = facts[i].folder;
      // The counts run from 3 to 6, so the four rows show different numbers.
      facts[i].count = 3 + i;
    }
    facts[0].in_view = true;
    facts[1].holds_selection = true;
    facts[1].tone = protocol::Tone::Attention;
    auto w = t.open({220, 140}, [&](ui::Window&) {
      auto column = ui::div().w(ui::px(200)).flex_col().p_y(ui::px(4));
      for (const auto& f : facts) column = std::move(column).child(project_row(f, row, actions));
      return ui::div()
          .size_full()
          .bg(ui::rgb(theme::palette(row.scheme).panel_fill))
          .child(std::move(column));
    });
    EXPECT_FLOAT_EQ(w.get(project_row_id("/home/u/old")).opacity, 0.45f);
    bool reached = false;
    for (int i = 0; i < 10 && !reached; ++i) {
      w.press("tab");
      // The third row carries no other mark, which leaves the keyboard's border alone on it in the
      // picture.
      reached = w.get(project_row_id("/home/u/site")).focused;
    }
    ASSERT_TRUE(reached);
    t.wait_for_images();
    auto result = ut::compare_golden(w.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name);
    EXPECT_TRUE(result.ok) << result.message;
    w.window().remove();
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
