/*
 * Checks how text on the screen becomes link candidates. Small parsers for line suffixes, line
 * fragments and bare file names are tested alone, then hits_from_units is run on whole lines with
 * the pointer placed on a chosen piece of text. Its hits come in order of preference, so most
 * comparisons look at the front of the list. The Line helper supplies the units and owns the text
 * they borrow, so it has to stay alive while they are in use.
 */
#include "terminal/link_text.hpp"

#include <gtest/gtest.h>

#include "link_units.hpp"

namespace tarv::app::terminal::links {
namespace {

using testing::Line;

std::string describe(const Target& t) {
  if (const auto* p = std::get_if<PathTarget>(&t)) {
    return "path " + p->path + (p->line ? ":" + std::to_string(*p->line) : "");
  }
  return "url " + std::get<UrlTarget>(t).url;
}

std::vector<std::string> targets(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(describe(h.target));
  return out;
}

// Options by name without designated initializers (every field is listed).
Recognise opts(std::uint16_t col = 0, std::optional<std::string_view> parent = {},
               bool no_url = false, bool is_explicit = false, bool show_missing = false,
               std::size_t row = 0) {
  Recognise r;
  r.row = row, r.col = col, r.is_explicit = is_explicit, r.no_url = no_url, r.parent = parent;
  r.show_missing = show_missing;
  return r;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// At most two trailing numbers are taken, read as line and column: "a:1:2:3" loses 3 as the column
// and 2 as the line, and keeps "a:1" as the path. A zero or a number too large for 32 bits is
// still cut off the path but gives no line. A colon without digits after it stays in the path.
TEST(LinkText, SplitColonLineSuffix) {
  struct Case {
    std::string_view text, path;
    std::optional<std::uint32_t> line;
  };
  const Case cases[] = {
      {"main.rs:12", "main.rs", 12},
      {"main.rs:12:5", "main.rs", 12},
      {"a:1:2:3", "a:1", 2},
      {"main.rs:", "main.rs:", {}},
      {"main.rs:x", "main.rs:x", {}},
      {"main.rs:0", "main.rs", {}},
      {"a.rs:99999999999", "a.rs", {}},
      {"plain", "plain", {}},
  };
  for (const auto& c : cases) {
    const auto [path, line] = split_colon_line_suffix(c.text);
    EXPECT_EQ(path, c.path) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
  }
}

// An L in front is optional, and a range or column after the digits is ignored, but another
// trailing letter rejects the whole fragment. 4294967296 is one more than a 32-bit line number can
// hold.
TEST(LinkText, LineFragments) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> line;
  };
  const Case cases[] = {{"12", 12}, {"L12", 12}, {"12-L20", 12}, {"12C5", 12}, {"12:5", 12},
                        {"0", {}},  {"12x", {}}, {"", {}},       {"L", {}},    {"4294967296", {}}};
  for (const auto& c : cases) EXPECT_EQ(parse_line_fragment(c.text), c.line) << c.text;
}

// Being short is not enough for an extension: "c" and "r" are accepted, "q" is not. An empty stem,
// an extension of digits only and an overlong one are refused, which keeps versions like 1.2 and
// names like .bashrc from becoming links.
TEST(LinkText, BareFileNames) {
  struct Case {
    std::string_view stem, ext;
    bool ok;
  };
  const Case cases[] = {{"a", "c", true},           {"notes", "md", true}, {"x", "q", false},
                        {"1", "2", false},          {"", "bashrc", false}, {"a", "123", false},
                        {"a", "toolongext", false}, {"v1.2", "tar", true}, {"a", "r", true}};
  for (const auto& c : cases) EXPECT_EQ(is_bare_file_name(c.stem, c.ext), c.ok) << c.stem << c.ext;
}

TEST(LinkText, RecognitionByCase) {
  struct Case {
    const char* name;
    std::string text;
    std::string pointer_on;
    Recognise opts;
    std::vector<std::string> want;  // the first hits in order; empty: no hit at all
  };
  // Where a parent folder is given, the joined path comes before the text as written. A shared
  // folder name is used once: /proj/src with src/a.rs gives /proj/src/a.rs and not
  // /proj/src/src/a.rs.
  const Case cases[] = {
      {"path with line", "src/main.rs:12", "main", opts(), {"path src/main.rs:12"}},
      {"brackets trimmed", "(src/lib.rs:40):", "lib", opts(), {"path src/lib.rs:40"}},
      {"column dropped, pointer on it", "src/lib.rs:40:7", "7", opts(), {"path src/lib.rs:40"}},
      {"line fragment", "foo.rs#L12-L20", "foo", opts(), {"path foo.rs:12"}},
      {"url with closing paren", "https://x.org/a).", "x.org", opts(), {"url https://x.org/a"}},
      {"url refused as path", "https://x.org/a).", "x.org", opts(0, {}, true), {}},
      {"bare c file", "a.c", "a", opts(), {"path a.c"}},
      {"bare markdown", "notes.md", "notes", opts(), {"path notes.md"}},
      {"version is no file", "1.2.3", "2", opts(), {}},
      {"word is no file", "build7", "b", opts(), {}},
      {"unknown one-letter extension", "x.q", "x", opts(), {}},
      {"ftp is neither url nor path", "ftp://x.org/a.txt", "x.org", opts(), {}},
      {"folder not doubled",
       "src/a.rs",
       "a.rs",
       opts(0, "/proj/src"),
       {"path /proj/src/a.rs", "path src/a.rs"}},
      {"dot slash joined", "./a.rs", "a.rs", opts(0, "/proj"), {"path /proj/a.rs", "path ./a.rs"}},
      {"root parent", "a.rs", "a.rs", opts(0, "/"), {"path /a.rs", "path a.rs"}},
      {"home path not joined", "~/a.rs", "a.rs", opts(0, "/proj"), {"path ~/a.rs"}},
  };
  for (const auto& c : cases) {
    Line line(c.text);
    Recognise r = c.opts;
    r.row = 0;
    // Replaces the column from the table with the place where pointer_on first occurs. In
    // "src/lib.rs:40:7" the text "7" is found at column 14, on the column number.
    r.col = line.col_of(c.pointer_on);
    const auto got = targets(hits_from_units(line.units, r));
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.name << ": " << (got.empty() ? "" : got[0]);
      continue;
    }
    // The list may be longer than want, but not shorter, since the loop below indexes it by want's
    // positions.
    ASSERT_GE(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.name;
  }
}

// No blank separates the path from its surroundings here, so several readings are possible. The
// tests ask only that the right one is among them, at whatever position.
TEST(LinkText, CandidatesInsideCjkProseAndBoxes) {
  {
    // The first character is two columns wide, so "main" starts at column 6 and not 5.
    Line line("见src/main.rs第12行");
    const auto got = targets(hits_from_units(line.units, opts(line.col_of("main"))));
    EXPECT_TRUE(has(got, "path src/main.rs")) << ::testing::PrintToString(got);
  }
  {
    Line line("│src/a.rs│");
    const auto got = targets(hits_from_units(line.units, opts(line.col_of("a.rs"))));
    EXPECT_TRUE(has(got, "path src/a.rs")) << ::testing::PrintToString(got);
  }
  {
    Line line("note:src/a.rs");
    const auto got = targets(hits_from_units(line.units, opts(line.col_of("src"))));
    EXPECT_TRUE(has(got, "path src/a.rs")) << ::testing::PrintToString(got);
  }
}

TEST(LinkText, LimitsAndFlags) {
  // With the slash this is 1025 characters, one more than the longest path accepted; the line
  // below it with 1024 still gives a hit.
  Line long_path(std::string("/") + std::string(1024, 'a'));
  EXPECT_TRUE(hits_from_units(long_path.units, opts(5)).empty());
  Line fits(std::string("/") + std::string(1023, 'a'));
  EXPECT_EQ(hits_from_units(fits.units, opts(5)).size(), 1u);

  Line line("https://x.org/a.rs");
  const auto hits = hits_from_units(line.units, opts(3, {}, false, true, true));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].is_explicit);
  EXPECT_FALSE(hits[0].show_missing);  // URL hits never show as missing files
  // The end column is exclusive: 18 characters from column 0 give 0 to 18.
  EXPECT_EQ(hits[0].spans, (std::vector<Span>{{0, 0, 18}}));

  EXPECT_TRUE(hits_from_units(line.units, opts(3, {}, false, false, false, 1))
                  .empty());  // pointer elsewhere
}

