// The frame painter in a real offscreen window: a fixed screen of
// coloured, underlined and CJK text with a block cursor, compared with a
// reference picture.

#include "terminal/paint.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/ui/canvas_repaint.hpp"
#include "tarv/ui/testing.hpp"
#include "terminal_canvas.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::terminal {
namespace {

std::shared_ptr<Grid> grid_with(std::string_view output) {
  auto g = std::make_shared<Grid>();
  g->vt = std::move(vt::Vt::create(40, 6).value());
  g->vt->write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
  g->ready = true;  // a view still rebuilding draws no cursor
  return g;
}

using pictures::terminal_canvas;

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

// A redraw hands out new row objects: rows whose cells were prepared
// before keep their shaped glyphs, even when the painted rows are dropped.
TEST(TerminalPaint, ARedrawOfTheSameCellsIsNotShapedAgain) {
  ui::testing::TestApp app;
  auto grid = grid_with("\x1b[1;32mshaped once\x1b[0m \xe4\xb8\xad\xe6\x96\x87\r\n");
  auto win = app.open({300, 140}, [grid](ui::Window&) { return terminal_canvas(grid, false); });
  const std::string png = ::testing::TempDir() + "terminal_reshape.png";
  ASSERT_TRUE(win.screenshot(png));
  auto first_run = [&]() -> const void* {
    for (const auto& [key, entry] : grid->row_paint.rows)
      if (!entry.second.glyphs.empty() && entry.second.glyphs.front().text == "shapedonce")
        return entry.second.glyphs.front().shaped.impl();
    return nullptr;
  };
  const void* before = first_run();
  ASSERT_NE(before, nullptr);
  grid->row_paint.clear();
  grid->vt->force_redraw();
  win.window().refresh();
  ASSERT_TRUE(win.screenshot(png));
  EXPECT_EQ(first_run(), before);
  // Other cells are prepared afresh.
  grid->vt->write({reinterpret_cast<const std::uint8_t*>("\x1b[1;1Hx"), 7});
  win.window().refresh();
  ASSERT_TRUE(win.screenshot(png));
  EXPECT_EQ(first_run(), nullptr);
}

// Box drawing and blocks as sprites, the five underline styles, a hovered
// link's underline and the cursor's forms, each compared with its picture.
TEST(TerminalPaint, SpritesUnderlinesLinksAndCursorsMatchTheirPictures) {
  struct Case {
    const char* name;
    std::string output;
    bool focused;
    bool hovered;
  };
  const std::vector<Case> cases = {
      {"terminal_sprites",
       "\u250c\u2500\u2500\u252c\u2500\u2500\u2510 \u2554\u2550\u2557 \u256d\u2500\u256e\r\n"
       "\u2502ab\u2502cd\u2502 \u2551x\u2551 \u2570\u2500\u256f "
       "\u2588\u2593\u2592\u2591\u2580\u2584\r\n"
       "\u2514\u2500\u2500\u2534\u2500\u2500\u2518 \u255a\u2550\u255d "
       "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588\r\n"
       "\x1b[1;31m\u2503\u254b\u2501\x1b[0m \x1b[34m\u2571\u2572\u2573\x1b[0m\r\n\u2500\x1b[D",
       true, false},
      {"terminal_underlines",
       "\x1b[4:1msingle\x1b[0m \x1b[4:2mdouble\x1b[0m \x1b[4:3mcurly\x1b[0m\r\n"
       "\x1b[4:4mdotted\x1b[0m \x1b[4:5mdashed\x1b[0m \x1b[58;2;255;0;0;4:3mred\x1b[0m\r\n"
       "see https://example.com/a here\r\n"
       "\x1b[6 q$ ",
       true, true},
      {"terminal_cursor_unfocused", "wide \xe4\xb8\xad\xe6\x96\x87\x1b[3D", false, false},
      {"terminal_cursor_wide", "wide \xe4\xb8\xad\xe6\x96\x87\x1b[4D", true, false},
      {"terminal_cursor_wide_emoji", "wide \xf0\x9f\x98\x80 \xea\xb0\x80\x1b[5D", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp app;
    auto grid = grid_with(c.output);
    if (c.hovered)
      grid->hovered = links::HoveredLink{
          {links::Span{2, 4, 25}}, links::UrlLink{"https://example.com/a"}, false, true};
    auto win =
        app.open({320, 110}, [grid, &c](ui::Window&) { return terminal_canvas(grid, c.focused); });
    ASSERT_TRUE(win.screenshot(::testing::TempDir() + c.name + ".png"));
    auto result = ui::testing::compare_golden(
        win.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + c.name + ".png");
    EXPECT_TRUE(result.ok) << result.message;
  }
}

TEST(TerminalPaint, IdeographsAreTheCharactersDrawnAtTheWideSize) {
  struct Case {
    const char* text;
    bool ideographic;
  };
  const Case cases[] = {
      {"\xe4\xb8\xad", true},       // 中
      {"\xea\xb0\x80", true},       // 가 (Hangul syllable)
      {"\xef\xbc\xa1", true},       // Ａ (full-width)
      {"\xf0\xa0\x80\x80", true},   // U+20000
      {"\xf0\x9f\x98\x80", false},  // an emoji: wide, not an ideograph
      {"a", false},
      {"\xe2\x94\x80", false},  // box drawing
  };
  for (const auto& c : cases) EXPECT_EQ(ideographic(c.text), c.ideographic) << c.text;
}

// The CJK font centres its taller line lower in the cell than the terminal
// font does: the wide y shift brings ideographs back onto the row's
// baseline, beside narrow text and under a block cursor alike.
TEST(TerminalPaint, IdeographsSitOnTheRowsBaselineThroughTheWideYShift) {
  ui::testing::TestApp app;
  auto grid = grid_with("ab \xe4\xb8\xad\xe6\x96\x87 cd\x1b[5D");
  auto win = app.open({320, 110}, [grid](ui::Window&) { return terminal_canvas(grid, true); });
  ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_wide_baseline.png"));
  const CellTextMetrics& m = grid->metrics;
  EXPECT_NE(m.wide_centre, m.baseline);
  EXPECT_FLOAT_EQ(m.wide_centre + m.wide_y_shift, m.baseline);
  bool wide_run = false;
  for (const auto& [key, entry] : grid->row_paint.rows)
    for (const auto& run : entry.second.glyphs) {
      SCOPED_TRACE(run.text);
      EXPECT_FLOAT_EQ(run.baseline, m.baseline);
      wide_run = wide_run || run.wide;
    }
  EXPECT_TRUE(wide_run);
}

// A hovered path that names no file is lined in the muted text colour,
// thinner; a link that opens, in the accent colour.
TEST(TerminalPaint, AHoveredMissingFileIsLinedInTheMutedTextColour) {
  const vt::Rgb text{200, 201, 202};
  struct Case {
    links::HoveredTarget target;
    vt::Scheme scheme;
    ui::Rgba tint, line;
    float thickness;
  };
  const auto muted = [](vt::Scheme s) {
    return ui::rgb(theme::palette(static_cast<std::uint8_t>(s)).text_muted).with_alpha(0.55f);
  };
  const ui::Rgba text_tint{200 / 255.0f, 201 / 255.0f, 202 / 255.0f, 0.07f};
  const Case cases[] = {
      {links::MissingFile{"gone.txt", std::nullopt}, vt::Scheme::Dark, text_tint,
       muted(vt::Scheme::Dark), 1},
      {links::MissingFile{"gone.txt", 3}, vt::Scheme::Light, text_tint, muted(vt::Scheme::Light),
       1},
      {links::MissingFile{"gone.txt", std::nullopt}, vt::Scheme::Black, text_tint,
       muted(vt::Scheme::Black), 1},
      {links::UrlLink{"https://example.com"}, vt::Scheme::Light,
       ui::rgb(0x0A64D6).with_alpha(26 / 255.0f), ui::rgb(0x0A64D6).with_alpha(0.85f), 1.5f},
      {links::UrlLink{"https://example.com"}, vt::Scheme::Dark,
       ui::rgb(0x4C8DFF).with_alpha(26 / 255.0f), ui::rgb(0x4C8DFF).with_alpha(0.85f), 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scheme));
    const auto got = hover_marks(c.target, c.scheme, text);
    EXPECT_EQ(got.tint, c.tint);
    EXPECT_EQ(got.line, c.line);
    EXPECT_FLOAT_EQ(got.thickness, c.thickness);
  }
}

// Search matches tinted under their glyphs (the current one stronger, a
// match ending on a wide character covering both of its columns), a
// hovered link, a hovered path that names no file, and input-method text
// at the cursor, in the dark and the light scheme.
TEST(TerminalPaint, MatchesHoversAndMarkedTextMatchTheirPictures) {
  for (const vt::Scheme scheme : {vt::Scheme::Dark, vt::Scheme::Light}) {
    const std::string name =
        scheme == vt::Scheme::Dark ? "terminal_marks_dark" : "terminal_marks_light";
    SCOPED_TRACE(name);
    ui::testing::TestApp app;
    auto grid = std::make_shared<Grid>();
    grid->scheme = scheme;
    grid->vt = std::move(vt::Vt::create(40, 6, scheme).value());
    const std::string output =
        "find me, find \xe4\xb8\xad\xe6\x96\x87 here\r\n"
        "open https://example.com/a now\r\n"
        "cat notes/missing.txt\r\n$ ";
    grid->vt->write({reinterpret_cast<const std::uint8_t*>(output.data()), output.size()});
    grid->ready = true;
    ASSERT_TRUE(grid->vt->set_search_needle("find \xe4\xb8\xad"));
    while (!grid->vt->progress_search()) {
    }
    ASSERT_TRUE(grid->vt->search_next(true));
    grid->hovered = links::HoveredLink{
        {links::Span{1, 5, 26}}, links::UrlLink{"https://example.com/a"}, false, true};
    grid->marked_text = "\xe4\xbd\xa0\xe5\xa5\xbd";
    auto win = app.open({320, 110}, [grid](ui::Window&) { return terminal_canvas(grid, true); });
    ASSERT_TRUE(win.screenshot(::testing::TempDir() + name + ".png"));
    auto result = ui::testing::compare_golden(
        win.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + name + ".png");
    EXPECT_TRUE(result.ok) << result.message;

    grid->marked_text.clear();
    grid->hovered = links::HoveredLink{{links::Span{2, 4, 21}},
                                       links::MissingFile{"notes/missing.txt", std::nullopt},
                                       false,
                                       true};
    auto missing =
        app.open({320, 110}, [grid](ui::Window&) { return terminal_canvas(grid, true); });
    const std::string missing_name = name + "_missing";
    ASSERT_TRUE(missing.screenshot(::testing::TempDir() + missing_name + ".png"));
    result = ui::testing::compare_golden(
        missing.window(), std::string(TARV_TEST_DATA_DIR "/golden/") + missing_name + ".png");
    EXPECT_TRUE(result.ok) << result.message;
  }
}

// The canvas repaints the band of a changed row, the cursor's old and new
// rows, or the whole view when most rows changed; nothing when nothing did.
// The canvas as the view builds it: a keyed picture that only the bands
// of changed rows repaint.
ui::Element planned_canvas(std::shared_ptr<Grid> grid) {
  CanvasDamage damage = plan_damage(*grid, true);
  return ui::div().size_full().child(
      ui::canvas(
          damage.key,
          [grid](ui::Bounds b, ui::Window& w) {
            grid->scale = w.scale();
            const ui::Size cell = measure_cell(*grid, w.app().text_system());
            grid->line_pitch = cell.height;
            grid->fit(b, cell.width);
          },
          [grid](ui::Bounds b, ui::PaintContext& p, ui::Window& w) { paint(b, *grid, true, p, w); })
          .id("canvas")
          .dirty_rects(std::move(damage.rects))
          .opaque_canvas(corner_radius)
          .size_full());
}

// Rows repainted band by band (first and last rows next to the rounded
// corners, a middle row, the cursor moving) leave the same pixels as one
// painting of the final screen, at both scales.
TEST(TerminalPaint, RepaintedBandsMatchAWholePainting) {
  const std::string screen =
      "\x1b[1;31mfirst row\x1b[0m\r\n\x1b[44m blue \x1b[0m \x1b[4munder\x1b[0m\r\n"
      "中文 \x1b[1mbold\x1b[0m\r\nfour\r\nfive\r\nsix";
  const std::vector<std::string> edits = {"\x1b[1;1H\x1b[32mFIRST\x1b[0m",
                                          "\x1b[3;4H\x1b[7m字\x1b[0mgj_",
                                          "\x1b[6;2H\x1b[9mIX\x1b[0m", "\x1b[4;3H"};
  for (const float scale : {1.0f, 2.0f}) {
    ui::testing::TestApp app;
    auto banded = grid_with(screen);
    auto win = app.open({320, 150}, [banded](ui::Window&) { return planned_canvas(banded); });
    win.set_scale(scale);
    // The grid learns the new scale while the first frame is laid out;
    // the frame after it repaints once more, whole.
    for (int settle = 0; settle < 2; ++settle) {
      win.window().refresh();
      ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_banded.png"));
    }
    std::string all = screen;
    for (const auto& e : edits) {
      banded->vt->write({reinterpret_cast<const std::uint8_t*>(e.data()), e.size()});
      all += e;
      win.window().refresh();
      ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_banded.png"));
      // A band, not the whole window.
      const auto damage = win.last_damage();
      ASSERT_FALSE(damage.empty());
      EXPECT_LT(damage.front().height, 150.0f / 2);
    }
    auto whole = grid_with(all);
    auto fresh = app.open({320, 150}, [whole](ui::Window&) { return planned_canvas(whole); });
    fresh.set_scale(scale);
    const std::string png = ::testing::TempDir() + "terminal_whole.png";
    ASSERT_TRUE(fresh.screenshot(png));
    const auto same = ui::testing::compare_golden(win.window(), png, 0, 0.0);
    EXPECT_TRUE(same.ok) << "scale " << scale << ": " << same.message;
  }
}

// Output applied after the canvas planned its bands, before the window
// painted them (a focused view's bulk output waits for its deferred
// repaint), is not drawn by those bands: it is still there to be shown, and
// the next plan shows it, leaving the pixels of one painting of the final
// screen. Bands far apart are painted one by one; a plan that found
// nothing new leaves the earlier plan's frame for the paint.
TEST(TerminalPaint, OutputAfterAPlanIsShownByTheNextRepaint) {
  const std::string screen = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix";
  struct Case {
    const char* name;
    std::string planned;
    bool planned_again;  // planned once more with nothing new before the paint
    std::string later;
  };
  const std::vector<Case> cases = {
      {"two bands", "\x1b[1;1HONE\x1b[5;1HFIVE\x1b[6;4H", false, "\x1b[3;1HTHREE\x1b[6;4H"},
      {"planned again", "\x1b[1;1HONE\x1b[6;4H", true, "\x1b[3;1HTHREE\x1b[6;4H"},
      {"cursor only later", "\x1b[1;1HONE\x1b[5;1HFIVE\x1b[6;4H", false, "\x1b[2;4H"},
  };
  auto write = [](Grid& g, std::string_view s) {
    g.vt->write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  auto repaint = [](ui::testing::TestApp& app, Grid& g) {
    return ui::repaint_canvas(app.app(), ui::ElementId("canvas"), [&g] {
      CanvasDamage d = plan_damage(g, true);
      return ui::CanvasChange{d.key, std::move(d.rects)};
    });
  };
  for (const auto& c : cases) {
    ui::testing::TestApp app;
    auto grid = grid_with(screen);
    auto win = app.open({320, 150}, [grid](ui::Window&) { return planned_canvas(grid); });
    const std::string shot = ::testing::TempDir() + "terminal_later.png";
    for (int settle = 0; settle < 2; ++settle) {
      win.window().refresh();
      ASSERT_TRUE(win.screenshot(shot));
    }
    write(*grid, c.planned);
    ASSERT_TRUE(repaint(app, *grid)) << c.name;
    if (c.planned_again) {
      ASSERT_TRUE(repaint(app, *grid)) << c.name;
    }
    write(*grid, c.later);
    // The window paints the bands planned before the later output.
    ASSERT_TRUE(win.screenshot(shot));
    // What the deferred repaint asks before it plans again.
    const bool more = grid->vt->shows_change();
    EXPECT_TRUE(more) << c.name;
    if (more) {
      ASSERT_TRUE(repaint(app, *grid)) << c.name;
    }
    ASSERT_TRUE(win.screenshot(shot));
    // Compared with the picture taken before another window opens (its
    // first frame renders every window again).
    auto whole = grid_with(screen + c.planned + c.later);
    auto fresh = app.open({320, 150}, [whole](ui::Window&) { return planned_canvas(whole); });
    const auto same = ui::testing::compare_golden(fresh.window(), shot, 0, 0.0);
    EXPECT_TRUE(same.ok) << c.name << ": " << same.message;
  }
}

// An echo repaints the cells it changed and the cursor's old and new
// cells, not their rows: typed, erased, typed over half of a wide
// character and after cursor moves, the screen shows the pixels of one
// painting of it, at both scales.
TEST(TerminalPaint, EchoedCellsRepaintedAloneMatchAWholePainting) {
  const std::string screen =
      "$ \x1b[1mbold\x1b[0m text\r\n\xe4\xb8\xad\xe6\x96\x87 wide\r\n"
      "\x1b[3mitalic\x1b[0m\r\n$ ";
  struct Edit {
    std::string bytes;
    bool narrow;  // repaints less than half of each row it touches
  };
  const std::vector<Edit> edits = {{"l", true},
                                   {"s", true},
                                   {"\b \b", true},
                                   {"\b \bgj_", true},
                                   {"\x1b[2;2Hx", true},
                                   {"\x1b[1;5HB", true},
                                   {"\x1b[3;1H\x1b[K", false},
                                   {"\x1b[4;3H", true}};
  for (const float scale : {1.0f, 2.0f}) {
    ui::testing::TestApp app;
    auto echoed = grid_with(screen);
    const ui::Size size{320, 150};
    auto win = app.open(size, [echoed](ui::Window&) { return planned_canvas(echoed); });
    win.set_scale(scale);
    for (int settle = 0; settle < 2; ++settle) {
      win.window().refresh();
      ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_echoed.png"));
    }
    std::string all = screen;
    for (const auto& e : edits) {
      echoed->vt->write({reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size()});
      all += e.bytes;
      win.window().refresh();
      ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_echoed.png"));
      const auto damage = win.last_damage();
      ASSERT_FALSE(damage.empty()) << e.bytes;
      for (const auto& d : damage) {
        EXPECT_LT(d.height, size.height / 2) << e.bytes;
        if (e.narrow) {
          EXPECT_LT(d.width, size.width / 2) << e.bytes;
        }
      }
    }
    auto whole = grid_with(all);
    auto fresh = app.open(size, [whole](ui::Window&) { return planned_canvas(whole); });
    fresh.set_scale(scale);
    const std::string png = ::testing::TempDir() + "terminal_echoed_whole.png";
    ASSERT_TRUE(fresh.screenshot(png));
    const auto same = ui::testing::compare_golden(win.window(), png, 0, 0.0);
    EXPECT_TRUE(same.ok) << "scale " << scale << ": " << same.message;
  }
}

TEST(TerminalPaint, OnlyChangedRowsArePlannedForRepaint) {
  ui::testing::TestApp app;
  auto grid = grid_with("one\r\ntwo\r\nthree");
  auto win = app.open({300, 160}, [grid](ui::Window&) { return terminal_canvas(grid, true); });
  ASSERT_TRUE(win.screenshot(::testing::TempDir() + "terminal_plan.png"));
  Grid& g = *grid;
  const CanvasDamage first = plan_damage(g, true);
  EXPECT_TRUE(first.rects.empty());  // the first plan is a whole repaint
  const CanvasDamage same = plan_damage(g, true);
  EXPECT_EQ(same.key, first.key);  // nothing changed: the picture is kept

  // Row 0 changes; the cursor is saved and restored (stays on row 2).
  g.vt->write({reinterpret_cast<const std::uint8_t*>("\x1b"
                                                     "7\x1b[1;1HONE\x1b"
                                                     "8"),
               13});
  const CanvasDamage row = plan_damage(g, true);
  EXPECT_NE(row.key, same.key);
  ASSERT_EQ(row.rects.size(), 1u);
  EXPECT_FLOAT_EQ(row.rects[0].y, g.origin.y - g.bounds.y - 1);
  EXPECT_FLOAT_EQ(row.rects[0].height, g.cell.height + 2);

  auto covers_row = [&](const CanvasDamage& d, int r) {
    const float top = g.origin.y - g.bounds.y + float(r) * g.cell.height;
    for (const auto& b : d.rects)
      if (b.y <= top && top + g.cell.height <= b.bottom()) return true;
    return false;
  };
  EXPECT_FALSE(covers_row(row, 1));

  // The cursor moves from row 2 to row 1: both rows are repainted.
  g.vt->write({reinterpret_cast<const std::uint8_t*>("\x1b[2;1H"), 6});
  const CanvasDamage cursor = plan_damage(g, true);
  EXPECT_TRUE(covers_row(cursor, 1));
  EXPECT_TRUE(covers_row(cursor, 2));

  // A hovered link changes the picture as a whole.
  g.hovered =
      links::HoveredLink{{links::Span{0, 0, 3}}, links::UrlLink{"https://a.b/"}, true, false};
  EXPECT_TRUE(plan_damage(g, true).rects.empty());
}

}  // namespace
}  // namespace tarv::app::terminal
