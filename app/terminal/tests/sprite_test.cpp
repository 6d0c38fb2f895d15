// Box-drawing and block sprites: geometry in device pixels by tables, and a
// sheet of every character painted offscreen against a reference picture.

#include "terminal/sprite.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"

namespace tarv::app::terminal::sprite {
namespace {

using R = std::vector<Rect>;

TEST(Sprite, StrokeWidthsAndCellSizes) {
  struct Case {
    float scale, font;
    int light;
  };
  for (const Case c : {Case{2, 13, 2}, {1, 7.5f, 1}, {1, 13, 1}, {1, 22.5f, 2}, {2, 3, 1}}) {
    EXPECT_EQ(light_stroke(c.scale, c.font), c.light) << c.scale << " " << c.font;
  }
  EXPECT_EQ(device_pixels(8.25f, 2), 17);  // 16.5 rounds away from zero
  EXPECT_EQ(device_pixels(8.2f, 1), 8);
  EXPECT_EQ(device_pixels(-1, 1), 0);
}

TEST(Sprite, CoversExactlyOneCodePointOfTheRange) {
  struct Case {
    const char* text;
    bool covered;
  };
  const Case cases[] = {{"─", true},  {"▟", true}, {"╳", true},  {"─a", false},
                        {"a", false}, {"", false}, {"☀", false}, {"\xe2\x94", false}};
  for (const auto& c : cases) EXPECT_EQ(covers(c.text), c.covered) << c.text;
}

TEST(Sprite, ArmTable) {
  using enum Weight;
  EXPECT_EQ(arms(0x2500), (Arms{None, Light, None, Light}));
  EXPECT_EQ(arms(0x251C), (Arms{Light, Light, Light, None}));
  EXPECT_EQ(arms(0x253C), (Arms{Light, Light, Light, Light}));
  EXPECT_EQ(arms(0x254B), (Arms{Heavy, Heavy, Heavy, Heavy}));
  EXPECT_EQ(arms(0x256C), (Arms{Double, Double, Double, Double}));
  EXPECT_EQ(arms(0x257F), (Arms{Heavy, None, Light, None}));
  EXPECT_FALSE(arms(0x2504));  // dash
  EXPECT_FALSE(arms(0x256D));  // arc
  EXPECT_FALSE(arms(0x2580));  // block
}

// Cells 8 x 16 device pixels with a 1-pixel light stroke: the light
// horizontal stroke is y 7..8, the vertical one x 3..4.
TEST(Sprite, LineGeometry) {
  struct Case {
    char32_t cp;
    int w, h, light;
    R rects;
  };
  const Case cases[] = {
      {0x2500, 8, 16, 1, {{3, 7, 8, 8}, {0, 7, 4, 8}}},  // ─ both arms cover the centre
      {0x253C, 8, 16, 1, {{3, 0, 4, 8}, {3, 7, 8, 8}, {3, 7, 4, 16}, {0, 7, 4, 8}}},
      {0x254B, 8, 16, 1, {{3, 0, 5, 9}, {3, 7, 8, 9}, {3, 7, 5, 16}, {0, 7, 5, 9}}},
      // ├: up arm runs to the light bottom edge, down arm starts at its top
      // edge, the right arm starts at the vertical stroke's right edge.
      {0x251C, 8, 16, 1, {{3, 0, 4, 8}, {4, 7, 8, 8}, {3, 7, 4, 16}}},
      // ╬: every double arm stops at the inner line of the crossing arm.
      {0x256C,
       8,
       16,
       1,
       {{2, 0, 3, 7},
        {4, 0, 5, 7},
        {4, 6, 8, 7},
        {4, 8, 8, 9},
        {2, 8, 3, 16},
        {4, 8, 5, 16},
        {0, 6, 3, 7},
        {0, 8, 3, 9}}},
      // Scale 2, font 13: light 2, heavy 4 device pixels.
      {0x2501, 16, 32, 2, {{7, 14, 16, 18}, {0, 14, 9, 18}}},
      {0x2502, 16, 32, 2, {{7, 0, 9, 17}, {7, 15, 9, 32}}},
  };
  for (const auto& c : cases) {
    const auto s = geometry(c.cp, c.w, c.h, c.light);
    ASSERT_TRUE(s) << std::hex << std::uint32_t(c.cp);
    EXPECT_EQ(s->rects, c.rects) << std::hex << std::uint32_t(c.cp);
    EXPECT_TRUE(s->strokes.empty());
  }
}

TEST(Sprite, DashGeometry) {
  struct Case {
    char32_t cp;
    int w, h, light;
    R rects;
  };
  const Case cases[] = {
      // gap = min(10 / 6, 4) = 1; rest 7 split 3, 2, 2 from x = 0.
      {0x2504, 10, 16, 1, {{0, 7, 3, 8}, {4, 7, 6, 8}, {7, 7, 9, 8}}},
      // Narrower than twice the dash count: one solid line.
      {0x2504, 5, 16, 1, {{0, 7, 5, 8}}},
      // Vertical dashes start at the top; the remaining space lies below:
      // gap = min(18 / 6, 4) = 3, rest 9 in three dashes of 3 at x 3..4.
      {0x2506, 8, 18, 1, {{3, 0, 4, 3}, {3, 6, 4, 9}, {3, 12, 4, 15}}},
      // Heavy double dash: thickness 2, gap = min(16 / 4, 2) = 2, rest 12.
      {0x254F, 8, 16, 1, {{3, 0, 5, 6}, {3, 8, 5, 14}}},
  };
  for (const auto& c : cases) {
    const auto s = geometry(c.cp, c.w, c.h, c.light);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rects, c.rects) << std::hex << std::uint32_t(c.cp) << " w " << c.w;
  }
}

TEST(Sprite, BlockGeometry) {
  struct Case {
    char32_t cp;
    int w, h;
    R rects;
  };
  const Case cases[] = {
      {0x2580, 9, 17, {{0, 0, 9, 9}}},   // ▀ round(8.5) = 9
      {0x2584, 9, 16, {{0, 8, 9, 16}}},  // ▄ four eighths from the bottom
      {0x2588, 9, 16, {{0, 0, 9, 16}}},  // █
      {0x258C, 9, 16, {{0, 0, 5, 16}}},  // ▌ round(4.5) = 5
      {0x258F, 9, 16, {{0, 0, 1, 16}}},  // ▏ round(1.125)
      {0x2590, 9, 16, {{4, 0, 9, 16}}},  // ▐ 9 - round(4.5)
      {0x2594, 9, 16, {{0, 0, 9, 2}}},   // ▔
      {0x2595, 9, 16, {{8, 0, 9, 16}}},  // ▕
      {0x2591, 9, 16, {{0, 0, 9, 16, 0.25f}}},
      {0x2593, 9, 16, {{0, 0, 9, 16, 0.75f}}},
      {0x259A, 9, 16, {{0, 0, 4, 8}, {4, 8, 9, 16}}},
      {0x259F, 9, 16, {{4, 0, 9, 8}, {0, 8, 4, 16}, {4, 8, 9, 16}}},
  };
  for (const auto& c : cases) {
    const auto s = geometry(c.cp, c.w, c.h, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rects, c.rects) << std::hex << std::uint32_t(c.cp);
  }
}

TEST(Sprite, ArcsAndDiagonalsArePaths) {
  const auto arc = geometry(0x256D, 8, 16, 1);  // ╭
  ASSERT_TRUE(arc);
  ASSERT_EQ(arc->strokes.size(), 1u);
  const auto& ops = arc->strokes[0].ops;
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].a, (ui::Point{3.5f, 16}));
  EXPECT_EQ(ops[1].a, (ui::Point{3.5f, 11.5f}));
  EXPECT_EQ(ops[2].c, (ui::Point{7.5f, 7.5f}));
  EXPECT_EQ(ops[3].a, (ui::Point{8, 7.5f}));
  const auto cross = geometry(0x2573, 8, 16, 1);  // ╳ two separate strokes
  ASSERT_TRUE(cross);
  ASSERT_EQ(cross->strokes.size(), 2u);
  EXPECT_EQ(cross->strokes[0].ops[0].a, (ui::Point{8.25f, -0.5f}));
  EXPECT_EQ(cross->strokes[1].ops[1].a, (ui::Point{8.25f, 16.5f}));
}

