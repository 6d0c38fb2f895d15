// Characters the terminal font lacks: a fallback glyph wider than its cell
// is drawn smaller, in a run of its own (a table of row splits and a real
// font), and colour emoji are drawn in their cells (a reference picture).

#include "terminal/fallback_fit.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/testing.hpp"
#include "terminal/paint.hpp"
#include "terminal/row_paint.hpp"
#include "terminal_canvas.hpp"

namespace tarv::app::terminal {
namespace {

std::vector<vt::Cell> cells_of(const std::vector<std::string>& texts, bool wide = false) {
  std::vector<vt::Cell> out;
  for (const auto& t : texts) {
    vt::Cell c;
    c.text = t;
    c.wide = wide;
    out.push_back(c);
  }
  return out;
}

TEST(FallbackFit, FittedCellsGetRunsOfTheirOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    bool wide;
    std::vector<std::string> runs;  // text of each glyph run, "*" marks a fitted one
  };
  const std::vector<Case> cases = {
      {"a fitted cell between letters", {"a", "\u2b50", "b"}, false, {"a", "*\u2b50", "b"}},
      {"ascii is never asked about", {"a", "b", "c"}, false, {"abc"}},
      {"a character without a fit stays in the run", {"a", "\u00e9", "b"}, false, {"a\u00e9b"}},
      {"two fitted cells side by side", {"\u2b50", "\u2b50"}, false, {"*\u2b50", "*\u2b50"}},
      {"a combining mark stays with its fitted base",
       {"x", "\u2b50\u0301", "y"},
       false,
       {"x", "*\u2b50\u0301", "y"}},
      {"wide cells are drawn at the wide size instead", {"\u2b50", ""}, true, {"\u2b50"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RowPaint row = split_row(cells_of(c.cells, c.wide), vt::Rgb{0, 0, 0});
    fit_fallbacks(row, [](std::string_view text) -> std::optional<FallbackFit> {
      EXPECT_NE(text, "a");
      if (text.starts_with("\u2b50")) return FallbackFit{7};
      return std::nullopt;
    });
    std::vector<std::string> runs;
    for (const auto& r : row.glyphs) runs.push_back((r.fit ? "*" : "") + r.text);
    EXPECT_EQ(runs, c.runs);
    for (const auto& r : row.glyphs) {
      if (r.fit) {
        EXPECT_EQ(r.first, r.columns.front());
      }
    }
  }
}

TEST(FallbackFit, AWideFallbackGlyphIsScaledToItsCellAndTheAnswerKept) {
  ui::testing::TestApp app;
  auto& text = app->text_system();
  ui::ResolvedText font;
  font.family = "Menlo";
  font.size = 14;
  font.line_height = 17;
  RowPaintCache cache;
  const float cell = 8.4f;
  // U+A66E is missing from the monospace face; its fallback is far wider
  // than a cell.
  const auto fit = fallback_fit(cache, "\ua66e", font, text, cell);
  ASSERT_TRUE(fit.has_value());
  EXPECT_LT(fit->font_size, font.size);
  ui::ResolvedText fitted = font;
  fitted.size = fit->font_size;
  EXPECT_LE(text.shape_line("\ua66e", fitted).width(), cell + 0.5f);
  // The smaller line, centred in the cell by its own ascent and descent,
  // is moved down so the glyph stays on the baseline of the full size.
  const float at[] = {0};
  const float full = centred_baseline(text.shape_cells("\ua66e", at, font), font, text, 17);
  const float small = centred_baseline(text.shape_cells("\ua66e", at, fitted), fitted, text, 17);
  EXPECT_LT(small, full);
  EXPECT_GT(fit->y_shift, 0);
  EXPECT_NEAR(small + fit->y_shift, full, 0.01f);
  EXPECT_FALSE(fallback_fit(cache, "\u00e9", font, text, cell).has_value());
  EXPECT_EQ(cache.fits.at("\ua66e"), fit);
  EXPECT_TRUE(cache.fits.contains("\u00e9"));
}

std::shared_ptr<Grid> grid_with(std::string_view output) {
  auto g = std::make_shared<Grid>();
  g->vt = std::move(vt::Vt::create(40, 4).value());
  g->vt->write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
  g->ready = true;
  return g;
}

TEST(FallbackFit, EmojiAndFittedSymbolsMatchTheirPicture) {
  ui::testing::TestApp app;
  auto grid = grid_with(
      "emoji \xf0\x9f\x98\x80 \xe2\x9c\x85 \xf0\x9f\x9a\x80 \xe2\x8f\xb0 ok\r\n"
      "fit |\xea\x99\xae| agents \xf0\x9f\x8e\x89 done\r\n$ ");
  auto win =
      app.open({340, 100}, [grid](ui::Window&) { return pictures::terminal_canvas(grid, true); });
  ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_emoji.png"));
  bool fitted = false;
  for (const auto& [key, entry] : grid->row_paint.rows)
    for (const auto& run : entry.second.glyphs)
      if (run.text == "\ua66e") fitted = run.fit && run.fit->font_size < grid->font_size;
  EXPECT_TRUE(fitted);
  // Every glyph of the rows, fitted or not, sits on one baseline.
  for (const auto& [key, entry] : grid->row_paint.rows)
    for (const auto& run : entry.second.glyphs) {
      SCOPED_TRACE(run.text);
      if (!run.fit) {
        EXPECT_EQ(run.baseline, grid->metrics.baseline);
      }
    }
  auto result =
      ui::testing::compare_golden(win.window(), TARV_TEST_DATA_DIR "/golden/terminal_emoji.png");
  EXPECT_TRUE(result.ok) << result.message;
}

// Characters of a script no installed face can shape (Thaana among them)
// come back from the layout without any font behind them; they are asked
// about and painted like any other cell, drawn as the face's box.
TEST(FallbackFit, CharactersNoFontDrawsArePaintedAsBoxes) {
  ui::testing::TestApp app;
  auto& text = app->text_system();
  ui::ResolvedText font;
  font.family = "Menlo";
  font.size = 14;
  font.line_height = 17;
  RowPaintCache cache;
  const float cell = text.advance("Menlo", 14, U'M');
  for (const char* letter : {"\u07b1", "\u0780", "\u07a6"}) {
    SCOPED_TRACE(letter);
    // The stand-in is as wide as the font is tall: its box may be fitted.
    const auto fit = fallback_fit(cache, letter, font, text, cell);
    if (fit) {
      EXPECT_GT(fit->font_size, 0);
      EXPECT_LE(fit->font_size, font.size);
    }
    const float at[] = {0};
    const auto shaped = text.shape_cells(letter, at, font);
    ASSERT_EQ(shaped.glyph_count(), 1u);
    EXPECT_EQ(shaped.family_of(0), "DejaVu Sans Mono");
  }
  auto grid = grid_with("\xde\xb1\r\nthaana \xde\x80\xde\xa6 ok\r\n$ ");
  auto win =
      app.open({340, 100}, [grid](ui::Window&) { return pictures::terminal_canvas(grid, true); });
  ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_thaana.png"));
  bool painted = false;
  for (const auto& [key, entry] : grid->row_paint.rows)
    for (const auto& run : entry.second.glyphs) painted |= run.text.find("\u07b1") == 0;
  EXPECT_TRUE(painted);
}

// Whatever a program prints, the rows paint: random bytes, decoded the way
// the terminal decodes them, across every plane.
TEST(FallbackFit, RandomBytesPaint) {
  ui::testing::TestApp app;
  std::mt19937 random(20261229);
  std::string bytes;
  for (int i = 0; i < 6000; ++i) bytes.push_back(char(random() & 0xff));
  // And one code point from each 1024 of every plane, as UTF-8.
  for (char32_t cp = 0x80; cp < 0x110000; cp += 1021) {
    if (cp >= 0xd800 && cp < 0xe000) continue;
    char32_t c = cp;
    if (c < 0x800) {
      bytes.push_back(char(0xc0 | (c >> 6)));
    } else if (c < 0x10000) {
      bytes.push_back(char(0xe0 | (c >> 12)));
      bytes.push_back(char(0x80 | ((c >> 6) & 0x3f)));
    } else {
      bytes.push_back(char(0xf0 | (c >> 18)));
      bytes.push_back(char(0x80 | ((c >> 12) & 0x3f)));
      bytes.push_back(char(0x80 | ((c >> 6) & 0x3f)));
    }
    bytes.push_back(char(0x80 | (c & 0x3f)));
  }
  auto grid = std::make_shared<Grid>();
  grid->vt = std::move(vt::Vt::create(80, 24).value());
  grid->ready = true;
  auto win =
      app.open({700, 420}, [grid](ui::Window&) { return pictures::terminal_canvas(grid, true); });
  for (std::size_t at = 0; at < bytes.size(); at += 1500) {
    const std::string_view part = std::string_view(bytes).substr(at, 1500);
    grid->vt->write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_random.png"));
  }
}

}  // namespace
}  // namespace tarv::app::terminal
