// Theme tokens, the focus ring, inset shadows and overlay scrollbars.

#include <gtest/gtest.h>

#include <QImage>

#include "tarv/ui/testing.hpp"
#include "tarv/ui/theme.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

// Samples single pixels of a window rendered to an image and compares them with theme colours or
// brightness limits. pixel() takes logical coordinates, scales them by the device pixel ratio and
// truncates, and it fixes alpha at 1 so that results can be compared with opaque colours. The
// tests that draw read an element's bounds or a fixed point first, then send input and sample
// again. The contrast test needs no window and works on the theme tokens alone.
Rgba pixel(Window& w, float x, float y) {
  QImage img = w.impl().render_image();
  QColor c = img.pixelColor(int(x * float(img.devicePixelRatio())),
                            int(y * float(img.devicePixelRatio())));
  return Rgba{float(c.redF()), float(c.greenF()), float(c.blueF()), 1};
}

TEST(Theme, TheFocusRingMeetsThreeToOneOnAnyBackground) {
  for (const Theme* th : {&Theme::light(), &Theme::dark_theme()}) {
    for (std::uint32_t bg : {0xFFFFFFu, 0x000000u, 0x2563EBu, 0x3B82F6u, 0x1E40AFu, 0x93C5FDu,
                             0x808080u, 0xF3F4F6u, 0x1C1C1Eu, 0xDC2626u, 0x10B981u}) {
      // Ring and halo are drawn together, so it is enough that one of them stands out; the better
      // ratio is the one held to 3.
      float best = std::max(contrast_ratio(th->focus_ring, rgb(bg)),
                            contrast_ratio(th->focus_halo, rgb(bg)));
      EXPECT_GE(best, 3.f) << (th->dark ? "dark on " : "light on ") << std::hex << bg;
    }
    // Ring and halo stand apart from each other too.
    EXPECT_GE(contrast_ratio(th->focus_ring, th->focus_halo), 3.f);
  }
}

TEST(Theme, KeyboardFocusPaintsTheRingOutsideTheElement) {
  testing::TestApp t;
  auto fh = t->focus_handle();
  auto w = t.open({200, 100}, [&](Window&) {
    return div().size_full().p(px(20)).child(
        div().id("button").w(px(80)).h(px(30)).bg(rgb(0x2563EB)).track_focus(fh).tab_stop());
  });
  // Read once and reused after focus changes, so the samples hold only while the ring takes no
  // layout space. With the left edge at 20 they fall at 17, in the ring, and 18.5, in the halo
  // between ring and button.
  Bounds b = w.get("button").bounds;
  const Theme& th = t->theme();
  EXPECT_EQ(pixel(w.window(), b.x - 3, b.center().y).to_u32(), rgb(0xFFFFFF).to_u32());
  w.press("tab");
  EXPECT_EQ(pixel(w.window(), b.x - 3, b.center().y).to_u32(), th.focus_ring.to_u32());
  EXPECT_EQ(pixel(w.window(), b.x - 1.5f, b.center().y).to_u32(), th.focus_halo.to_u32());
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  // Focus from a click shows no ring.
  w.click("button");
  EXPECT_EQ(pixel(w.window(), b.x - 3, b.center().y).to_u32(), rgb(0xFFFFFF).to_u32());
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
}

TEST(Theme, InsetShadowsDarkenTheInsideEdge) {
  testing::TestApp t;
  auto w = t.open({200, 100}, [&](Window&) {
    return div().size_full().p(px(20)).child(
        div().id("well").w(px(100)).h(px(50)).bg(white()).shadow(
            {BoxShadow{rgba(0x000000FF), {0, 4}, 6, 0, true}}));
  });
  Bounds b = w.get("well").bounds;
  Rgba top = pixel(w.window(), b.center().x, b.y + 1);
  // Below the centre, since the shadow is shifted 4 down and reaches further in from the top edge.
  Rgba middle = pixel(w.window(), b.center().x, b.center().y + 10);
  Rgba outside = pixel(w.window(), b.center().x, b.y - 2);
  EXPECT_LT(top.r, 0.5f);       // dark along the top inside
  EXPECT_GT(middle.r, 0.95f);   // clear in the middle
  EXPECT_GT(outside.r, 0.99f);  // nothing outside the box
}

TEST(Theme, ScrollbarsShowOnScrollAndHoverThenHide) {
  testing::TestApp t;
  auto w = t.open({200, 200}, [&](Window&) {
    // 40 rows of 20 make 800 in a list 200 high; without flex_shrink_0 the rows could be squeezed
    // instead of overflowing.
    auto col = div().id("list").size_full().flex_col().overflow_y_scroll();
    for (int i = 0; i < 40; ++i)
      col = std::move(col).child(div().h(px(20)).flex_shrink_0().child(text(std::to_string(i))));
    return div().size_full().flex_row().child(std::move(col));
  });
  const Theme& th = t->theme();
  auto thumb_at = [&] { return pixel(w.window(), 195, 10).to_u32(); };
  EXPECT_EQ(thumb_at(), rgb(0xFFFFFF).to_u32());
  // A small step of the 600 available keeps the thumb near the top, where y = 10 still hits it.
  w.scroll({100, 100}, {0, -10});
  EXPECT_NE(thumb_at(), rgb(0xFFFFFF).to_u32());  // the thumb, near the top
  w.mouse_move({300, 300});                       // leave
  t.advance(Millis(1000));
  w.get("list");
  EXPECT_EQ(thumb_at(), rgb(0xFFFFFF).to_u32());
  EXPECT_LT(w.kept_painting_mismatch(), 1e-4);
  w.mouse_move({100, 100});  // hover shows it again
  EXPECT_NE(thumb_at(), rgb(0xFFFFFF).to_u32());
  (void)th;
}

}  // namespace
}  // namespace tarv::ui
