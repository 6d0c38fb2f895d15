/*
 * Checks the helpers that read HTML fragments: decoding entities, stripping comments and tags,
 * finding attributes, and spotting wrappers and summaries. Many cases are malformed on purpose, to
 * pin what happens to unclosed or unknown input.
 */
#include "markdown/html.hpp"

#include <gtest/gtest.h>

namespace tarv::markdown {
namespace {

// Unknown names, missing semicolons and bad digits stay as written. Zero, surrogates and numbers
// past U+10FFFF, even ones too long for an integer, become U+FFFD, the bytes EF BF BD.
TEST(Html, Entities) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;a&gt; &amp; &quot;q&quot; &apos;", "<a> & \"q\" '"},
      {"&#20013;&#x4e2d;&#X4E2D;", "中中中"},
      {"&#+65;&#x+41;", "AA"},
      {"a&nbsp;b", "a b"},
      {"&copy; stays", "&copy; stays"},
      {"&; and & alone", "&; and & alone"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#99999999999999999999;", "\xEF\xBF\xBD"},
      {"&#xZZ;", "&#xZZ;"},
      {"no semicolon &amp", "no semicolon &amp"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
}

TEST(Html, CommentsAndTags) {
  EXPECT_EQ(strip_comments("a<!-- x -->b<!--y-->c"), "abc");
  EXPECT_EQ(strip_comments("a<!-- never closed"), "a");
  // The lone ">" is dropped as well, which leaves the two spaces around it.
  EXPECT_EQ(strip_html_tags("<b>bold</b> > x"), "bold  x");
  EXPECT_EQ(strip_html_tags("a <unclosed rest"), "a ");
}

TEST(Html, Attributes) {
  EXPECT_TRUE(has_boolean_attr("<details open>"));
  EXPECT_TRUE(has_boolean_attr("<details open=\"\">"));
  EXPECT_TRUE(has_boolean_attr("open"));
  EXPECT_FALSE(has_boolean_attr("<details>"));
  EXPECT_FALSE(has_boolean_attr("<details class=\"opened\">"));
  // The name is matched without regard to case, but the value keeps its own. Unquoted or unclosed
  // values give nothing.
  EXPECT_EQ(extract_html_attr("<img SRC=\"A.png\" alt='x'>", "src"), "A.png");
  EXPECT_EQ(extract_html_attr("<img alt='x'>", "alt"), "x");
  EXPECT_EQ(extract_html_attr("<img data-src=\"d\">", "src"), "d");  // plain substring search
  EXPECT_FALSE(extract_html_attr("<img src=a.png>", "src"));
  EXPECT_FALSE(extract_html_attr("<img src=\"open", "src"));
}

TEST(Html, WrappersAndSummaries) {
  struct Case {
    // Inputs are already in lower case. The whole tag name counts, so "pre" doesn't pass as "p".
    const char* lower;
    bool ignorable;
  } cases[] = {{"<p align=\"center\">", true},
               {"</div>", true},
               {"<span>", true},
               {"<picture>", true},
               {"<abbr>", false},
               {"<pre>", false},
               {"<div\nclass=x>\n</div>", true},
               {"text", false},
               {"< / figure >", false}};
  for (const auto& c : cases) EXPECT_EQ(is_ignorable_html_wrapper(c.lower), c.ignorable) << c.lower;
  // Inner tags go, entities are decoded and the outer spaces are trimmed.
  EXPECT_EQ(extract_summary_from_html_fragment("<details><SUMMARY class=x> <b>Hi</b> &amp; "
                                               "more </summary>"),
            "Hi & more");
  EXPECT_FALSE(extract_summary_from_html_fragment("<details><summary>open"));
}

}  // namespace
}  // namespace tarv::markdown
