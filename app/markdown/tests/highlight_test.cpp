/*
 * Checks how code is split into classed tokens for each language, and how a class is styled in
 * each scheme. The helper turns the tokenizer's byte ranges back into text, so the cases can list
 * readable strings. Text without a class is absent from the expected lists, which also makes an
 * unwanted token a failure.
 */
#include "markdown/highlight.hpp"

#include <gtest/gtest.h>

namespace tarv::markdown {
namespace {

using T = TokenClass;

// Owns its text, and the defaulted comparison lets whole token lists be compared at once.
struct Tok {
  std::string text;
  TokenClass cls;
  friend bool operator==(const Tok&, const Tok&) = default;
};

std::vector<Tok> toks(std::string_view lang, std::string_view code) {
  std::vector<Tok> out;
  for (const auto& t : tokenize_code(lang, code))
    out.push_back({std::string(code.substr(t.range.start, t.range.end - t.range.start)), t.cls});
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Tok.
// Failures then show the text and the class number.
void PrintTo(const Tok& t, std::ostream* os) { *os << "'" << t.text << "':" << int(t.cls); }

// Near misses sit side by side: in Rust 'a' is a string but 'static an annotation, and Vec is a
// type while MAX and X stay plain. Unclosed input matters too: a double-quoted string stops at the
// line end, a backtick string runs across lines, and an open block comment runs to the end of the
// code.
TEST(Highlight, TokenClassesPerLanguage) {
  struct Case {
    const char* lang;
    const char* code;
    std::vector<Tok> tokens;
  } cases[] = {
      {" Rust ", "'a'", {{"'a'", T::String}}},
      {"rust", "&'static str", {{"'static", T::Annotation}}},
      {"rs", "#[derive(Debug)]", {{"#[derive(Debug)]", T::Annotation}}},
      {"rust", "println!(x)", {{"println!", T::Annotation}}},
      {"rust", "Vec MAX X fn", {{"Vec", T::Type}, {"fn", T::Keyword}}},
      {"json",
       "{\"k\": 1, \"l\": [\"s\"]}",
       {{"\"k\"", T::Key}, {"1", T::Number}, {"\"l\"", T::Key}, {"\"s\"", T::String}}},
      {"yaml",
       "  name: x\n- item: y\nok: yes",
       {{"name", T::Key}, {"ok", T::Key}, {"yes", T::Keyword}}},
      {"yaml", "a: true", {{"a", T::Key}, {"true", T::Keyword}}},
      {"toml",
       "[[bin]]\na-b = 1",
       {{"[[bin]]", T::TableHeader}, {"a-b", T::Key}, {"1", T::Number}}},
      {"sql",
       "select * from t -- note",
       {{"select", T::Keyword}, {"from", T::Keyword}, {"-- note", T::Comment}}},
      {"python", "@property\n# c", {{"@property", T::Annotation}, {"# c", T::Comment}}},
      {"js", "// a\n/* b */ #x", {{"// a", T::Comment}, {"/* b */", T::Comment}}},
      {"js", "`a\nb` \"c\nd", {{"`a\nb`", T::String}, {"\"c", T::String}}},
      {"diff",
       "--- a/x\n-x\n+x\n x\n@@ 1",
       {{"--- a/x", T::DiffHeader},
        {"-x", T::DiffRemoved},
        {"+x", T::DiffAdded},
        {"@@ 1", T::DiffHeader}}},
      {"html",
       "<a href=\"x\">Hello 42</a>",
       {{"\"x\"", T::String}, {"Hello", T::Type}, {"42", T::Number}}},
      {"", "fn \"x\"", {}},
      {"text", "fn \"x\"", {}},
      {"sh",
       "if [ -f x ]; then echo \"y\"; fi # done",
       {{"if", T::Keyword},
        {"then", T::Keyword},
        {"\"y\"", T::String},
        {"fi", T::Keyword},
        {"# done", T::Comment}}},
      {"c", "/* open", {{"/* open", T::Comment}}},
      {"rust", "#[cfg(x\nfn", {{"#[cfg(x", T::Annotation}, {"fn", T::Keyword}}},
      {"js", "'a\\'b'", {{"'a\\'b'", T::String}}},
      {"js", "\"x\\", {{"\"x\\", T::String}}},
  };
  for (const auto& c : cases) EXPECT_EQ(toks(c.lang, c.code), c.tokens) << c.lang << ": " << c.code;
}

TEST(Highlight, StylesFollowTheScheme) {
  auto light = token_style(T::Keyword, Scheme::Light);
  EXPECT_EQ(light.color->to_u32(), 0x7c3aedffu);
  EXPECT_EQ(light.weight, 500);
  EXPECT_EQ(token_style(T::String, Scheme::Dark).color->to_u32(), 0x86efacffu);
  // An unset italic reads as false, so the check fails cleanly if the style says nothing.
  EXPECT_TRUE(token_style(T::Comment, Scheme::Light).italic.value_or(false));
}

}  // namespace
}  // namespace tarv::markdown
