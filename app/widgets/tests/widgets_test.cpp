/*
 * Runs the shared widgets in test windows and checks them in three ways: a gallery compared with
 * stored pictures, properties read from elements by id, and simulated pointer input. Tests that
 * depend on the tooltip delay advance the test clock and do not wait. The splitter tests trace
 * exact pixel positions, since the hit areas deliberately reach beyond their tracks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/ui/app.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"
#include "widgets/splitters.hpp"

namespace tarv::ui {
namespace {

namespace uit = tarv::ui::testing;

// A plus sign in the icons' frame: a stroke drawing in a 24-unit box.
const std::string kPlus =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" )"
    R"(stroke-linejoin="round"><path d="M12 5v14M5 12h14"/></svg>)";

std::string golden(const std::string& name) {
  return std::string(TARV_TEST_DATA_DIR) + "/golden/" + name;
}

// One page with every widget in a fixed state, so that a picture can cover them together. Some
// splitters are active and others idle, which shows both looks without a pointer, and their
// listeners are null because nothing is pressed. A change to any widget's look here changes the
// reference pictures too.
Element gallery(const theme::Palette& p) {
  auto row = [] { return div().flex_row().items_center().gap(px(10)); };
  return div()
      .size_full()
      .flex_col()
      .gap(px(14))
      .p(px(16))
      .bg(rgb(p.base_fill))
      .text_color(rgb(p.text_primary))
      .text_size(px(13))
      .child(row()
                 .child(icon_button(p, kPlus, "icon", "新建"))
                 .child(text_button(p, "文本按钮", "text"))
                 .child(tool_button(p, kPlus, "tool-on", "活动", true))
                 .child(tool_button(p, kPlus, "tool-off", "设置", false))
                 .child(labeled_button(p, kPlus, "新建会话", "labeled")))
      .child(row()
                 .child(primary_button(p, kPlus, "开始", "primary"))
                 .child(secondary_button(p, kPlus, "取消", "secondary"))
                 .child(kbd(p, "Ctrl+Shift+T"))
                 .child(pill("运行中", 0x10B981))
                 .child(pill("失败", p.failure))
                 .child(caption(p, "说明文字")))
      .child(row()
                 .h(px(120))
                 .items_start()
                 .child(popover(p).w(px(220)).p(px(10)).child(text("弹出层内容")))
                 .child(Tip{"提示：拖动调宽 · 双击恢复默认", p}.render()))
      .child(div()
                 .flex_row()
                 .h(px(120))
                 .child(div().w(px(60)).h_full().bg(rgb(p.panel_fill)))
                 .child(splitter(p, "split", true, nullptr))
                 .child(div().w(px(60)).h_full().bg(rgb(p.panel_fill)))
                 .child(pane_splitter(p, "pane-split", true, false, nullptr, 6))
                 .child(div().w(px(60)).h_full().bg(rgb(p.panel_fill)))
                 .child(inner_vertical_splitter(p, "inner-split", false, nullptr))
                 .child(div()
                            .w(px(160))
                            .h_full()
                            .flex_col()
                            .child(div().flex_1().bg(rgb(p.panel_fill)))
                            .child(horizontal_splitter(p, "h-split", true, nullptr))
                            .child(div().flex_1().bg(rgb(p.panel_fill)))));
}

class Widgets : public ::testing::Test {
 protected:
  // Runs before each test body, though after the fixture's members are constructed.
  void SetUp() override { uit::ensure_qt(); }
  uit::TestApp app;
};

TEST_F(Widgets, GalleryMatchesItsReferencePictures) {
  const std::vector<std::pair<theme::Scheme, std::string>> schemes = {
      {theme::Scheme::Light, "widgets-light.png"}, {theme::Scheme::Dark, "widgets-dark.png"}};
  for (const auto& [scheme, file] : schemes) {
    // The scheme is captured by value, and palette() returns a reference to a constant table, so
    // nothing the view reads can expire while the window is open.
    auto w = app.open({640, 420}, [scheme](Window&) { return gallery(theme::palette(scheme)); });
    auto result = uit::compare_golden(w.window(), golden(file));
    EXPECT_TRUE(result.ok) << file << ": " << result.message;
    // Each scheme gets a window of its own, closed before the next one opens.
    w.window().remove();
  }
}

TEST_F(Widgets, ButtonsAreLabelledButtons) {
  const auto& p = theme::LIGHT;
  // Capturing `p` by reference is fine here, as it names a table with static storage.
  auto w = app.open({400, 100}, [&](Window&) {
    return div()
        .flex_row()
        .child(icon_button(p, kPlus, "icon", ""))
        .child(tool_button(p, kPlus, "tool", "活动", true))
        .child(primary_button(p, kPlus, "开始", "primary"));
  });
  auto icon = w.get("icon");
  EXPECT_EQ(icon.role, Role::Button);
  // An empty label is kept as it is, and the element still has the button role.
  EXPECT_EQ(icon.label, "");
  EXPECT_FLOAT_EQ(icon.bounds.width, 28);
  EXPECT_FLOAT_EQ(icon.bounds.height, 28);
  auto tool = w.get("tool");
  EXPECT_TRUE(tool.selected);
  EXPECT_EQ(tool.label, "活动");
  // Both colours are compared as packed words, so the alpha of the translucent fill is checked as
  // well.
  EXPECT_EQ(tool.background.to_u32(), rgba(p.selected_fill).to_u32());
  auto primary = w.get("primary");
  EXPECT_FLOAT_EQ(primary.bounds.height, 32);
  EXPECT_EQ(primary.background.to_u32(), rgb(p.accent).to_u32());
}

TEST_F(Widgets, InactiveToolButtonFillsOnlyWhileHovered) {
  const auto& p = theme::DARK;
  auto w = app.open({200, 100}, [&](Window&) {
    return div().p(px(10)).child(tool_button(p, kPlus, "tool", "设置", false));
  });
  // Read before the pointer arrives; the same query after the hover returns the fill with the
  // hover style applied.
  EXPECT_TRUE(w.get("tool").background.transparent());
  w.hover("tool");
  EXPECT_EQ(w.get("tool").background.to_u32(), rgba(p.hover_fill).to_u32());
}

TEST_F(Widgets, PillTintsItsTone) {
  auto w =
      app.open({200, 60}, [](Window&) { return div().child(pill("完成", 0x10B981).id("pill")); });
  // The tone moves up by 8 bits and 0x26 fills the low byte, so the background is the tone at
  // 38/255, about 15%.
  EXPECT_EQ(w.get("pill").background.to_u32(), 0x10B98126u);
}

TEST_F(Widgets, PopoverShadowsDependOnlyOnLightness) {
  auto light = popover_shadow(theme::Scheme::Light);
  auto dark = popover_shadow(theme::Scheme::Dark);
  auto black = popover_shadow(theme::Scheme::Black);
  // An ASSERT, because the lines below index both entries and must not run on a shorter list.
  ASSERT_EQ(light.size(), 2u);
  EXPECT_FLOAT_EQ(light[0].color.a, 0.14f);
  EXPECT_FLOAT_EQ(light[1].color.a, 0.08f);
  // Compares the whole lists, so the offset, blur and spread checked on the dark shadows below
  // hold for the black scheme too.
  EXPECT_EQ(dark, black);
  EXPECT_FLOAT_EQ(dark[0].color.a, 0.5f);
  EXPECT_FLOAT_EQ(dark[1].color.a, 0.35f);
  EXPECT_EQ(dark[0].offset, (Point{0, 12}));
  EXPECT_FLOAT_EQ(dark[0].blur, 14);
  EXPECT_FLOAT_EQ(dark[0].spread, -6);
}

TEST_F(Widgets, TipsAreBuiltAnewOnEveryShow) {
  auto build = tip("很长的提示文字会在三百六十像素处换行，" + std::string(200, 'x') + " 结束");
  Element a = build();
  Element b = build();
  // Both elements are still alive here, so different addresses mean separate data and not reused
  // memory.
  EXPECT_NE(&a.data(), &b.data());
  auto w = app.open({800, 200},
                    [build](Window&) { return div().items_start().child(build().id("tip")); });
  auto box = w.get("tip").bounds;
  // The limit is 360 px with half a pixel of slack. The long run of x's pushes the text past that
  // width, so the height check below shows that it wraps and is not cut to a single line.
  EXPECT_LE(box.width, 360.5f);
  EXPECT_GT(box.height, 40);
}

TEST_F(Widgets, IconButtonShowsItsLabelAsAHoverTip) {
  auto w = app.open({300, 200}, [](Window&) {
    return div().p(px(20)).child(icon_button(theme::LIGHT, kPlus, "new", "新建会话"));
  });
  w.hover("new");
  // The tip appears only after the framework's hover delay, which 600 ms of test time is enough to
  // pass.
  app.advance(Millis(600));
  auto tip = w.find("tooltip");
  // Stops the test when there is no tip, since the next lines dereference the result.
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "新建会话");
  // The tip is its own box, in the palette's colours: the window only
  // places it, with no box of its own around it.
  EXPECT_TRUE(tip->background.transparent());
  w.window().remove();
  auto dark = app.open({300, 200}, [](Window&) {
    return div().p(px(20)).child(icon_button(theme::DARK, kPlus, "new", "新建会话"));
  });
  dark.hover("new");
  app.advance(Millis(600));
  ASSERT_TRUE(dark.find("tooltip"));
  EXPECT_TRUE(dark.get("tooltip").background.transparent());
}

TEST_F(Widgets, PlainTextTipsKeepTheWindowsBox) {
  auto w = app.open({300, 200}, [](Window&) {
    // Passes a plain string where the icon button's tip brings a box of its own, so this time the
    // window has to supply the background.
    return div().p(px(20)).child(div().id("plain").size(px(20)).tooltip("复制路径"));
  });
  w.hover("plain");
  app.advance(Millis(600));
  auto tip = w.find("tooltip");
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->text, "复制路径");
  EXPECT_FALSE(tip->background.transparent());
}

// `hit_left` is counted from the track's left edge, not from the window's.
struct PaneGeometry {
  float width, hit_left, hit_width;
};

TEST_F(Widgets, PaneSplitterCentresItsHitArea) {
  // The hit is at least 12 px wide and shares its centre with the track: width 8 gives (8 - 12) /
  // 2 = -2, while width 20 needs no widening and starts at 0.
  const std::vector<PaneGeometry> cases = {{6, -3, 12}, {8, -2, 12}, {20, 0, 20}};
  for (const auto& c : cases) {
    auto w = app.open({300, 200}, [&](Window&) {
      return div()
          .flex_row()
          .h_full()
          .child(div().w(px(100)))
          .child(pane_splitter(theme::DARK, "pane", false, false, nullptr, c.width));
    });
    auto hit = w.get("pane").bounds;
    // The box before the splitter is 100 px wide, so the track starts at x = 100 and a 6 px one
    // has its hit area at 97.
    EXPECT_FLOAT_EQ(hit.x, 100 + c.hit_left) << c.width;
    EXPECT_FLOAT_EQ(hit.width, c.hit_width) << c.width;
    w.window().remove();
  }
}

// In two parts, the hit area drawn by the region after the track keeps
// its half over that region, though the region takes presses itself.
TEST_F(Widgets, APaneSplittersHitAreaDrawnByTheNextRegionIsPressedOnItsWholeWidth) {
  // Declared before the window, because the listeners hold references to both lists.
  std::vector<float> handle, region;
  auto w = app.open({300, 200}, [&](Window&) {
    // The parts are built inside the view function, so each render has fresh ones to move from.
    auto parts = pane_splitter_parts(
        theme::DARK, "pane", false, false,
        [&](const MouseDownEvent& e, Window&) { handle.push_back(e.position.x); }, 6);
    return div()
        .flex_row()
        .h_full()
        .child(div().w(px(100)))
        .child(std::move(parts.track))
        .child(div()
                   .id("next")
                   .relative()
                   .flex_1()
                   .h_full()
                   .child(div().size_full().on_mouse_down(
                       MouseButton::Left,
                       [&](const MouseDownEvent& e, Window&) { region.push_back(e.position.x); }))
                   .child(std::move(parts.hit_area)));
  });
  auto hit = w.get("pane").bounds;
  // The track covers 100 to 106 and the region starts at 106, so the hit area's left of -9 puts it
  // at 97, ending at 109.
  EXPECT_FLOAT_EQ(hit.x, 97);
  EXPECT_FLOAT_EQ(hit.width, 12);
  EXPECT_FLOAT_EQ(w.get("next").bounds.x, 106);
  // The points fall before the track, on it, and twice over the region. All four must reach the
  // handle, and the region's own listener must hear none of them.
  for (const float x : {97.5f, 103.f, 106.5f, 108.5f}) w.click(Point{x, 100});
  EXPECT_EQ(handle, (std::vector<float>{97.5f, 103.f, 106.5f, 108.5f}));
  EXPECT_TRUE(region.empty());
  // Half a pixel past the hit area's end at 109, the press goes to the region again.
  w.click(Point{109.5f, 100});
  EXPECT_EQ(region, (std::vector<float>{109.5f}));
}

TEST_F(Widgets, SplittersHearOnlyLeftPressesWithTheirClickCounts) {
  std::vector<int> counts;
  auto w = app.open({300, 200}, [&](Window&) {
    return div()
        .flex_row()
        .h_full()
        .child(div().w(px(100)))
        .child(splitter(theme::LIGHT, "split", false, [&](const MouseDownEvent& e, Window&) {
          counts.push_back(e.click_count);
        }));
  });
  auto hit = w.get("split").bounds;
  // The track starts at 100 and the hit area 3 px before it.
  EXPECT_FLOAT_EQ(hit.x, 97);
  EXPECT_FLOAT_EQ(hit.width, 10);
  // Other buttons go first, while the list is still empty, so a stray call cannot be mistaken for
  // a left press.
  w.click(hit.center(), MouseButton::Right);
  w.click(hit.center(), MouseButton::Middle);
  EXPECT_TRUE(counts.empty());
  w.click(hit.center());
  // A second click at the same point, with no time advanced between, arrives with count 2, which
  // is how a listener can tell a double click.
  w.click(hit.center());
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace tarv::ui
