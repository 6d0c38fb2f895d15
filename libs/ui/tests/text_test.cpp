// Shaping and wrapping on UTF-8 offsets with the fixed fonts.

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>

#include "tarv/ui/layout.hpp"
#include "tarv/ui/testing.hpp"
#include "window_impl.hpp"

namespace tarv::ui {
namespace {

ResolvedText at_size(float px, std::string family = "") {
  ResolvedText t;
  t.size = px;
  t.line_height = px * 1.5f;
  t.family = std::move(family);
  return t;
}

TEST(Text, FamiliesResolveAliasesAndChineseFallsBack) {
  testing::TestApp t;
  TextSystem& ts = t->text_system();
  EXPECT_EQ(ts.resolve_family(".SystemUIFont"), "DejaVu Sans");
  EXPECT_EQ(ts.resolve_family("Menlo"), "DejaVu Sans Mono");
  EXPECT_FALSE(ts.has_glyph("DejaVu Sans", U'中'));
  EXPECT_TRUE(ts.has_glyph("Noto Sans CJK SC", U'中'));
  // "中" still gets a real advance from the fallback font, wider than "M".
  float m = ts.advance("Menlo", 14, U'M');
  float zh = ts.advance("Menlo", 14, U'中');
  EXPECT_NEAR(m, 8.43f, 0.1f);
  EXPECT_NEAR(zh, 14.f, 0.5f);
  FontMetrics fm = ts.metrics("Menlo", 14);
  EXPECT_GT(fm.ascent, 10);
  EXPECT_GT(fm.descent, 2);
  EXPECT_EQ(fm.units_per_em, 2048);
}

// With Noto Sans installed (fonts-noto-core), the UI face is Noto Sans
// whatever fontconfig's default sans is, and Chinese still falls back to
// Noto Sans CJK SC. The font is added to this process only, and taken away
// again so the other tests keep their reference fonts.
TEST(Text, TheUiPrefersNotoSansWhereInstalled) {
  const QString noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  if (!QFile::exists(noto)) GTEST_SKIP() << "fonts-noto-core is not installed";
  testing::TestApp t;
  EXPECT_EQ(t->text_system().resolve_family(".SystemUIFont"), "DejaVu Sans");
  const int id = QFontDatabase::addApplicationFont(noto);
  ASSERT_GE(id, 0);
  {
    TextSystem ts;
    EXPECT_EQ(ts.resolve_family(".SystemUIFont"), "Noto Sans");
    EXPECT_EQ(ts.resolve_family(""), "Noto Sans");
    EXPECT_EQ(ts.resolve_family("Menlo"), "DejaVu Sans Mono");
    EXPECT_FALSE(ts.has_glyph("Noto Sans", U'中'));
    EXPECT_NEAR(ts.advance(".SystemUIFont", 14, U'中'), 14.f, 0.5f);
  }
  QFontDatabase::removeApplicationFont(id);
}

TEST(Text, IndicesAreUtf8AndNeverSplitASequence) {
  testing::TestApp t;
  TextSystem& ts = t->text_system();
  const std::string s = "ab中文😀c";  // bytes: a b [3] [3] [4] c
  ShapedText line = ts.shape_line(s, at_size(14, "Menlo"));
  EXPECT_EQ(line.len(), s.size());
  float adv_a = ts.advance("Menlo", 14, U'a');
  EXPECT_NEAR(line.x_for_index(1), adv_a, 0.01f);
  float x_zh = line.x_for_index(2);
  float x_wen = line.x_for_index(5);
  EXPECT_NEAR(x_wen - x_zh, 14, 0.5f);
  // An index inside "中" snaps to its start.
  EXPECT_EQ(line.x_for_index(3), x_zh);
  EXPECT_EQ(line.x_for_index(4), x_zh);
  // Closest index to a point is always a sequence boundary.
  for (float x = 0; x < line.width(); x += 1.5f) {
    std::size_t i = line.index_for_x(x);
    EXPECT_TRUE(i == 0 || i == 1 || i == 2 || i == 5 || i == 8 || i == 12 || i == 13)
        << x << " -> " << i;
  }
  EXPECT_EQ(line.index_for_x(x_wen + 2), 5u);
  EXPECT_EQ(line.index_for_x(1e6f), s.size());
}

TEST(Text, WrapsAtWidthKeepsNewlinesAndClampsWithEllipsis) {
  testing::TestApp t;
  TextSystem& ts = t->text_system();
  ResolvedText style = at_size(14, "Menlo");
  float cell = ts.advance("Menlo", 14, U'M');
  std::string words = "alpha beta gamma delta";
  ShapedText wrapped = ts.wrap(words, style, {}, cell * 11, 0, false);
  EXPECT_EQ(wrapped.line_count(), 2u);
  EXPECT_EQ(wrapped.line_starts(), (std::vector<std::size_t>{0, 11}));
  EXPECT_FLOAT_EQ(wrapped.size().height, 2 * style.line_height);
  Point p = wrapped.position_for_index(13);  // "ta" of beta... second line, third cell
  EXPECT_NEAR(p.x, 2 * cell, 0.01f);
  EXPECT_FLOAT_EQ(p.y, style.line_height);
  EXPECT_EQ(wrapped.index_for_point({2 * cell + 1, style.line_height + 3}), 13u);

  ShapedText lines = ts.wrap("一\n二\n三", style, {}, kUnbounded, 0, false);
  EXPECT_EQ(lines.line_count(), 3u);
  EXPECT_EQ(lines.line_starts(), (std::vector<std::size_t>{0, 4, 8}));

  ShapedText clamped = ts.wrap(words + " epsilon zeta eta theta", style, {}, cell * 11, 2, true);
  EXPECT_EQ(clamped.line_count(), 2u);
  ShapedText one = ts.wrap(words, style, {}, cell * 8, 0, true);
  EXPECT_LE(one.width(), cell * 8);
}

TEST(Text, CellsPlaceOneGlyphPerCodePointOnTheGrid) {
  testing::TestApp t;
  TextSystem& ts = t->text_system();
  ResolvedText style = at_size(14, "Menlo");
  float cell = ts.advance("Menlo", 14, U'M');
  // "fi", "->" and "!=" stay separate glyphs; "中" comes from the CJK font
  // and takes two cells; the space draws nothing.
  std::string row = "fi->!= 中x";
  std::vector<float> xs;
  for (float c : {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 9.f}) xs.push_back(c * cell);
  CellText cells = ts.shape_cells(row, xs, style);
  ASSERT_EQ(cells.glyph_count(), 8u);
  EXPECT_EQ(cells.family_of(0), "DejaVu Sans Mono");
  EXPECT_EQ(cells.family_of(6), "Noto Sans Mono CJK SC");
  EXPECT_FLOAT_EQ(cells.x_of(6), 7 * cell);
  EXPECT_FLOAT_EQ(cells.x_of(7), 9 * cell);
}

// A script no installed face can shape (Thaana) is laid out with a
// stand-in that has no font behind it: its cells take the face's
// missing-glyph box and name the face.
TEST(Text, CellsNoFontDrawsAreTheFacesBox) {
  testing::TestApp t;
  TextSystem& ts = t->text_system();
  ResolvedText style = at_size(14, "Menlo");
  float cell = ts.advance("Menlo", 14, U'M');
  const std::string row = "\u07b1x\u0780";
  const std::vector<float> xs = {0, cell, 2 * cell};
  CellText cells = ts.shape_cells(row, xs, style);
  ASSERT_EQ(cells.glyph_count(), 3u);
  for (std::size_t i = 0; i < cells.glyph_count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells.family_of(i), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(cells.x_of(i), float(i) * cell);
  }
}

TEST(Text, ElementsInheritTextStylesAndWrapInTheirBox) {
  testing::TestApp t;
  auto w = t.open({400, 300}, [](Window&) {
    return div()
        .size_full()
        .flex_col()
        .font_family("Menlo")
        .text_size(px(14))
        .line_height(px(20))
        .child(div().id("box").w(px(100)).child(text("一二三四五六七八九十")))
        .child(div().id("nowrap").w(px(50)).overflow_hidden().whitespace_nowrap().child(
            text("abcdefghijklmnop")))
        .child(div().id("big").text_size(rems(1.5f)).child(text("M")));
  });
  // Ten CJK cells of 14 px in 100 px: seven on the first line.
  EXPECT_EQ(w.get("box").bounds.height, 40);
  EXPECT_EQ(w.get("nowrap").bounds.height, 20);
  EXPECT_EQ(w.get("big").bounds.height, 20);
  EXPECT_NEAR(w.get("big").bounds.width, 400, 0.01f);
}

TEST(Text, TextsOfTwoSizesInABaselineRowShareTheirBaseline) {
  testing::TestApp t;
  auto w = t.open({300, 100}, [](Window&) {
    return div()
        .size_full()
        .flex_row()
        .items_baseline()
        .child(div().id("big").text_size(px(24)).child(text("标题 Big")))
        .child(div().id("small").text_size(px(11)).child(text("small 注")));
  });
  TextSystem& ts = t->text_system();
  auto sized = [](float v) {
    TextStyle s;
    s.size = px(v);
    return resolve_text(s, 16);
  };
  ResolvedText big = sized(24), small = sized(11);
  float big_base = w.get("big").bounds.y + ts.shape_line("标题 Big", big).first_baseline();
  float small_base = w.get("small").bounds.y + ts.shape_line("small 注", small).first_baseline();
  EXPECT_NEAR(big_base, small_base, 0.01f);
  EXPECT_GT(w.get("small").bounds.y, w.get("big").bounds.y + 5);
}

// A strike line of its own colour is drawn in that colour, over the struck
// run only; the text itself keeps its colour.
TEST(Text, AStrikeLineTakesItsOwnColour) {
  testing::TestApp t;
  const Rgba red = rgba(0xff0000ff);
  auto w = t.open({300, 60}, [&](Window&) {
    TextStyle struck;
    struck.strikethrough = true;
    struck.strike_color = red;
    return div()
        .size_full()
        .bg(rgba(0xffffffff))
        .text_color(rgba(0x000000ff))
        .p(px(10))
        .child(div().id("line").text_size(px(20)).line_height(px(30)).child(
            styled_text("struck plain", {TextRun{6, struck}})));
  });
  const Bounds b = w.get("line").bounds;
  QImage img = w.window().impl().render_image();
  const qreal dpr = img.devicePixelRatio();
  auto reddish = [&](float x0, float x1) {
    int n = 0;
    for (float y = b.y; y < b.y + b.height; y += 0.5f)
      for (float x = x0; x < x1; x += 0.5f) {
        const QColor c = img.pixelColor(int(x * float(dpr)), int(y * float(dpr)));
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
      }
    return n;
  };
  const float mid = b.x + 60;  // "struck" ends before, "plain" starts after
  EXPECT_GT(reddish(b.x, mid), 10);
  EXPECT_EQ(reddish(mid + 10, b.x + b.width), 0);
}

}  // namespace
}  // namespace tarv::ui
