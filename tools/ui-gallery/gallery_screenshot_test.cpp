// The gallery page against its reference pictures.

#include <gtest/gtest.h>

#include "gallery.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/ui/window.hpp"

namespace {

using namespace tarv::ui;
namespace uit = tarv::ui::testing;

// Pictures are compared once every image on the page is decoded.
uit::GoldenResult shot(uit::TestApp& t, uit::TestWindow& w, const std::string& golden) {
  t.wait_for_images();
  return uit::compare_golden(w.window(), golden);
}

TEST(Gallery, MatchesTheReferencePictures) {
  uit::TestApp t;
  gallery::install(t.app());
  auto g = gallery::make(t.app());
  auto w = t.open({900, 1000}, g);
  auto top = shot(t, w, GALLERY_GOLDEN_DIR "/gallery-top.png");
  EXPECT_TRUE(top.ok) << top.message;
  // Scroll to the end of the page, hover a group and wait for a tooltip.
  w.scroll({450, 500}, {0, -2000});
  w.hover("labeled");
  EXPECT_TRUE(w.get("labeled-close").visible_now);
  w.hover(ElementId("icon-button", 0));
  t.advance(Millis(500));
  EXPECT_EQ(w.get("tooltip").text, "复制路径");
  auto bottom = shot(t, w, GALLERY_GOLDEN_DIR "/gallery-bottom.png");
  EXPECT_TRUE(bottom.ok) << bottom.message;
}

// At scale 2 shapes, icons and text are drawn at twice the pixels, not
// blown up from scale 1.
TEST(Gallery, MatchesTheReferencePicturesAtScale2) {
  uit::TestApp t;
  gallery::install(t.app());
  auto g = gallery::make(t.app());
  auto w = t.open({900, 1000}, g);
  w.set_scale(2);
  EXPECT_EQ(w.window().scale(), 2);
  auto top = shot(t, w, GALLERY_GOLDEN_DIR "/gallery-top@2x.png");
  EXPECT_TRUE(top.ok) << top.message;
}

// The dark appearance (as the desktop portal reports it) changes the
// chrome and the page's neutrals, at both scales.
TEST(Gallery, MatchesTheDarkReferencePictures) {
  for (float scale : {1.f, 2.f}) {
    uit::TestApp t;
    t->set_appearance(Appearance::Dark);
    gallery::install(t.app());
    auto g = gallery::make(t.app());
    auto w = t.open({900, 1000}, g);
    w.set_scale(scale);
    // Keyboard focus shows the focus ring.
    w.press("tab");
    std::string name = scale == 1 ? "/gallery-dark.png" : "/gallery-dark@2x.png";
    auto dark = shot(t, w, GALLERY_GOLDEN_DIR + name);
    EXPECT_TRUE(dark.ok) << name << ": " << dark.message;
  }
}

// The newer components: a prompt, a context menu, enter and leave, the
// keyed canvas, the variable-height list; a picture with a menu open.
TEST(Gallery, ComponentsWorkAndMatchTheirPicture) {
  uit::TestApp t;
  gallery::install(t.app());
  auto g = gallery::make(t.app());
  auto w = t.open({900, 1000}, g);
  // Bring the components into view.
  g.read().scroll.set_offset({0, -640});
  w.window().refresh();
  auto area = w.get("context-area").bounds;
  ASSERT_GT(area.width, 0);
  w.mouse_down({area.x + 40, area.center().y}, MouseButton::Right);
  w.mouse_up({area.x + 40, area.center().y}, MouseButton::Right);
  ASSERT_TRUE(w.find("context-menu"));
  w.press("down");
  w.press("down");  // past the blocked entry, onto the submenu
  w.press("right");
  ASSERT_TRUE(w.find("submenu-1"));
  auto menus = shot(t, w, GALLERY_GOLDEN_DIR "/gallery-menus.png");
  EXPECT_TRUE(menus.ok) << menus.message;
  w.press("enter");
  EXPECT_NE(w.get("context-area").text.find("项目甲"), std::string::npos);

  w.click("open-prompt");
  ASSERT_TRUE(w.open_prompt());
  auto prompt_shot = shot(t, w, GALLERY_GOLDEN_DIR "/gallery-prompt.png");
  EXPECT_TRUE(prompt_shot.ok) << prompt_shot.message;
  w.answer_prompt(2);
  EXPECT_EQ(w.get("prompt-answer-text").text, "回答 2");

  w.hover("enter-leave");
  EXPECT_NE(w.get("enter-leave").text.find("inside"), std::string::npos);
  w.mouse_move({5, 990});
  EXPECT_NE(w.get("enter-leave").text.find("outside"), std::string::npos);
  w.click("keyed-canvas");
  EXPECT_TRUE(w.find(ElementId("feed-row", 0)));
  // A click doubles a block of the long document; the one below moves down.
  float below = w.get(ElementId("document-block", 2)).bounds.y;
  w.click(ElementId("document-block", 1));
  EXPECT_TRUE(g.read().opened.contains(1));
  EXPECT_GT(w.get(ElementId("document-block", 2)).bounds.y, below);
  EXPECT_FALSE(w.find(ElementId("document-block", 500)));
}

TEST(Gallery, ButtonsCountClicksAndTabMovesFocus) {
  uit::TestApp t;
  gallery::install(t.app());
  auto g = gallery::make(t.app());
  auto w = t.open({900, 1000}, g);
  w.click(ElementId("button", 0));
  w.click(ElementId("button", 1));
  EXPECT_EQ(w.get("click-count").text, "点击 2 次");
  w.press("tab");
  EXPECT_TRUE(g.read().third.is_focused(w.window()));
  w.press("enter");
  EXPECT_EQ(w.get("click-count").text, "点击 3 次");
}

}  // namespace
