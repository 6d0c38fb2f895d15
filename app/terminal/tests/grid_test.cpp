#include "terminal/grid.hpp"

#include <gtest/gtest.h>

#include "terminal/legible.hpp"
#include "terminal/row_paint.hpp"

namespace tarv::app::terminal {
namespace {

TEST(GridFit, GlyphsStartAtTheCellEdgeUnlessTheWidthFactorMovesThem) {
  struct Case {
    float cell_width, advance, factor, scale, offset;
  };
  const Case cases[] = {
      {8, 7.8f, 1.0f, 1, 0},          // the font's own width, rounded up
      {8, 7.8f, 1.004f, 2, 0},        // close enough to 1
      {9, 7.8f, 1.1f, 1, 1},          // round(0.6) on device pixels
      {9, 7.8f, 1.1f, 2, 0.5f},       // round(1.2) / 2
      {7, 7.8f, 0.9f, 1, 0},          // round(-0.4)
      {6.5f, 7.8f, 0.85f, 2, -0.5f},  // half away from zero: round(-1.3) / 2
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(glyph_offset(c.cell_width, c.advance, c.factor, c.scale), c.offset)
        << c.cell_width << " " << c.factor << " " << c.scale;
}

TEST(GridFit, ColumnsRowsAndOrigin) {
  struct Case {
    ui::Bounds bounds;
    float cw, ch, scale;
    GridSize size;
    ui::Point origin;
  };
  const Case cases[] = {
      {{0, 0, 836, 28 + 18 * 10}, 8, 18, 1, {100, 10}, {18, 14}},
      {{0, 0, 30, 10}, 8, 18, 1, {2, 1}, {18, 14}},
      {{0, 0, 900, 10000}, 8, 18, 1, {108, 300}, {18, 14 + (10000 - 28 - 5400) / 2.0f}},
      {{10.3f, 0, 836, 28 + 18}, 8, 18, 2, {100, 1}, {28, 14}},
  };
  for (const auto& c : cases) {
    const Fitted f = fit_grid(c.bounds, c.cw, c.ch, c.scale);
    EXPECT_EQ(f.size, c.size);
    EXPECT_FLOAT_EQ(f.origin.x, c.origin.x);
    EXPECT_FLOAT_EQ(f.origin.y, c.origin.y);
  }
}

vt::Cell cell(std::string text, vt::Rgb fg, vt::Rgb bg) {
  vt::Cell c;
  c.text = std::move(text);
  c.fg = fg;
  c.bg = bg;
  return c;
}

TEST(RowSplit, RunsOfBackgroundsGlyphsAndDecorations) {
  const vt::Rgb bg{0x17, 0x19, 0x1D}, white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255};
  std::vector<vt::Cell> row = {cell("a", white, bg),        cell("b", white, bg),
                               cell("c", red, blue),        cell("", white, blue),
                               cell("中", white, bg),       cell("", white, bg),
                               cell("e\xCC\x81", white, bg)};
  row[2].underline = 0;
  row[4].wide = true;
  row[1].selected = true;
  const RowPaint p = split_row(row, bg);
  ASSERT_EQ(p.backgrounds.size(), 2u);
  EXPECT_EQ(p.backgrounds[0], (BackgroundRun{1, 1, std::nullopt, true}));
  EXPECT_EQ(p.backgrounds[1], (BackgroundRun{2, 2, blue, false}));
  ASSERT_EQ(p.glyphs.size(), 4u);
  EXPECT_EQ(p.glyphs[0].text, "ab");
  EXPECT_EQ(p.glyphs[1].text, "c");
  // A wide character is a run of its own (it is drawn at the wide size).
  EXPECT_EQ(p.glyphs[2].text, "中");
  EXPECT_TRUE(p.glyphs[2].wide);
  EXPECT_EQ(p.glyphs[3].text, "e\xCC\x81");
  // The combining mark sits on its base's cell.
  EXPECT_EQ(p.glyphs[3].columns, (std::vector<std::uint16_t>{6, 6}));
  // Red on blue is too dark to read: glyph and underline are lightened.
  const vt::Rgb readable = legible_for_cell(red, blue, bg);
  EXPECT_NE(readable, red);
  EXPECT_EQ(p.glyphs[1].color, readable);
  ASSERT_EQ(p.decorations.size(), 1u);
  EXPECT_EQ(p.decorations[0], (Decoration{Decoration::Kind::Underline, 2, 1, readable}));
}

TEST(RowSplit, BoxDrawingBecomesSpritesAndUnderlinesKeepTheirStyle) {
  const vt::Rgb bg{0x17, 0x19, 0x1D}, grey{0x40, 0x40, 0x40}, white{255, 255, 255};
  std::vector<vt::Cell> row = {cell("\u2500", grey, bg), cell("\u2502", white, bg),
                               cell("x", grey, bg),      cell("y", white, bg),
                               cell("z", white, bg),     cell("w", white, bg)};
  row[2].faint = true;
  row[3].underline = 2;  // curly
  row[4].underline = 2;
  row[5].underline = 4;  // dashed
  const RowPaint p = split_row(row, bg);
  // Line characters are drawn as sprites in their own colour, never as glyphs.
  ASSERT_EQ(p.sprites.size(), 2u);
  EXPECT_EQ(p.sprites[0], (SpriteCell{0, U'\u2500', grey, false}));
  EXPECT_EQ(p.sprites[1], (SpriteCell{1, U'\u2502', white, false}));
  ASSERT_FALSE(p.glyphs.empty());
  EXPECT_EQ(p.glyphs[0].text, "x");
  // Faint text on the frame's own background keeps its colour.
  EXPECT_EQ(p.glyphs[0].color, grey);
  ASSERT_EQ(p.decorations.size(), 2u);
  EXPECT_EQ(p.decorations[0],
            (Decoration{Decoration::Kind::Underline, 3, 2, white, UnderlineStyle::Curly}));
  EXPECT_EQ(p.decorations[1],
            (Decoration{Decoration::Kind::Underline, 5, 1, white, UnderlineStyle::Dashed}));
}

}  // namespace
}  // namespace tarv::app::terminal
