/*
 * Parses short Markdown sources and checks the resulting block tree: kinds, text, style spans,
 * links and source lines. Blocks are read through a typed accessor, and containers such as quotes,
 * lists and details hold further blocks. Size checks that must hold before indexing are assertions
 * that end the test, so a wrong count does not turn into a bad access.
 */
#include "markdown/parse.hpp"

#include <gtest/gtest.h>

namespace tarv::markdown {
namespace {

// The reference points into the block, so the parsed document must outlive it.
const Inline& para(const Block& b) { return b.as<Paragraph>().text; }

TEST(Parse, EmptyAndBlankTextsGiveNothing) {
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("\n\n  \n").empty());
  // A paragraph holding just a no-break space counts as blank too.
  EXPECT_TRUE(parse("&nbsp;").empty());
}

// A line break in the source becomes a space only between two Latin sides; one CJK side is enough
// to join without it. Two trailing spaces or a backslash make a hard break, which stays a newline.
TEST(Parse, SoftBreaksJoinLatinWithSpaceAndCjkWithout) {
  struct Case {
    const char* src;
    const char* text;
  } cases[] = {
      {"hello\nworld", "hello world"}, {"中文\n测试", "中文测试"}, {"latin\n中文", "latin中文"},
      {"中文\nlatin", "中文latin"},    {"a  \nb", "a\nb"},         {"a\\\nb", "a\nb"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.src);
    ASSERT_EQ(doc.size(), 1u) << c.src;
    EXPECT_EQ(para(doc[0]).text, c.text) << c.src;
  }
}

TEST(Parse, HeadingOfOnlyHashIsEmptyLevelOne) {
  auto doc = parse("#\n\n### Three");
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0].as<Heading>().level, 1);
  EXPECT_EQ(doc[0].as<Heading>().text.text, "");
  EXPECT_EQ(doc[1].as<Heading>().level, 3);
  EXPECT_EQ(doc[1].as<Heading>().text.text, "Three");
}

// The marker counts only at the very start of the quote and in either case. Chinese text may
// follow it directly, but a Latin letter there makes it plain text. A marker alone leaves an alert
// with no blocks.
TEST(Parse, AlertMarkers) {
  struct Case {
    const char* src;
    std::optional<AlertKind> kind;
    std::size_t blocks;
    const char* first_text;  // of the first paragraph, if any
  } cases[] = {
      {"> [!note]\n> body", AlertKind::Note, 1, "body"},
      {"> [!NOTE]", AlertKind::Note, 0, nullptr},
      {"> [!TIP] tip text", AlertKind::Tip, 1, "tip text"},
      {"> [!WARNING]中文", AlertKind::Warning, 1, "中文"},
      {"> [!CAUTION]\n> x", AlertKind::Caution, 1, "x"},
      {"> [!IMPORTANT]\n> y", AlertKind::Important, 1, "y"},
      {"> [!NOTE]x", std::nullopt, 1, "[!NOTE]x"},
      {"> first\n> [!NOTE]", std::nullopt, 1, "first [!NOTE]"},
  };
  for (const auto& c : cases) {
    auto doc = parse(c.src);
    ASSERT_EQ(doc.size(), 1u) << c.src;
    const Quote& q = doc[0].as<Quote>();
    EXPECT_EQ(q.alert, c.kind) << c.src;
    ASSERT_EQ(q.blocks.size(), c.blocks) << c.src;
    if (c.first_text) {
      EXPECT_EQ(para(q.blocks[0]).text, c.first_text) << c.src;
    }
  }
}

// Removing the marker must move every offset back with the text. In "bold l" the bold span is
// bytes 0 to 4, end exclusive, and the link starts at 5, after the space.
TEST(Parse, AlertShiftsSpansAndLinks) {
  auto doc = parse("> [!TIP]\n> **bold** [l](u)");
  const Inline& p = para(doc[0].as<Quote>().blocks[0]);
  EXPECT_EQ(p.text, "bold l");
  ASSERT_EQ(p.spans.size(), 1u);
  EXPECT_EQ(p.spans[0].start, 0u);
  EXPECT_EQ(p.spans[0].end, 4u);
  ASSERT_EQ(p.links.size(), 1u);
  EXPECT_EQ(p.links[0].start, 5u);
  EXPECT_EQ(p.links[0].url, "u");
}

TEST(Parse, TaskListsAndOrderedStart) {
  auto doc = parse("- [x] done\n- [ ] todo\n- plain\n\n3. c\n4. d\n");
  ASSERT_EQ(doc.size(), 2u);
  const List& l = doc[0].as<List>();
  EXPECT_FALSE(l.start);
  ASSERT_EQ(l.items.size(), 3u);
  EXPECT_EQ(l.items[0].task, true);
  EXPECT_EQ(l.items[1].task, false);
  // The task field has three states: an item without a checkbox is empty, not unchecked.
  EXPECT_EQ(l.items[2].task, std::nullopt);
  EXPECT_EQ(para(l.items[0].blocks[0]).text, "done");
  EXPECT_EQ(doc[1].as<List>().start, 3u);
}

