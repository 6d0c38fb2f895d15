// Images shown through placeholder cells: the marks, the runs a row's
// cells form, the part of the image each run shows, and a PNG image sent
// by a program painted both at the cursor and through placeholder cells.

#include "terminal/placeholders.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "terminal/paint.hpp"
#include "terminal_canvas.hpp"

namespace tarv::app::terminal {
namespace {

using placeholders::VirtualCell;

// The list of marks has 297 entries, numbered 0 to 296 in code point order with gaps. A number is
// a position in that list and not a distance between code points: 0x0305 is 0 and 0x030D is 1,
// while 0x0306 between them is no mark at all. 0x1D245, one past the last entry, must give
// nothing.
TEST(Placeholders, MarksAreNumberedInTheProtocolsOrder) {
  struct Case {
    char32_t cp;
    std::optional<std::uint32_t> index;
  };
  const Case cases[] = {{0x0305, 0},          {0x030D, 1},
                        {0x030E, 2},          {0x0310, 3},
                        {0x1D244, 296},       {0x0306, std::nullopt},
                        {U'a', std::nullopt}, {0x1D245, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(placeholders::diacritic_index(c.cp), c.index) << std::hex << std::uint32_t(c.cp);
}

TEST(Placeholders, CellsSayTheirRowColumnAndHighByte) {
  const auto c =
      placeholders::virtual_cell({0x10EEEE, 0x030D, 0x030E, 0x0310}, 0x12345678, 9, 4, 2);
  ASSERT_TRUE(c);
  // The colour argument carries the low 24 bits of the image id, so 0x12345678 is cut to 0x345678.
  // The rest of the id comes from the third mark, checked as the high byte below.
  EXPECT_EQ(c->image_low, 0x345678u);
  EXPECT_EQ(c->placement, 9u);
  // The marks are read by position: 0x030D is number 1 and gives the row, 0x030E is 2 and gives
  // the column, 0x0310 is 3 and gives the high byte.
  EXPECT_EQ(c->row, 1u);
  EXPECT_EQ(c->col, 2u);
  EXPECT_EQ(c->high, 3);
  EXPECT_FALSE(placeholders::virtual_cell({U'x'}, 1, 0, 0, 0));
  const auto bare = placeholders::virtual_cell({0x10EEEE}, 7, 0, 0, 0);
  ASSERT_TRUE(bare);
  // A placeholder without marks is still a cell, but its row stays unset instead of becoming 0.
  // The run builder depends on that difference to continue the cell before it.
  EXPECT_FALSE(bare->row);
}

// Builds one cell of a single screen row; the high byte keeps its default. The image column and
// the screen column x are separate arguments so that a case can put them out of step.
std::optional<VirtualCell> cell(std::uint32_t image, std::optional<std::uint32_t> row,
                                std::optional<std::uint32_t> col, std::uint16_t x,
                                std::uint32_t placement = 0) {
  VirtualCell c;
  c.image_low = image;
  c.row = row;
  c.col = col;
  c.x = x;
  c.placement = placement;
  return c;
}

TEST(Placeholders, ConsecutiveCellsOfOnePlacementFormRuns) {
  struct Case {
    const char* name;
    std::vector<std::optional<VirtualCell>> cells;
    // The first column counts in the image, not on the screen: a cell at x 1 that names image
    // column 5 is expected as {5, 1}.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first column, length
  };
  // The cases for another image, row or placement keep the column in step, so only the named
  // difference can split the run. In the gap case the columns also agree with the screen (0 at x
  // 0, 2 at x 2), so the empty cell alone ends the run.
  const std::vector<Case> cases = {
      {"cells without marks continue",
       {cell(7, 0, 0, 0), cell(7, {}, {}, 1), cell(7, {}, {}, 2)},
       {{0, 3}}},
      {"a gap ends a run", {cell(7, 0, 0, 0), std::nullopt, cell(7, 0, 2, 2)}, {{0, 1}, {2, 1}}},
      {"another image starts a run", {cell(7, 0, 0, 0), cell(8, 0, 1, 1)}, {{0, 1}, {1, 1}}},
      {"a column out of step starts a run", {cell(7, 0, 0, 0), cell(7, 0, 5, 1)}, {{0, 1}, {5, 1}}},
      {"another row starts a run", {cell(7, 0, 0, 0), cell(7, 1, 1, 1)}, {{0, 1}, {1, 1}}},
      {"another placement starts a run", {cell(7, 0, 0, 0), cell(7, 0, 1, 1, 2)}, {{0, 1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const placeholders::Run& r : placeholders::runs(c.cells))
      got.emplace_back(r.first_col, r.len);
    EXPECT_EQ(got, c.runs);
  }
}

TEST(Placeholders, ARunShowsItsPartOfTheCentredImage) {
  // A 20x10 image over 4x2 cells of 10x10: scaled to 40x20, filling the box.
  placeholders::Run run;
  run.image_low = 7;
  run.row = 1;
  run.first_col = 1;
  run.len = 2;
  run.x = 5;
  run.y = 3;
  placeholders::VirtualPlacement vp{7, 0, 4, 2};
  // The run covers x 10 to 30 and y 10 to 20 of the 40x20 box. The image is enlarged twice, so
  // halving gives the source part: x 5 to 15 and y 5 to 10, while the size on screen stays two
  // cells, 20 by 10.
  const auto p = placeholders::geometry(run, vp, 20, 10, 10, 10, 42);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->col, 5);
  EXPECT_EQ(p->row, 3);
  EXPECT_EQ(p->width, 20u);
  EXPECT_EQ(p->height, 10u);
  EXPECT_EQ(p->src_x, 5u);
  EXPECT_EQ(p->src_w, 10u);
  EXPECT_EQ(p->src_y, 5u);
  EXPECT_EQ(p->src_h, 5u);
  EXPECT_TRUE(p->is_virtual);
  EXPECT_EQ(p->stamp, 42u);
  // Past the placement's columns or rows: nothing.
  run.first_col = 4;
  // Columns count from 0, so in a placement four columns wide, column 4 is the first one outside.
  EXPECT_FALSE(placeholders::geometry(run, vp, 20, 10, 10, 10, 42));
  // A wide image in a square box leaves bands above and below.
  placeholders::Run top;
  top.image_low = 7;
  top.len = 2;
  placeholders::VirtualPlacement square{7, 0, 2, 2};
  const auto band = placeholders::geometry(top, square, 20, 10, 10, 10, 1);
  ASSERT_TRUE(band);
  // The box is 20x20 and the image fits at its own size, 20x10, which leaves 5 pixels above and
  // below. The top row of cells spans y 0 to 10, so its first 5 pixels are blank and the image
  // fills the other 5.
  EXPECT_EQ(band->offset_y, 5u);
  EXPECT_EQ(band->height, 5u);
}

// The graphics protocol carries its payload as base64 text. One flat colour makes every sampled
// pixel of the picture comparable.
std::string base64_png(QColor colour) {
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png.toBase64().toStdString();
}

TEST(Placeholders, PngImagesArePaintedAtTheCursorAndThroughPlaceholderCells) {
  ui::testing::TestApp app;
  auto g = std::make_shared<Grid>();
  g->vt = std::move(vt::Vt::create(30, 6).value());
  // With cells of 8 by 16 pixels, a placement of two columns and one row is 16 by 16, exactly the
  // size of the pictures, so no scaling blurs the colours.
  g->vt->resize(30, 6, 8, 16);
  // A red image placed at the cursor (row 0), a blue one shown through two
  // placeholder cells on row 3 (image id 9 in the foreground colour).
  const std::string out =
      "\x1b_Gf=100,a=T,i=5,c=2,r=1,q=2;" + base64_png(Qt::red) +
      "\x1b\\\r\n\r\n\r\n"
      "\x1b_Gf=100,a=T,U=1,i=9,c=2,r=1,q=2;" +
      base64_png(Qt::blue) +
      "\x1b\\\x1b[38;2;0;0;9m\U0010EEEE\u0305\u0305\U0010EEEE\u0305\u030D\x1b[0m";
  // The foreground 0;0;9 packs to 0x000009, which is image id 9. The two placeholders carry the
  // marks for row 0, column 0 and row 0, column 1, so together they show the whole blue picture.
  g->vt->write({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
  g->ready = true;
  g->graphics_seen = true;
  const auto placements = g->vt->image_placements();
  // In drawing order: the virtual one (z -1) first.
  ASSERT_EQ(placements.size(), 2u);
  // Both placeholder cells merge into one run, which is why there are two placements and not
  // three, and why this one is 16 pixels wide.
  EXPECT_TRUE(placements[0].is_virtual);
  EXPECT_EQ(placements[0].row, 3);
  EXPECT_EQ(placements[0].width, 16u);
  EXPECT_FALSE(placements[1].is_virtual);
  EXPECT_EQ(placements[1].row, 0);
  auto win = app.open({300, 160}, [g](ui::Window&) { return pictures::terminal_canvas(g, false); });
  const std::string png = ::testing::TempDir() + "terminal_images.png";
  ASSERT_TRUE(win.screenshot(png));
  const QImage shot(QString::fromStdString(png));
  // Samples the centre of a cell, away from its edges. Layout units are used as picture pixels
  // without a factor, which holds at a display scale of 1.
  auto at = [&](int col, int row) {
    return shot.pixelColor(int(g->origin.x + (col + 0.5f) * g->cell.width),
                           int(g->origin.y + (row + 0.5f) * g->cell.height));
  };
  EXPECT_GT(at(0, 0).red(), 200) << at(0, 0).name().toStdString();
  EXPECT_LT(at(0, 0).blue(), 60);
  EXPECT_GT(at(1, 3).blue(), 200) << at(1, 3).name().toStdString();
  EXPECT_LT(at(1, 3).red(), 60);
  // The blue picture takes columns 0 and 1, so column 4 of the same row must still show the
  // background.
  EXPECT_LT(at(4, 3).blue(), 150) << "the image stays within its cells";
}

}  // namespace
}  // namespace tarv::app::terminal
