// Pictures the painter keeps by size (small rounded boxes drawn once per
// size and colours, the shadow of a card as big as the window) stay within
// their bounds however many sizes a window goes through while it is
// resized, and the process's memory with them; once the resizing stops
// they go and the memory is handed back.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "painter.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(ResizeMemory, PicturesKeptBySizeStayBoundedOverThousandsOfSizes) {
  // As the desktop's main sets it: big pictures are blocks of their own,
  // handed back when freed.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  testing::TestApp t;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The checkers' allocators keep freed memory in quarantine and shadow
  // every page: resident memory says nothing of the window's own here.
  GTEST_SKIP() << "resident memory is measured by the plain build";
#endif
  // Boxes whose whole-pixel size follows the window's (as a pane's
  // header buttons and badges do), each in a colour of its own.
  auto step = std::make_shared<int>(0);
  auto w = t.open({400, 300}, [step](Window&) {
    // A card with a shadow, filling the window less a margin, as a pane
    // or a dialog does.
    Element card = div()
                       .absolute()
                       .top(px(12))
                       .left(px(12))
                       .right(px(12))
                       .bottom(px(12))
                       .rounded(12)
                       .bg(rgb(0x181818))
                       .shadow(shadow_popover());
    Element root =
        div().size_full().flex_row().flex_wrap().bg(rgb(0x101010)).child(std::move(card));
    const float side = float(40 + *step % 80), tall = float(40 + *step * 7 % 80);
    for (std::uint32_t i = 0; i < 24; ++i)
      root = std::move(root).child(
          div().w(px(side)).h(px(tall)).m(px(2)).rounded(10).bg(rgb(0x203040 + i * 0x010203)));
    return root;
  });
  (void)w.window().impl().render_image();
  const long start = resident_kb();
  long most = start;
  std::size_t most_quad_bytes = 0, most_shadow_bytes = 0;
  auto& cache = w.window().impl().paint_cache;
  for (int i = 0; i < 3000; ++i) {
    *step = i;
    w.resize({float(400 + (i * 7) % 600), float(300 + (i * 13) % 500)});
    (void)w.window().impl().render_image();
    most = std::max(most, resident_kb());
    most_quad_bytes = std::max(most_quad_bytes, cache.quad_bytes);
    most_shadow_bytes = std::max(most_shadow_bytes, cache.shadow_bytes);
  }
  const long at_end = resident_kb();
  // Once the resizing stops, what it left behind goes.
  EXPECT_TRUE(
      t->run_until([&] { return cache.quads.empty() && cache.shadows.empty(); }, Millis(10000)));
  const long settled = resident_kb();
  std::printf(
      "resident: %ld kB at start, %ld kB at most over 3000 sizes, %ld kB at the end, "
      "%ld kB once settled\n",
      start, most, at_end, settled);
  EXPECT_LT(settled - start, 16 * 1024);
  EXPECT_LE(most_quad_bytes, PaintCache::quad_bytes_limit);
  EXPECT_GT(most_quad_bytes, 0u);
  EXPECT_LE(most_shadow_bytes, PaintCache::shadow_bytes_limit);
  EXPECT_GT(most_shadow_bytes, 0u);
  EXPECT_LT(most - start, 48 * 1024)
      << "resident memory grew from " << start << " kB to " << most << " kB";
}

}  // namespace
}  // namespace tarv::ui
