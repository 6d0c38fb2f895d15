// The gallery page against its reference pictures.

#include <gtest/gtest.h>

#include "gallery.hpp"
#include "tarv/ui/testing.hpp"

namespace {

using namespace tarv::ui;
namespace uit = tarv::ui::testing;

TEST(Gallery, MatchesTheReferencePictures) {
  uit::TestApp t;
  gallery::install(t.app());
  auto g = gallery::make(t.app());
  auto w = t.open({900, 1000}, g);
  auto top = uit::compare_golden(w.window(), GALLERY_GOLDEN_DIR "/gallery-top.png");
  EXPECT_TRUE(top.ok) << top.message;
  // Scroll to the end of the page, hover a group and wait for a tooltip.
  w.scroll({450, 500}, {0, -2000});
  w.hover("labeled");
  EXPECT_TRUE(w.get("labeled-close").visible_now);
  w.hover(ElementId("icon-button", 0));
  t.advance(Millis(500));
  EXPECT_EQ(w.get("tooltip").text, "复制路径");
  auto bottom = uit::compare_golden(w.window(), GALLERY_GOLDEN_DIR "/gallery-bottom.png");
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
  auto top = uit::compare_golden(w.window(), GALLERY_GOLDEN_DIR "/gallery-top@2x.png");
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
    auto shot = uit::compare_golden(w.window(), GALLERY_GOLDEN_DIR + name);
    EXPECT_TRUE(shot.ok) << name << ": " << shot.message;
  }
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
