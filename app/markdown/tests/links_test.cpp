/*
 * Feeds the link helpers small tables of inputs, from the extension test and heading slugs up to
 * the routing of a click. The anchor and routing tests parse a short document first, since an
 * anchor is found as the index of a top-level block. All paths are made up under the root /p.
 */
#include "markdown/links.hpp"

#include <gtest/gtest.h>

#include "markdown/parse.hpp"

namespace tarv::markdown {
namespace {

// Case does not matter, but a name that is nothing but an extension, such as .md, does not count,
// nor does a dot in a folder name.
TEST(Links, IsMarkdown) {
  struct Case {
    const char* path;
    bool md;
  } cases[] = {{"README.MD", true}, {"a/b.markdown", true}, {"x.mkd", true},
               {"x.mdown", true},   {".md", false},         {"x.mdx", false},
               {"md", false},       {"dir.md/file", false}, {"x.\xff", false}};
  for (const auto& c : cases) EXPECT_EQ(is_markdown(c.path), c.md) << c.path;
}

// Outer spaces are trimmed, while each inner space gives its own hyphen, so two spaces give two.
// Emoji and punctuation vanish, which can leave an empty slug.
TEST(Links, HeadingSlugs) {
  struct Case {
    const char* text;
    const char* slug;
  } cases[] = {{"Hello, World!", "hello-world"}, {"a  b", "a--b"},
               {"  安装 指南 ", "安装-指南"},    {"😀🎉", ""},
               {"snake_case-x", "snake_case-x"}, {"Ünïcode 2", "ünïcode-2"}};
  for (const auto& c : cases) EXPECT_EQ(heading_slug(c.text), c.slug) << c.text;
}

TEST(Links, AnchorsWithDuplicates) {
  auto doc = parse("# Intro\n\ntext\n\n## Intro\n\n> # Hidden\n\n- # InList\n\n## 安装\n");
  EXPECT_EQ(anchor_block(doc, "intro"), 0u);
  // A repeated slug gets a numbered suffix. The block index counts the paragraph between the
  // headings too, hence 2.
  EXPECT_EQ(anchor_block(doc, "intro-1"), 2u);
  EXPECT_EQ(anchor_block(doc, "Intro"), 0u);
  EXPECT_FALSE(anchor_block(doc, "hidden"));
  EXPECT_FALSE(anchor_block(doc, "inlist"));
  auto anchor = link_anchor("#%E5%AE%89%E8%A3%85");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor_block(doc, *anchor), 5u);
}

TEST(Links, LinkAnchorAndPercentDecode) {
  EXPECT_EQ(link_anchor("other.md#Part-Two"), "Part-Two");
  EXPECT_FALSE(link_anchor("https://x.org/#frag"));
  EXPECT_FALSE(link_anchor("file.md"));
  EXPECT_FALSE(link_anchor("file.md#"));
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  // A sign is taken as part of the hex number, so +A reads as 10, the newline.
  EXPECT_EQ(percent_decode("%+A"), "\n");
  EXPECT_FALSE(percent_decode("%zz"));
  // The digits are valid, but the resulting byte is not UTF-8.
  EXPECT_FALSE(percent_decode("%ff"));
  EXPECT_EQ(percent_decode("50%"), "50%");
}

// The destination is joined to the document's folder and must end up below the root: from docs,
// ../other.md gives /p/other.md, while .. gives /p itself and is refused.
TEST(Links, Resolution) {
  using K = LinkTarget::Kind;
  struct Case {
    const char* doc;
    const char* dest;
    K kind;
    const char* value;
  } cases[] = {
      {"docs/guide.md", "https://example.com/x", K::External, "https://example.com/x"},
      {"docs/guide.md", "mailto:a@b.c", K::External, "mailto:a@b.c"},
      {"docs/guide.md", "HTTPS://example.com", K::None, ""},
      {"docs/guide.md", "ftp://x", K::None, ""},
      {"docs/guide.md", "file:///etc/passwd", K::None, ""},
      {"docs/guide.md", "javascript:alert(1)", K::None, ""},
      {"docs/guide.md", "../other.md#Sec", K::Local, "/p/other.md"},
      {"docs/guide.md", "/top.md", K::Local, "/p/top.md"},
      {"docs/guide.md", "img/a%20b.png", K::Local, "/p/docs/img/a b.png"},
      {"docs/guide.md", "../../etc/passwd", K::None, ""},
      {"docs/guide.md", "..", K::None, ""},
      {"docs/guide.md", "%zz.md", K::None, ""},
      {"docs/guide.md", "#anchor", K::None, ""},
      {"docs/guide.md", "", K::None, ""},
      {"docs/guide.md", "a\tb.md", K::None, ""},
      {"/p/docs/guide.md", "c:x.md", K::Local, "/p/docs/c:x.md"},
      {"", "x.md", K::Local, "/p/x.md"},
  };
  for (const auto& c : cases) {
    auto r = resolve_link(c.doc, "/p", c.dest);
    EXPECT_EQ(r.kind, c.kind) << c.dest;
    if (c.kind != K::None) {
      EXPECT_EQ(r.value, c.value) << c.dest;
    }
  }
  EXPECT_EQ(resolve_link("a.md", "/p", std::string(4097, 'a')).kind, K::None);
  EXPECT_EQ(resolve_link("a.md", "/p", std::string(4096, 'a')).kind, K::Local);
  // This becomes /p2/x.md, which starts with the characters /p yet lies outside that folder.
  EXPECT_EQ(resolve_link("a.md", "/p", "../p2/x.md").kind, K::None);
}

TEST(Links, RoutingAClick) {
  using K = LinkAction::Kind;
  auto doc = parse("# Top\n\ntext\n\n## Usage\n");
  struct Case {
    const char* dest;
    // A local target carries its anchor apart from the path, while an external address keeps its
    // fragment. A refused click equals a default action.
    LinkAction action;
  } cases[] = {
      {"#usage", {K::ScrollTo, 2, "", std::nullopt}},
      {"#missing", {}},
      {"https://x.org/a#b", {K::OpenExternal, 0, "https://x.org/a#b", std::nullopt}},
      {"javascript:alert(1)", {}},
      {"../guide.md#Install", {K::OpenLocal, 0, "/p/guide.md", "Install"}},
      {"sub/x.md", {K::OpenLocal, 0, "/p/docs/sub/x.md", std::nullopt}},
      {"../../outside.md", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(route_link(doc, "docs/a.md", "/p", c.dest), c.action) << c.dest;
}

}  // namespace
}  // namespace tarv::markdown
