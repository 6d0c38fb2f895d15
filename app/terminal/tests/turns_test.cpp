#include "terminal/turns.hpp"

#include "terminal/grid.hpp"

#include <gtest/gtest.h>

namespace tarv::app::terminal::turns {
namespace {

TEST(TurnFromPrompt, KeyAndLabelLeaveOutDecoration) {
  struct Case {
    std::string prompt;
    std::optional<Turn> turn;
  };
  const Case cases[] = {
      {"❯ fix the failing test", Turn{"fixthefailingtest", "fix the failing test"}},
      {"\n  \nsecond line first\r\nmore", Turn{"secondlinefirstmore", "second line first"}},
      {"› 修复 登录 问题 ", Turn{"修复登录问题", "修复 登录 问题"}},
      {"❯ > |  \n ›", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Turn::from_prompt(c.prompt), c.turn) << c.prompt;
}

TEST(TypedText, ShowsOnlyWhenTheProgramEchoedIt) {
  struct Case {
    std::string typed;
    std::vector<std::string> lines;
    bool shown;
  };
  const Case cases[] = {
      {"echo hi", {"$ echo hi"}, true},
      // An agent's input box: wrapped and framed.
      {"please fix the failing login test",
       {"│ > please fix the failing │", "│ login test │"},
       true},
      {"修复登录问题", {"› 修复登录", "  问题"}, true},
      // A password at an echo-off prompt: nothing of it on the screen.
      {"hunter2", {"$ sudo true", "[sudo] password for me: "}, false},
      // Masked input shows only stars.
      {"hunter2", {"Password: *******"}, false},
      {"   ", {""}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.typed, c.lines), c.shown) << c.typed;
}

TEST(TurnFromPrompt, LongPromptsAreCut) {
  std::string prompt;
  for (int i = 0; i < 40; ++i) prompt += "word ";
  auto turn = Turn::from_prompt(prompt);
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->key, "wordwordwordwordwordword");
  EXPECT_EQ(turn->label.size(), 199u);  // the line without its final space
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "字";
  turn = Turn::from_prompt(wide);
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->label.size(), 200u * 3);
  EXPECT_EQ(turn->key.size(), key_chars * 3);
}

TEST(Locate, FindsPromptsInOrderWrappedOrFramed) {
  const auto turn = [](std::string_view p) { return *Turn::from_prompt(p); };
  const std::vector<std::string> lines = {
      "$ start", "> fix the", "  failing test", "working...", "│ ❯ fix the failing test │",
      "ok",      "okay",      "done",
  };
  struct Case {
    std::vector<Turn> turns;
    std::vector<std::optional<std::size_t>> rows;
  };
  const Case cases[] = {
      // The same prompt twice: wrapped first, then inside a box.
      {{turn("fix the failing test"), turn("fix the failing test")}, {1, 4}},
      // Only one copy left further down: the first turn takes it.
      {{turn("working"), turn("working")}, {3, std::nullopt}},
      // Short keys match only equal lines; longer ones may start a line.
      {{turn("ok")}, {5}},
      {{turn("okay")}, {6}},
      {{turn("oka")}, {std::nullopt}},
      // An unfound turn does not stop later ones.
      {{turn("gone from the scrollback"), turn("done")}, {std::nullopt, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(locate(lines, c.turns), c.rows);
}

}  // namespace
}  // namespace tarv::app::terminal::turns

namespace tarv::app::terminal {
namespace {

void write(vt::Vt& v, std::string_view s) {
  v.write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(TurnMarks, TheCurrentTurnsPromptIsPinnedWhileScrolledBack) {
  auto made = vt::Vt::create(40, 5);
  ASSERT_TRUE(made);
  Grid grid;
  grid.vt = std::move(*made);
  // Two turns, each a prompt line followed by eight lines of answer.
  for (const char* prompt : {"first question", "second question"}) {
    write(*grid.vt, std::string("❯ ") + prompt + "\r\n");
    for (int i = 0; i < 8; ++i) write(*grid.vt, "answer " + std::to_string(i) + "\r\n");
  }
  const auto now = std::chrono::steady_clock::now();
  grid.turns = {*turns::Turn::from_prompt("first question"),
                *turns::Turn::from_prompt("second question")};
  grid.marks_dirty = true;
  // At the bottom nothing is pinned and the rows are not worked out.
  grid.update_marks(now);
  EXPECT_TRUE(grid.marks.empty());
  EXPECT_FALSE(grid.sticky());

  grid.vt->scroll_to_row(4);  // inside the first turn's answer
  grid.update_marks(now);
  ASSERT_EQ(grid.marks, (std::vector<Grid::Mark>{{0, 0}, {9, 1}}));
  EXPECT_EQ(grid.sticky(), (Grid::Mark{0, 0}));
  grid.vt->scroll_to_row(12);  // inside the second
  EXPECT_EQ(grid.sticky(), (Grid::Mark{9, 1}));
  grid.vt->scroll_to_row(8);  // the second prompt shows near the top
  EXPECT_FALSE(grid.sticky());

  // Without turns there are no marks.
  grid.turns.clear();
  grid.update_marks(now);
  EXPECT_TRUE(grid.marks.empty());
  EXPECT_FALSE(grid.sticky());
}

}  // namespace
}  // namespace tarv::app::terminal