TEST(Parse, CodeBlocks) {
  auto doc = parse("```rust extra words\nfn a() {}\nlet b;\n```\n\n    indented\n");
  ASSERT_EQ(doc.size(), 2u);
  const CodeBlock& c = doc[0].as<CodeBlock>();
  EXPECT_EQ(c.lang, "rust");
  EXPECT_EQ(c.code, "fn a() {}\nlet b;");
  EXPECT_EQ(c.line_start, 2u);
  EXPECT_EQ(c.line_end, 3u);
  EXPECT_EQ(doc[1].as<CodeBlock>().lang, "");
  EXPECT_EQ(doc[1].as<CodeBlock>().code, "indented");
}

// An image alone in its paragraph or heading becomes a block of its own. Among words it stays
// inline as its alt text with an image style, and an empty alt falls back to c.png.
TEST(Parse, Images) {
  auto doc = parse("![alt](a.png \"T\")\n\nsee ![pic](b.png)\n\nsee ![](c.png)\n\n# ![x](h.png)");
  ASSERT_EQ(doc.size(), 4u);
  const Image& i = doc[0].as<Image>();
  EXPECT_EQ(i.src, "a.png");
  EXPECT_EQ(i.alt, "alt");
  EXPECT_EQ(i.title, "T");
  EXPECT_EQ(para(doc[1]).text, "see pic");
  ASSERT_EQ(para(doc[1]).spans.size(), 1u);
  EXPECT_TRUE(para(doc[1]).spans[0].style.image);
  EXPECT_EQ(para(doc[2]).text, "see c.png");
  EXPECT_TRUE(doc[3].is<Image>());
}

TEST(Parse, TablesKeepCellsAndInlineImages) {
  auto doc = parse("| a | b |\n|:-:|--:|\n| 1 | ![i](x.png) |\n");
  ASSERT_EQ(doc.size(), 1u);
  const Table& t = doc[0].as<Table>();
  ASSERT_EQ(t.aligns.size(), 2u);
  EXPECT_EQ(t.aligns[0], Align::Center);
  EXPECT_EQ(t.aligns[1], Align::Right);
  // The header is row 0, so a table without a body still has one row.
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0][0].text, "a");
  // A cell holds inline text only, so even an image alone in it does not become a block.
  EXPECT_EQ(t.rows[1][1].text, "i");
  EXPECT_TRUE(t.rows[1][1].spans.at(0).style.image);
  auto head_only = parse("| a |\n|---|\n");
  EXPECT_EQ(head_only[0].as<Table>().rows.size(), 1u);
}

TEST(Parse, FrontMatter) {
  auto doc = parse("---\ntitle: \"Hello\"\ntags: x\n# c\nempty: ''\n---\n\nbody");
  ASSERT_EQ(doc.size(), 2u);
  const FrontMatter& fm = doc[0].as<FrontMatter>();
  // The comment line and the key with an empty value give no entry, and quotes around a value are
  // stripped.
  ASSERT_EQ(fm.entries.size(), 2u);
  EXPECT_EQ(fm.entries[0], (std::pair<std::string, std::string>{"title", "Hello"}));
  EXPECT_EQ(fm.entries[1], (std::pair<std::string, std::string>{"tags", "x"}));
  // Line numbers count from the top of the source, front matter included.
  EXPECT_EQ(para(doc[1]).line_start, 8u);
  // One line without a colon discards all entries, even the good title; the raw text between the
  // fences is still kept.
  auto raw = parse("---\ntitle: a\nno colon here\n---\n");
  EXPECT_TRUE(raw[0].as<FrontMatter>().entries.empty());
  EXPECT_EQ(raw[0].as<FrontMatter>().raw, "title: a\nno colon here");
}

TEST(Parse, LinesOfParagraphs) {
  auto doc = parse("one\n\ntwo\nthree\n");
  EXPECT_EQ(para(doc[0]).line_start, 1u);
  EXPECT_EQ(para(doc[1]).line_start, 3u);
  EXPECT_EQ(para(doc[1]).line_end, 4u);
}