TEST(Sprite, EveryCharacterDrawsSomethingInsideItsCell) {
  for (int scale = 1; scale <= 2; ++scale) {
    const int w = device_pixels(8.4f, float(scale)), h = device_pixels(17, float(scale));
    for (char32_t cp = 0x2500; cp <= 0x259F; ++cp) {
      const auto s = geometry(cp, w, h, light_stroke(float(scale), 13));
      ASSERT_TRUE(s);
      EXPECT_FALSE(s->rects.empty() && s->strokes.empty()) << std::hex << std::uint32_t(cp);
      for (const Rect& r : s->rects) {
        EXPECT_TRUE(0 <= r.x0 && r.x0 < r.x1 && r.x1 <= w && 0 <= r.y0 && r.y0 < r.y1 && r.y1 <= h)
            << std::hex << std::uint32_t(cp);
      }
    }
  }
  EXPECT_FALSE(geometry(0x24FF, 8, 16, 1));
  EXPECT_FALSE(geometry(0x25A0, 8, 16, 1));
  const auto empty = geometry(0x2588, 0, 16, 1);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rects.empty());
}

// Every sprite on a dark sheet, 16 per row, with the cells touching so that
// joints between neighbours show; compared pixel for pixel.
TEST(SpriteSheet, MatchesItsPicture) {
  ui::testing::TestApp app;
  constexpr float cw = 9, ch = 18, font = 13;
  auto win = app.open({16 * cw + 8, 10 * ch + 8}, [&](ui::Window&) {
    return ui::div()
        .size_full()
        .bg(ui::rgb(0x15171A))
        .child(ui::canvas([](ui::Bounds, ui::Window&) {},
                          [&](ui::Bounds b, ui::PaintContext& p, ui::Window& w) {
                            for (char32_t cp = 0x2500; cp <= 0x259F; ++cp) {
                              const int i = int(cp - 0x2500);
                              paint(cp, ui::rgb(0xE8E6E3), p, b.x + 4 + (i % 16) * cw,
                                    b.y + 4 + float(i / 16) * ch, cw, ch, w.scale(), font);
                            }
                            EXPECT_FALSE(
                                paint(0x25A0, ui::rgb(0xFFFFFF), p, b.x, b.y, cw, ch, 1, font));
                          })
                   .size_full());
  });
  const auto result = ui::testing::compare_golden(
      win.window(), TARV_TEST_DATA_DIR "/golden/sprite_sheet.png", 0, 0);
  EXPECT_TRUE(result.ok) << result.message;
}

