/*
 * Checks how a table leaves as text and how it is fitted to the screen. The copy cases send
 * Markdown through the parser and compare the Markdown and CSV written back, while the other tests
 * build their tables or column measures by hand, so that an expected width can be worked out on
 * paper. Measuring takes its text widths from a callback, so no font is involved.
 */
#include "markdown/table_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "markdown/parse.hpp"

namespace tarv::markdown {
namespace {

// Takes the first parsed block, so the Markdown has to open with the table.
Table table_of(const char* md) { return parse(md).at(0).as<Table>(); }

TEST(TableText, CopyForms) {
  struct Case {
    const char* md;
    const char* markdown;
    const char* csv;
  } cases[] = {
      {"| a | b |\n|---|---|\n| 1 | 2 |\n", "| a | b |\n| --- | --- |\n| 1 | 2 |", "a,b\n1,2"},
      {"| a | b |\n|:-:|--:|\n| 1 | 2 |\n", "| a | b |\n| :---: | ---: |\n| 1 | 2 |", "a,b\n1,2"},
      {"| h | i |\n|---|---|\n| x\\|y | a,b |\n", "| h | i |\n| --- | --- |\n| x\\|y | a,b |",
       "h,i\nx|y,\"a,b\""},
      {"| q |\n|---|\n| say \"hi\" |\n", "| q |\n| --- |\n| say \"hi\" |", "q\n\"say \"\"hi\"\"\""},
  };
  for (const auto& c : cases) {
    Table t = table_of(c.md);
    EXPECT_EQ(table_markdown(t), c.markdown) << c.md;
    EXPECT_EQ(table_csv(t), c.csv) << c.md;
  }
  // Built by hand with one cell under two columns: both writers must fill the gap with an empty
  // cell, so that the row keeps its column count.
  Table short_row{{Align::Left, Align::Left},
                  {{Inline::plain("a"), Inline::plain("b")}, {Inline::plain("1")}}};
  EXPECT_EQ(table_markdown(short_row), "| a | b |\n| --- | --- |\n| 1 |  |");
  EXPECT_EQ(table_csv(short_row), "a,b\n1,");
  EXPECT_EQ(table_csv(Table{}), "");
}

TEST(TableText, FontSize) {
  EXPECT_NEAR(table_font_size(14), 13.034f, 0.01f);
  EXPECT_EQ(table_font_size(10), 12.f);
  EXPECT_EQ(table_font_size(24), 18.f);
}

TEST(TableText, MeasureUsesShortAsciiWordsOnly) {
  // Every byte is 7 px wide.
  auto measure = [](std::string_view s, bool, bool) { return float(s.size()) * 7.f; };
  Table t{{},
          {{Inline::plain(std::string(40, 'H'))},
           {Inline::plain(std::string(30, 'x'))},
           {Inline::plain("short")}}};
  auto m = measure_columns(t, 13, measure);
  EXPECT_EQ(m.preferred[0], 40 * 7 + 24);  // 304
  // The header's minimum stops at 132; the 30-letter word does not count.
  EXPECT_EQ(m.minimum[0], 132.f);
  // With 24 letters counted here and 30 passed over above, the cut-off for a word lies between the
  // two.
  Table body{{}, {{Inline::plain("h")}, {Inline::plain(std::string(24, 'y'))}}};
  auto m2 = measure_columns(body, 13, measure);
  EXPECT_EQ(m2.minimum[0], 24 * 7 + 24);  // the word counts: 192
}

TEST(TableText, ColumnLayouts) {
  // The wanted 100 + 300 leaves 400 of the 800 over, shared in proportion to the wanted widths:
  // 100 + 100 and 300 + 300.
  ColumnMeasure fit{{100, 300}, {60, 60}, 13};
  auto a = layout_columns(fit, 800, false);
  EXPECT_FALSE(a.scrolls);
  EXPECT_EQ(a.widths, (std::vector<float>{200, 600}));

  // The wanted 1200 does not fit but the minimums do. The 200 left above them is shared by how far
  // a column could still grow, 400 to 300, and rounding down gives 314 and 385, so the sum stays
  // within 700.
  ColumnMeasure squeeze{{600, 600}, {200, 300}, 13};
  auto b = layout_columns(squeeze, 700, false);
  EXPECT_FALSE(b.scrolls);
  EXPECT_EQ(b.widths, (std::vector<float>{std::floor(200 + 200 * 400 / 700.f),
                                          std::floor(300 + 200 * 300 / 700.f)}));

  // The minimums add up to 1200 and scroll even in 2000, so the offered width is not the limit
  // here; the 800 below still fits.
  ColumnMeasure wide{{900, 900}, {600, 600}, 13};
  auto c = layout_columns(wide, 2000, false);
  EXPECT_TRUE(c.scrolls);
  EXPECT_EQ(c.widths, (std::vector<float>{600, 600}));
  ColumnMeasure mid{{500, 500}, {400, 400}, 13};
  EXPECT_FALSE(layout_columns(mid, 2000, false).scrolls);
  EXPECT_TRUE(layout_columns(mid, 2000, true).scrolls);  // nested: 756
}

}  // namespace
}  // namespace tarv::markdown
