#include "terminal/cell_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tarv/ui/testing.hpp"
#include "terminal/grid.hpp"
#include "terminal/paint.hpp"

namespace tarv::app::terminal {
namespace {

bool on_device_pixels(float v, float scale) {
  const double d = double(v) * scale;
  return std::abs(d - std::round(d)) < 1e-3;
}

TEST(CellMetrics, RoundUpToDevicePixelsFromTheGlyphAndTheLineHeight) {
  struct Case {
    const char* what;
    GlyphBox m;
    float font_size, line_height, factor, scale;
    CellMetrics want;
  };
  const float third = 1.0f / 3;
  const Case cases[] = {
      // The usual terminal font: the line height decides the pitch.
      {"13px", {7.8f, 12, 3}, 13, 1.35f, 1, 1, {8, 18, 0}},
      {"13px", {7.8f, 12, 3}, 13, 1.35f, 1, 1.5f, {8, 18, 0}},
      {"13px", {7.8f, 12, 3}, 13, 1.35f, 1, 2, {8, 18, 0}},
      // A font taller than its line height: ascent plus descent decides.
      {"tall", {8.43f, 15.2f, 4.1f}, 14, 1.2f, 1, 1, {9, 20, 0}},
      {"tall", {8.43f, 15.2f, 4.1f}, 14, 1.2f, 1, 1.5f, {26 * third, 29 / 1.5f, 0}},
      {"tall", {8.43f, 15.2f, 4.1f}, 14, 1.2f, 1, 2, {8.5f, 19.5f, 0}},
      // Lengths already on device pixels stay (20 × 1.35 is 27 but for
      // float noise); at 1.5 the 27 px pitch is 40.5 device pixels.
      {"whole", {12, 18, 5}, 20, 1.35f, 1, 1, {12, 27, 0}},
      {"whole", {12, 18, 5}, 20, 1.35f, 1, 1.5f, {12, 41 / 1.5f, 0}},
      {"whole", {12, 18, 5}, 20, 1.35f, 1, 2, {12, 27, 0}},
      // A wider cell: the glyph is centred on device pixels.
      {"wider", {7.8f, 12, 3}, 13, 1.35f, 1.1f, 1, {9, 18, 1}},
      {"wider", {7.8f, 12, 3}, 13, 1.35f, 1.1f, 1.5f, {13 / 1.5f, 18, 1 / 1.5f}},
      {"wider", {7.8f, 12, 3}, 13, 1.35f, 1.1f, 2, {9, 18, 0.5f}},
      // Factors beyond the limits act as the limits.
      {"2.0 as 1.25", {8, 12, 3}, 13, 1.35f, 2, 1, {10, 18, 1}},
      {"2.0 as 1.25", {8, 12, 3}, 13, 1.35f, 2, 1.5f, {10, 18, 2 / 1.5f}},
      {"2.0 as 1.25", {8, 12, 3}, 13, 1.35f, 2, 2, {10, 18, 1}},
      {"0.5 as 0.85", {8, 12, 3}, 13, 1.35f, 0.5f, 1, {7, 18, -1}},
      {"0.5 as 0.85", {8, 12, 3}, 13, 1.35f, 0.5f, 1.5f, {11 / 1.5f, 18, -1 / 1.5f}},
      {"0.5 as 0.85", {8, 12, 3}, 13, 1.35f, 0.5f, 2, {7, 18, -0.5f}},
      // Close enough to 1: no offset, though the cell is a little wider.
      {"1.004", {7.8f, 12, 3}, 13, 1.35f, 1.004f, 2, {8, 18, 0}},
      // A font without an "M": one pixel wide at least.
      {"no M", {0, 0, 0}, 8, 1, 1, 1, {1, 8, 0}},
      {"no M", {0, 0, 0}, 8, 1, 1, 1.5f, {2 / 1.5f, 8, 0}},
      {"no M", {0, 0, 0}, 8, 1, 1, 2, {1, 8, 0}},
  };
  for (const auto& c : cases) {
    const CellMetrics got = cell_metrics(c.m, c.font_size, c.line_height, c.factor, c.scale);
    const std::string at = std::string(c.what) + " at scale " + std::to_string(c.scale);
    EXPECT_NEAR(got.cell_width, c.want.cell_width, 1e-4) << at;
    EXPECT_NEAR(got.line_pitch, c.want.line_pitch, 1e-4) << at;
    EXPECT_NEAR(got.glyph_offset, c.want.glyph_offset, 1e-4) << at;
  }
}

// Measured with the real fonts: each font, size and line height gives a
// cell no glyph is clipped by, on whole device pixels, and never a
// device pixel more than it needs.
TEST(CellMetrics, MeasuredFontsFitTheirCellsOnDevicePixels) {
  ui::testing::TestApp app;
  ui::TextSystem& text = app.app().text_system();
  const char* families[] = {"DejaVu Sans Mono", "Noto Sans Mono CJK SC", "DejaVu Sans"};
  const float sizes[] = {11, 13, 16.5f};
  const float line_heights[] = {1.0f, 1.35f, 1.6f};
  const float scales[] = {1, 1.5f, 2};
  for (const char* family : families)
    for (float size : sizes)
      for (float lh : line_heights)
        for (float scale : scales) {
          Grid grid;
          grid.font_family = family;
          grid.font_size = size;
          grid.line_height = lh;
          grid.scale = scale;
          const ui::Size cell = measure_cell(grid, text);
          const auto fm = text.metrics(family, size, grid.font_weight);
          const float advance = text.advance(family, size, U'M');
          const float tall = std::max(fm.ascent + fm.descent, size * lh);
          const std::string at = std::string(family) + " " + std::to_string(size) + "px × " +
                                 std::to_string(lh) + " at " + std::to_string(scale);
          EXPECT_TRUE(on_device_pixels(cell.width, scale)) << at << ": " << cell.width;
          EXPECT_TRUE(on_device_pixels(cell.height, scale)) << at << ": " << cell.height;
          EXPECT_GE(cell.width, advance - 1e-3f) << at;
          EXPECT_LT(cell.width, advance + 1 / scale) << at;
          EXPECT_GE(cell.height, tall - 1e-3f) << at;
          EXPECT_LT(cell.height, tall + 1 / scale) << at;
          EXPECT_EQ(grid.line_pitch, cell.height) << at;
          EXPECT_EQ(grid.glyph_offset, 0) << at;
        }
}

// The cache follows every setting it depends on.
TEST(CellMetrics, MeasuredAgainWhenASettingChanges) {
  ui::testing::TestApp app;
  ui::TextSystem& text = app.app().text_system();
  Grid grid;
  grid.scale = 2;
  const ui::Size first = measure_cell(grid, text);
  EXPECT_FLOAT_EQ(first.height, 18);  // 13 × 1.35 = 17.55, up to 18 at scale 2
  grid.line_height = 1.6f;
  EXPECT_FLOAT_EQ(measure_cell(grid, text).height, 21);  // 20.8 up to 21
  grid.cell_width_factor = 1.25f;
  const ui::Size wide = measure_cell(grid, text);
  EXPECT_GT(wide.width, first.width);
  EXPECT_GT(grid.glyph_offset, 0);
  grid.scale = 1;
  EXPECT_TRUE(on_device_pixels(measure_cell(grid, text).width, 1));
  grid.font_size = 20;
  EXPECT_GT(measure_cell(grid, text).height, 30);
}

}  // namespace
}  // namespace tarv::app::terminal
