// The frame painter in a real offscreen window: a fixed screen of
// coloured, underlined and CJK text with a block cursor, compared with a
// reference picture.

#include "terminal/paint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "tarv/ui/testing.hpp"

namespace tarv::app::terminal {
namespace {

std::shared_ptr<Grid> grid_with(std::string_view output) {
  auto g = std::make_shared<Grid>();
  g->vt = std::move(vt::Vt::create(40, 6).value());
  g->vt->write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
  g->ready = true;  // a view still rebuilding draws no cursor
  return g;
}

ui::Element terminal_canvas(std::shared_ptr<Grid> grid, bool focused) {
  return ui::div().id("pane").size_full().child(
      ui::canvas(
          [grid](ui::Bounds b, ui::Window& w) {
            grid->scale = w.scale();
            const ui::Size cell = measure_cell(*grid, w.app().text_system());
            grid->line_pitch = cell.height;
            grid->fit(b, cell.width);
          },
          [grid, focused](ui::Bounds b, ui::PaintContext& p, ui::Window& w) {
            paint(b, *grid, focused, p, w);
          })
          .id("canvas")
          .size_full());
}

TEST(TerminalPaint, AScreenOfStyledTextMatchesItsPicture) {
  ui::testing::TestApp app;
  auto grid = grid_with(
      "tarv-e2e$ ls --color\r\n"
      "\x1b[1;34mbin\x1b[0m  \x1b[32mbuild.sh\x1b[0m  \x1b[4mREADME\x1b[0m  \x1b[9mold\x1b[0m\r\n"
      "\x1b[30;43m warning \x1b[0m 中文输出 ok\r\n"
      "\x1b[38;2;255;128;0mtrue colour\x1b[0m \x1b[2mfaint\x1b[0m \x1b[7mreverse\x1b[0m\r\n"
      "tarv-e2e$ ");
  auto win = app.open({420, 160}, [grid](ui::Window&) { return terminal_canvas(grid, true); });
  ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_screen.png"));
  ASSERT_TRUE(grid->painted_cursor.has_value());
  EXPECT_EQ(grid->painted_cursor->row, 4);
  EXPECT_EQ(grid->painted_cursor->col, 10);
  EXPECT_EQ(grid->desired_size,
            (GridSize{static_cast<std::uint16_t>((420 - 36) / int(grid->cell.width)), 7}));
  auto result =
      ui::testing::compare_golden(win.window(), TARV_TEST_DATA_DIR "/golden/terminal_screen.png");
  EXPECT_TRUE(result.ok) << result.message;
}

TEST(TerminalPaint, UnchangedRowsKeepTheirPreparedPaint) {
  ui::testing::TestApp app;
  auto grid = grid_with("one\r\ntwo\r\n");
  auto win = app.open({300, 140}, [grid](ui::Window&) { return terminal_canvas(grid, false); });
  const std::string png = ::testing::TempDir() + "terminal_rows.png";
  ASSERT_TRUE(win.screenshot(png));
  ASSERT_EQ(grid->row_paint.rows.size(), 6u);
  std::vector<const void*> before;
  for (const auto& [key, entry] : grid->row_paint.rows) before.push_back(key);
  grid->vt->write({reinterpret_cast<const std::uint8_t*>("three"), 5});
  ASSERT_TRUE(win.screenshot(png));
  std::size_t kept = 0;
  for (const void* key : before) kept += grid->row_paint.rows.count(key);
  EXPECT_EQ(kept, 5u);  // only the row written to was prepared again
}

}  // namespace
}  // namespace tarv::app::terminal
