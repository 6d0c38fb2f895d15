/*
 * Checks the handling of link URIs: which ones may be opened directly or after a question, how
 * file URIs become local paths with an optional line, and how a hyperlink whose URI was cut short
 * is put together again. The first half consists of tables of text and expected result, where an
 * empty optional means the input is refused. The second half works on screen units:
 * partition_osc8_units separates stray URI text from the label, and repair_corrupted_osc8_uri
 * rebuilds the URI from such pieces.
 */
#include "terminal/link_uri.hpp"

#include <gtest/gtest.h>

#include "link_units.hpp"

namespace tarv::app::terminal::links {
namespace {

using testing::Line;

// The scheme must be in lower case and be followed by something. Control characters are refused in
// both forms, the tab as well as U+009B, which is two bytes in UTF-8. The last row is refused for
// its length.
TEST(LinkUri, SafeLinksOpenOnlyWebAndMail) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"https://", false},
      {"https://x", true},
      {"HTTPS://x", false},
      {"http://", false},
      {"http://x", true},
      {"mailto:a@b", true},
      {"mailto:", false},
      {"https://x/\ty", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://x.org", false},
      {"https://x/\xc2\x9b", false},
      {"https://x/" + std::string(65536, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_link(c.text).has_value(), c.ok) << c.text;
}

// Other schemes are opened only after the user agreed, and never local
// files or malformed text.
TEST(LinkUri, AskableLinks) {
  // A scheme has to start with a letter and have text after the colon. file is refused in any case
  // of letters, and so are blanks in the scheme, control characters and bytes that are not UTF-8.
  struct Case {
    std::string_view text;
    bool ok;
  };
  const Case cases[] = {
      {"ssh://host", true},
      {"vscode://file/x", true},
      {"git+ssh://h/r", true},
      {"Zoommtg:join", true},
      {"file:///etc/passwd", false},
      {"FILE:/x", false},
      {"-x:y", false},
      {"1abc:y", false},
      {"no colon", false},
      {"x:", false},
      {":x", false},
      {"a b:c", false},
      {"ssh://h\nx", false},
      {"ssh://h\x1b[0m", false},
      {"ssh://h\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(askable_link(c.text).has_value(), c.ok) << c.text;
}

// One bad escape fails the whole text instead of being left as it stands. That covers cut or
// non-hex escapes, a decoded control character such as %0A, and bytes that end inside a character:
// %E4%B8 lacks the third byte that %AD supplies.
TEST(LinkUri, PercentDecoding) {
  struct Case {
    std::string_view text;
    std::optional<std::string> out;
  };
  const Case cases[] = {{"%41", "A"},        {"a%20b", "a b"},   {"%4", {}},
                        {"%zz", {}},         {"%0A", {}},        {"%E4%B8", {}},
                        {"%E4%B8%AD", "中"}, {"plain", "plain"}, {"100%", {}}};
  for (const auto& c : cases) EXPECT_EQ(percent_decode_uri(c.text), c.out) << c.text;
}

TEST(LinkUri, LocalAuthorities) {
  struct Case {
    std::string_view authority;
    std::optional<std::string_view> host;
    bool local;
  };
  const Case cases[] = {
      {"", {}, true},
      {"localhost", {}, true},
      {"LOCALHOST", {}, true},
      {"127.0.0.1", {}, true},
      {"box", {}, false},
      {"box", "box", true},
      {"BOX", "box", true},
      {"box.local", "box", true},
      {"box", "box.LOCAL", true},
      {"box.Local", "box", false},
      {"other", "box", false},
      {"127.0.0.2", "box", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(authority_is_local(c.authority, c.host), c.local) << c.authority;
  }
}

TEST(LinkUri, FileUris) {
  struct Case {
    std::string uri;
    std::optional<FileUri> out;
  };
  const std::optional<std::string_view> host = "box";
  // A drive letter after the slashes is part of the path and not a host. The line may come from a
  // fragment, a query or a colon suffix. Query values that give no line are passed over: in
  // "?L=0&line=9" the zero is skipped and 9 is used.
  const Case cases[] = {
      {"file:///tmp/a.rs", FileUri{"/tmp/a.rs", {}}},
      {"FILE:///tmp/a.rs", FileUri{"/tmp/a.rs", {}}},
      {"file:/tmp/a.rs", FileUri{"/tmp/a.rs", {}}},
      {"file://localhost/tmp/a", FileUri{"/tmp/a", {}}},
      {"file://LOCALHOST/tmp/a", FileUri{"/tmp/a", {}}},
      {"file://C:/x", FileUri{"C:/x", {}}},
      {"file:///C:/x", FileUri{"C:/x", {}}},
      {"file://otherhost/x", {}},
      {"file://box/x", FileUri{"/x", {}}},
      {"file://box.local/x", FileUri{"/x", {}}},
      {"file:///a.rs#L12", FileUri{"/a.rs", 12}},
      {"file:///a.rs?line=7", FileUri{"/a.rs", 7}},
      {"file:///a.rs?L=0&line=9", FileUri{"/a.rs", 9}},
      {"file:///a.rs?line=%2B&L=+4", FileUri{"/a.rs", 4}},
      {"file:///a.rs:30", FileUri{"/a.rs", 30}},
      {"file:///my%20dir/a", FileUri{"/my dir/a", {}}},
      {"file:///a%2", {}},
      {"file:///a%0Ab", {}},
      {"file://", {}},
      {"https://x/a", {}},
      {"file:///" + std::string(4096, 'a'), {}},
  };
  // The host is "box" for all rows, so "otherhost" names another machine and gives no path.
  for (const auto& c : cases) EXPECT_EQ(parse_file_uri(c.uri, host), c.out) << c.uri;
}

TEST(LinkUri, FolderOfAFileUri) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> dir;
  };
  // A trailing slash means the URI already names the folder, so /a/b/ gives /a/b and not /a. A
  // file directly under the root gives "/", not an empty string.
  const Case cases[] = {{"file:///a/b/c.txt", "/a/b"}, {"file:///a/b/", "/a/b"},
                        {"file:///c.txt", "/"},        {"file:///", "/"},
                        {"file://C:/x", "C:"},         {"file://elsewhere.example/a/b", {}}};
  for (const auto& c : cases) EXPECT_EQ(file_uri_parent_dir(c.uri), c.dir) << c.uri;
}

TEST(LinkUri, LinkWithoutUnderlineDifferenceIsNotSplitWhenStrict) {
  Line link("src/a.rs");
  // All units share one underline and colour, so nothing marks where a head would end and the
  // whole link stays the body.
  const auto layout = partition_osc8_units(link.units, 0, 2, true);
  ASSERT_TRUE(layout);
  EXPECT_FALSE(layout->split);
  EXPECT_EQ(layout->body.size(), link.units.size());
  EXPECT_FALSE(partition_osc8_units(link.units, 1, 2, true));  // pointer outside the link
}

TEST(LinkUri, HeadPrintedBeforeAnUnderlinedLabel) {
  // The cut-off rest of the URI in plain cells, then the underlined label.
  Line link("");
  // The head fills columns 0 to 6, as its first character takes two, and the label therefore
  // starts at column 7. The two parts differ in underline and in colour.
  link.add("西/a.md", 0, 0, 5, {200, 200, 200}).add("docs", 0, 7, 0, {90, 160, 255});
  // Column 8 lies on the label and column 0, used below, on the head. The split is the same for
  // both; only cursor_in_head changes.
  const auto in_body = partition_osc8_units(link.units, 0, 8, true);
  ASSERT_TRUE(in_body);
  EXPECT_TRUE(in_body->split);
  EXPECT_EQ(in_body->head_text, "西/a.md");
  EXPECT_EQ(in_body->body.size(), 4u);
  EXPECT_FALSE(in_body->cursor_in_head);
  const auto in_head = partition_osc8_units(link.units, 0, 0, true);
  ASSERT_TRUE(in_head);
  EXPECT_TRUE(in_head->cursor_in_head);
}

TEST(LinkUri, TrimsTrailingBlanksOfEachRow) {
  // Each row is trimmed on its own, so the blanks after "ab" go even though more text follows on
  // the next row. The third row is all blanks and vanishes.
  Line link("ab  ", 0, 76);
  link.add("cd ", 1, 0).add("   ", 2, 0);
  const auto trimmed = trim_row_trailing_blank_units(link.units);
  std::string text;
  for (const Unit& u : trimmed) text += u.text;
  EXPECT_EQ(text, "abcd");
}

TEST(LinkUri, RepairsAUriCutInsideACharacter) {
  // 东 is E4 B8 9C: the link kept the bytes up to E4 B8, the rest is the head.
  Line body("docs");
  // The base, the completed character and the head's text are joined. Only the byte 9C is lacking
  // between the kept E4 B8 and the head.
  const auto whole = repair_corrupted_osc8_uri("file:///tmp/\xE4\xB8", "file:///tmp/", "\xE4\xB8",
                                               "西/a.rs", body.units, body.units);
  EXPECT_EQ(whole, "file:///tmp/东西/a.rs");

  // 本 is E6 9C AC: the link ends in E6 and the head starts with U+FFFD for
  // the lone AC; the character is found in the label between the base's end
  // and the head's text.
  Line label("docs/本/a.md");
  const auto found = repair_corrupted_osc8_uri("file:///docs/\xE6", "file:///docs/", "\xE6",
                                               "\xEF\xBF\xBD/a.md", label.units, label.units);
  EXPECT_EQ(found, "file:///docs/本/a.md");

  Line unrelated("readme");
  // The label holds nothing that matches the head, so the lost character cannot be found and no
  // URI is returned in place of a guess.
  EXPECT_FALSE(repair_corrupted_osc8_uri("file:///docs/\xE6", "file:///docs/", "\xE6",
                                         "\xEF\xBF\xBDzz", unrelated.units, unrelated.units));
  // Repair applies to file URIs; a web address gives nothing.
  EXPECT_FALSE(
      repair_corrupted_osc8_uri("https://x", "https://x", "", "", label.units, label.units));
}

}  // namespace
}  // namespace tarv::app::terminal::links
