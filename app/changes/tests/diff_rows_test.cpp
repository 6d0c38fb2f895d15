#include "changes/diff_rows.hpp"

#include <gtest/gtest.h>

namespace tarv::app::changes {
namespace {

DiffLine line(DiffLineKind kind, std::optional<std::uint32_t> old, std::optional<std::uint32_t> nw,
              std::string text = "x") {
  return {kind, old, nw, std::move(text)};
}
constexpr auto H = DiffLineKind::Hunk, C = DiffLineKind::Context, A = DiffLineKind::Added,
               R = DiffLineKind::Removed;

DiffRow pair(std::optional<std::size_t> l, std::optional<std::size_t> r) {
  return {false, 0, l, r};
}
DiffRow full(std::size_t i) { return {true, i, std::nullopt, std::nullopt}; }

TEST(DiffBody, OneAndTwoColumns) {
  struct Case {
    const char* name;
    std::vector<DiffLineKind> kinds;
    bool side_by_side;
    std::vector<DiffRow> want;
  };
  const Case cases[] = {
      {"one column", {H, C, A}, false, {full(0), full(1), full(2)}},
      {"replaced in context",
       {C, R, R, A, C},
       true,
       {pair(0, 0), pair(1, 3), pair(2, std::nullopt), pair(4, 4)}},
      {"added before removed is not paired",
       {A, R},
       true,
       {pair(std::nullopt, 0), pair(1, std::nullopt)}},
      {"three removed, one added",
       {H, R, R, R, A},
       true,
       {full(0), pair(1, 4), pair(2, std::nullopt), pair(3, std::nullopt)}},
      {"new file", {H, A, A}, true, {full(0), pair(std::nullopt, 1), pair(std::nullopt, 2)}},
  };
  for (const auto& c : cases) {
    std::vector<DiffLine> lines;
    for (auto k : c.kinds) lines.push_back(line(k, 1, 1));
    EXPECT_EQ(diff_body(lines, c.side_by_side), c.want) << c.name;
  }
}

TEST(LinesLabel, NewNumbersWin) {
  struct Case {
    std::vector<DiffLine> lines;
    std::string want;
  };
  const Case cases[] = {
      {{line(A, std::nullopt, 12), line(A, std::nullopt, 13), line(A, std::nullopt, 14)},
       "第 12–14 行"},
      {{line(R, 7, std::nullopt)}, "删除的第 7 行"},
      {{line(R, 7, std::nullopt), line(R, 8, std::nullopt)}, "删除的第 7–8 行"},
      {{line(R, 7, std::nullopt), line(R, 8, std::nullopt), line(A, std::nullopt, 7)}, "第 7 行"},
      {{line(H, std::nullopt, std::nullopt)}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_label(c.lines), c.want);
}

TEST(ExpandTabs, ToMultiplesOfFour) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\tx", "    x"},    {"ab\tx", "ab  x"}, {"abcd\tx", "abcd    x"},
      {"中\tx", "中   x"}, {"none", "none"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(expand_tabs(in), want) << in;
}

TEST(Notes, ExcerptAndMaterial) {
  const std::vector<DiffLine> chosen{line(H, std::nullopt, std::nullopt, "@@ -1 +1 @@"),
                                     line(R, 3, std::nullopt, "let b = 1;"),
                                     line(A, std::nullopt, 3, "let a = 1;"), line(C, 4, 4, "}")};
  EXPECT_EQ(excerpt_of(chosen), "-let b = 1;\n+let a = 1;\n }");
  const Note note{"src/main.rs", "第 3 行", "+let a = 1;", "改名"};
  EXPECT_EQ(
      notes_material({note}),
      "请看这几处改动，按意见修改：\n\n文件：src/main.rs\n行：第 3 行\n意见：改名\n```diff\n+let "
      "a = 1;\n```");
  EXPECT_EQ(notes_material({}), "请看这几处改动，按意见修改：");
  const Note fenced{"a", "第 1 行", "+```code```", "x"};
  EXPECT_NE(notes_material({fenced}).find("````diff\n+```code```\n````"), std::string::npos);
}

TEST(TerminalSafe, OnlyLineFeedsAndTabsOfTheControls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\tb\nc", "a\tb\nc"},         {"\x1b[31mred\x1b[0m", "[31mred[0m"},
      {"line\r\nnext", "line\nnext"}, {"bell\x07 and nul", "bell and nul"},
      {"中文\x03", "中文"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(terminal_safe(in), want);
}

}  // namespace
}  // namespace tarv::app::changes