// Every rectangle sprite rasterised in device pixels at scale 1 and 2 (with
// the cells touching, so joints between neighbours show) against a
// reference sheet kept as text: '#' full, '+' shaded, '.' empty. Arcs and
// diagonals (anti-aliased paths) show as '~' over their cell.
std::string raster_sheet(float scale) {
  const float cw = 9, ch = 18, font = 13;
  const int w = device_pixels(cw, scale), h = device_pixels(ch, scale);
  const int light = light_stroke(scale, font);
  std::vector<std::string> rows(std::size_t(10 * h), std::string(std::size_t(16 * w), '.'));
  for (char32_t cp = 0x2500; cp <= 0x259F; ++cp) {
    const int i = int(cp - 0x2500), ox = (i % 16) * w, oy = (i / 16) * h;
    const auto s = geometry(cp, w, h, light);
    for (const Rect& r : s->rects) {
      for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
          rows[std::size_t(oy + y)][std::size_t(ox + x)] = r.alpha >= 1 ? '#' : '+';
        }
      }
    }
    if (!s->strokes.empty()) rows[std::size_t(oy)][std::size_t(ox)] = '~';
  }
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

TEST(SpriteSheet, DevicePixelsAtScaleOneAndTwo) {
  for (const int scale : {1, 2}) {
    const std::string golden =
        std::string(TARV_TEST_DATA_DIR) + "/golden/sprite_sheet_x" + std::to_string(scale) + ".txt";
    const std::string actual = raster_sheet(float(scale));
    if (std::getenv("UI_UPDATE_GOLDEN")) std::ofstream(golden) << actual;
    std::ifstream in(golden);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(actual, want.str()) << "scale " << scale;
  }
}

}  // namespace
}  // namespace tarv::app::terminal::sprite