// Two hits are the same when their targets are equal; spans and flags do not count. The second
// a.rs:3 is dropped and the first keeps its explicit flag, while a.rs without a line is a target
// of its own.
TEST(LinkText, UniqueHitsKeepTheFirst) {
  std::vector<Hit> hits;
  push_unique_hit(hits, {{{0, 0, 3}}, PathTarget{"a.rs", 3}, true, false});
  push_unique_hit(hits, {{{1, 0, 9}}, PathTarget{"a.rs", 3}, false, true});
  push_unique_hit(hits, {{{1, 0, 9}}, PathTarget{"a.rs", {}}, false, true});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_TRUE(hits[0].is_explicit);
}

TEST(LinkText, SpansMergeAdjacentUnitsOfARow) {
  // The first row ends at column 80 and the next text starts a new row, so there are two spans
  // although the text runs on.
  Line line("ab", 0, 78);
  line.add("cd", 1, 0);
  EXPECT_EQ(spans_for_units(line.units), (std::vector<Span>{{0, 78, 80}, {1, 0, 2}}));
  Line cjk("中文");
  // Two characters of two columns each touch at column 2 and merge into one span of four columns.
  EXPECT_EQ(spans_for_units(cjk.units), (std::vector<Span>{{0, 0, 4}}));
}

}  // namespace
}  // namespace tarv::app::terminal::links