TEST(Parse, HtmlSubset) {
  auto d1 =
      parse("<details open>\n<summary>Sum &amp; more</summary>\n\nInside *md*\n\n</details>\n");
  ASSERT_EQ(d1.size(), 1u);
  const Details& d = d1[0].as<Details>();
  EXPECT_TRUE(d.open);
  EXPECT_EQ(d.summary.text, "Sum & more");
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(para(d.blocks[0]).text, "Inside md");

  // With no blank line after the tag, the summary must still be found on the tag's own line.
  auto d2 = parse("<details><summary>S</summary>\n**x**\n</details>\n");
  ASSERT_EQ(d2.size(), 1u);
  EXPECT_EQ(d2[0].as<Details>().summary.text, "S");
  EXPECT_FALSE(d2[0].as<Details>().open);

  auto d3 = parse("<details>\nbody\n</details>\n");
  EXPECT_EQ(d3[0].as<Details>().summary.text, kDefaultSummary);

  // A wrapper holding just an image becomes an image block, with entities in its attributes
  // decoded. Any words beside the image keep the whole thing as raw HTML, as the next case shows.
  auto img = parse("<p align=\"center\"><img src=\"a&amp;b.png\" alt=\"A\" title=\"T\"></p>\n");
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0].as<Image>().src, "a&b.png");
  EXPECT_EQ(img[0].as<Image>().alt, "A");

  auto with_text = parse("<p><img src=\"a.png\"> words</p>\n");
  EXPECT_TRUE(with_text[0].is<Html>());

  EXPECT_TRUE(parse("<div align=\"center\">\nanything\n</div>\n").empty());
  auto other = parse("<table><!-- c --><tr></tr></table>\n");
  EXPECT_EQ(other[0].as<Html>().html, "<table><tr></tr></table>");
}

TEST(Parse, InlineHtml) {
  auto p = parse("press <kbd>Ctrl</kbd> now<br>next <abbr>x</abbr> <!-- hidden -->end");
  const Inline& t = para(p[0]);
  // Known tags turn into styles or breaks, an unknown one stays as literal text, and a comment
  // disappears.
  EXPECT_EQ(t.text, "press Ctrl now\nnext <abbr>x</abbr> end");
  ASSERT_FALSE(t.spans.empty());
  EXPECT_TRUE(t.spans[0].style.code);

  auto mixed = parse("<b>bold</i> plain");
  EXPECT_EQ(para(mixed[0]).spans.size(), 1u);

  auto link = parse("go <a href=\"https://x.org/?a=1&amp;b=2\">there</a>");
  ASSERT_EQ(para(link[0]).links.size(), 1u);
  EXPECT_EQ(para(link[0]).links[0].url, "https://x.org/?a=1&b=2");

  // A rule cannot live inside a paragraph, so it splits the text into three blocks.
  auto hr = parse("before <hr> after");
  ASSERT_EQ(hr.size(), 3u);
  EXPECT_TRUE(hr[1].is<Rule>());

  auto badge = parse("<a href=\"x\"><img src=\"b.svg\"></a> text");
  EXPECT_TRUE(badge[0].is<Image>());

  // Position decides: a leading image becomes its own block, while one after text stays inline as
  // its alt.
  auto start_img = parse("<img src=\"s.png\" alt=\"S\"> after");
  EXPECT_TRUE(start_img[0].is<Image>());
  auto after_img = parse("text <img src=\"s.png\" alt=\"S\">");
  EXPECT_EQ(para(after_img[0]).text, "text S");
}

TEST(Parse, NestingIsCapped) {
  // One level per marker would nest 5000 quotes. The parser must stop at the cap and still keep
  // the text inside the deepest quote.
  std::string deep(5000, '>');
  deep += " deep text";
  auto doc = parse(deep);
  int depth = 0;
  // Walks down the first child of each quote without copying; the pointer stays valid because doc
  // is not changed.
  const std::vector<Block>* level = &doc;
  while (!level->empty() && level->front().is<Quote>()) {
    level = &level->front().as<Quote>().blocks;
    ++depth;
  }
  EXPECT_LE(depth, kMaxNesting);
  ASSERT_FALSE(level->empty());
  EXPECT_EQ(para(level->front()).text, "deep text");

  std::string lists;
  // Each item is indented two spaces more than the last, so every one would open a deeper list, up
  // to 598 spaces.
  for (int i = 0; i < 300; ++i) lists += std::string(std::size_t(i) * 2, ' ') + "- x\n";
  EXPECT_FALSE(parse(lists).empty());

  std::string details;
  for (int i = 0; i < 200; ++i) details += "<details>";
  details += "x";
  for (int i = 0; i < 200; ++i) details += "</details>";
  EXPECT_FALSE(parse(details + "\n").empty());
}

TEST(Parse, InvalidUtf8IsReplaced) {
  // The literal is split because a hex escape takes every hex digit after it, and b is one. The
  // stray byte becomes U+FFFD, three bytes in UTF-8, as does the null character reference below.
  auto doc = parse(
      "a\xff"
      "b");
  EXPECT_EQ(para(doc[0]).text,
            "a\xEF\xBF\xBD"
            "b");
  auto nul = parse("x&#0;y");
  EXPECT_EQ(para(nul[0]).text, "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace tarv::markdown
