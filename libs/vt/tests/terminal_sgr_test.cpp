// SGR: each form sets the pen as expected.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/vt/formatter.hpp"
#include "terminal_fixture.hpp"

namespace tarv::vt {
namespace {

Style style(std::uint16_t flags, Color fg = {}, Color bg = {}, Color ul = {}) {
  Style s;
  s.flags = flags;
  s.fg = fg;
  s.bg = bg;
  s.underline_color = ul;
  return s;
}

std::uint16_t underline(Underline u) {
  return static_cast<std::uint16_t>(static_cast<unsigned>(u) << style_flag::UnderlineShift);
}

TEST(TerminalSgr, Table) {
  using namespace style_flag;
  struct Case {
    std::string input;
    Style pen;
  };
  const std::vector<Case> cases = {
      {"\x1b[1m", style(Bold)},
      {"\x1b[1;2;3m", style(Bold | Faint | Italic)},
      {"\x1b[1;22m", style(0)},
      {"\x1b[4m", style(underline(Underline::Single))},
      {"\x1b[4:3m", style(underline(Underline::Curly))},
      {"\x1b[4:0m", style(0)},
      {"\x1b[21m", style(underline(Underline::Double))},
      {"\x1b[4;24m", style(0)},
      {"\x1b[5;7;8;9;53m", style(Blink | Inverse | Invisible | Strikethrough | Overline)},
      {"\x1b[5;7;8;9;53;25;27;28;29;55m", style(0)},
      {"\x1b[31m", style(0, Color::palette(1))},
      {"\x1b[97;104m", style(0, Color::palette(15), Color::palette(12))},
      {"\x1b[38;5;200m", style(0, Color::palette(200))},
      {"\x1b[38:5:200m", style(0, Color::palette(200))},
      {"\x1b[38;2;1;2;3m", style(0, Color::rgb(1, 2, 3))},
      {"\x1b[38:2:1:2:3m", style(0, Color::rgb(1, 2, 3))},
      {"\x1b[38:2::1:2:3m", style(0, Color::rgb(1, 2, 3))},
      {"\x1b[48;2;9;8;7;1m", style(Bold, {}, Color::rgb(9, 8, 7))},
      {"\x1b[58:2::4:5:6m", style(0, {}, {}, Color::rgb(4, 5, 6))},
      {"\x1b[58;5;3;59m", style(0)},
      {"\x1b[31;39m", style(0)},
      {"\x1b[41;49m", style(0)},
      {"\x1b[38;5;300;1m", style(Bold)},
      {"\x1b[1m\x1b[m", style(0)},
      {"\x1b[1m\x1b[0m", style(0)},
  };
  for (const auto& c : cases) {
    Terminal t(10, 2);
    t.write(c.input);
    EXPECT_EQ(t.screen().cursor().pen, c.pen) << c.input.substr(1);
  }
}

TEST(TerminalSgr, PrintedCellsCarryThePen) {
  Terminal t(10, 2);
  t.write("\x1b[1;31ma\x1b[0mb");
  const auto row = t.screen().active_row(0);
  EXPECT_EQ(t.screen().cell_style(row, 0), style(style_flag::Bold, Color::palette(1)));
  EXPECT_TRUE(t.screen().cell_style(row, 1).is_default());
}

TEST(TerminalSgr, SemanticPromptMarks) {
  Terminal t(20, 4);
  t.write("\x1b]133;A\x07$ \x1b]133;B\x07ls\r\n\x1b]133;C\x07out\r\n\x1b]133;A;k=s\x07> ");
  EXPECT_EQ(t.screen().active_row(0).row().prompt(), PromptMark::Prompt);
  EXPECT_EQ(t.screen().active_row(1).row().prompt(), PromptMark::None);
  EXPECT_EQ(t.screen().active_row(2).row().prompt(), PromptMark::Continuation);
  EXPECT_EQ(t.screen().cursor().semantic, SemanticContent::Prompt);
  t.write("\x1b]133;A;click_events=1;redraw=last\x07");
  EXPECT_EQ(t.prompt_click(ScreenKey::Primary), (PromptClick{PromptClickKind::ClickEvents, 1}));
  EXPECT_EQ(t.prompt_redraw(), PromptRedraw::Last);
  t.write("\x1b]133;B;cl=v\x07");
  EXPECT_EQ(t.prompt_click(ScreenKey::Primary), (PromptClick{PromptClickKind::Cl, 2}));
  EXPECT_EQ(t.screen().cursor().semantic, SemanticContent::Input);
}

TEST(TerminalSgr, ImplicitHyperlinksStayApart) {
  Terminal t(20, 2);
  t.write("\x1b]8;;http://a\x07x\x1b]8;;\x07\x1b]8;;http://a\x07y\x1b]8;;\x07");
  const auto row = t.screen().active_row(0);
  const Hyperlink* first = t.screen().cell_hyperlink(row, 0);
  const Hyperlink* second = t.screen().cell_hyperlink(row, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->explicit_id);
  EXPECT_NE(first->implicit_id, second->implicit_id);
}

// The reset forms ESC [ m and ESC [ 0 m skip the parameter scan and the
// dispatch when they are whole in one write; cut anywhere, or fed a byte at
// a time, they go through the state machine. The pen, the cells printed
// with it and what follows must come out the same, and so must everything
// that only looks like a reset.
TEST(TerminalSgr, ResetShortcutMatchesTheStateMachine) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"reset without parameter", "\x1b[1;31mab\x1b[mcd"},
      {"reset with 0", "\x1b[1;31mab\x1b[0mcd"},
      {"reset twice", "\x1b[7m\x1b[0m\x1b[mx\x1b[4my"},
      {"reset then colour", "\x1b[1m\x1b[0m\x1b[32mgreen\x1b[0m"},
      {"00 is a reset too", "\x1b[1m\x1b[00mx"},
      {"0 followed by more", "\x1b[1m\x1b[0;4mx\x1b[0:1mz"},
      {"private marker", "\x1b[1m\x1b[?0mx\x1b[>0my"},
      {"intermediate", "\x1b[1m\x1b[0 mx\x1b[ mz"},
      {"other finals", "\x1b[1m\x1b[0nx\x1b[0Kz"},
      {"inside a string", "\x1b[1m\x1b]2;\x1b[0m\x07x\x1bP\x1b[0m\x1b\\y"},
      {"after a cut-off character", "\x1b[1m\xE4\xB8\x1b[0mx"},
      {"after a lone escape", "\x1b[1m\x1b\x1b[0mx\x1b[1m\x1b\x1b[mz"},
      {"with a control inside", "\x1b[1m\x1b[\r0mx\x1b[0\nmz"},
      {"at the end", "\x1b[1mx\x1b[0m"},
      {"cut short at the end", "\x1b[1mx\x1b[0"},
      {"then wide text", "\x1b[1;41m\xE4\xB8\xAD\x1b[0m\xE6\x96\x87 a"},
  };
  auto state_of = [](const Terminal& t) {
    FormatOptions options;
    options.unwrap = false;
    return format_vt(t.screen(), options) + "|pen " + sgr_for(t.screen().cursor().pen);
  };
  for (const auto& [name, text] : cases) {
    Terminal slow(20, 4);
    for (char ch : text) slow.write(std::string_view(&ch, 1));
    const std::string expected = state_of(slow);
    Terminal whole(20, 4);
    whole.write(text);
    EXPECT_EQ(state_of(whole), expected) << name;
    for (std::size_t at = 1; at < text.size(); ++at) {
      Terminal split(20, 4);
      split.write(std::string_view(text).substr(0, at));
      split.write(std::string_view(text).substr(at));
      EXPECT_EQ(state_of(split), expected) << name << ", cut after byte " << at;
    }
  }
}

}  // namespace
}  // namespace tarv::vt
