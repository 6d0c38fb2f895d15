#include "tarv/domain/title_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarv::domain {
namespace {

using Maybe = std::optional<std::string>;

std::string repeated(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// "e" + U+0301: one grapheme of three bytes.
const std::string kAccented = "e\xCC\x81";
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
const std::string kTitleEllipsis = "\xE2\x80\xA6";

struct TextCase {
  std::string name;
  std::string input;
  Maybe expected;
};

TEST(NormalizeTitleTest, Table) {
  const std::vector<TextCase> cases = {
      {"trims outer blanks, keeps inner", "  my  title \t", "my  title"},
      {"trims NBSP and ideographic space", "\xC2\xA0title\xE3\x80\x80", "title"},
      {"empty", "", std::nullopt},
      {"all blank", " \t  ", std::nullopt},
      {"512 bytes", repeated(kGrin, 128), repeated(kGrin, 128)},
      {"513 bytes", repeated(kGrin, 128) + "a", std::nullopt},
      {"160 graphemes", repeated(kAccented, 160), repeated(kAccented, 160)},
      {"161 graphemes", repeated(kAccented, 161), std::nullopt},
      {"right-to-left override",
       "ab\xE2\x80\xAE"
       "cd",
       std::nullopt},
      {"right-to-left mark", "ab\xE2\x80\x8F", std::nullopt},
      {"inner tab", "a\tb", std::nullopt},
      {"inner line break", "a\nb", std::nullopt},
      {"DEL", "a\x7F", std::nullopt},
      {"C1 control",
       "a\xC2\x85"
       "b",
       std::nullopt},
      {"arabic letter mark",
       "a\xD8\x9C"
       "b",
       std::nullopt},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       std::nullopt},
      {"first isolate",
       "a\xE2\x81\xA8"
       "b",
       std::nullopt},
      {"emoji family is one grapheme", repeated("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 2),
       repeated("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_title(c.input), c.expected) << c.name;
}

TEST(NormalizeTitleTest, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(normalize_title("a\xFF"
                            "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(TerminalTitleTest, Table) {
  const std::string braille = "\xE2\xA0\x8B";  // U+280B
  const std::string star = "\xE2\x9C\xB3";     // U+2733
  const std::vector<TextCase> cases = {
      {"braille spinner and space", braille + " Working on it", "Working on it"},
      {"star glyph and space", star + " Claude Code", "Claude Code"},
      {"several glyphs and blanks", braille + " " + star + "  task", "task"},
      {"glyph glued to a letter stays", braille + "Task", braille + "Task"},
      {"single glyph unchanged", braille, braille},
      {"short word, braille frames, text", "ab " + braille + braille + " my  task", "ab my  task"},
      {"short word, frames, blanks after", "ab " + braille + "   ", "ab"},
      {"short word and frames only", "ab " + braille, "ab"},
      {"four-letter word keeps everything", "abcd " + braille + " task",
       "abcd " + braille + " task"},
      {"first word braille is no status word", braille + braille + braille + "x " + braille,
       braille + braille + braille + "x " + braille},
      {"second word not braille", "ab cd ef", "ab cd ef"},
      {"three-character status word counts characters",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E " + braille + " x",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E x"},
      {"plain title", "  vim README.md ", "vim README.md"},
      {"empty", "", std::nullopt},
      {"only blanks", "   ", std::nullopt},
      {"control inside", "a\x1b]0;x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_title(c.input), c.expected) << c.name;
}

TEST(FirstRequestTitleTest, Table) {
  const std::vector<TextCase> cases = {
      {"collapses line breaks and runs", "fix\n\nthe   bug\tnow", "fix the bug now"},
      {"collapses unicode line separators",
       "a\xE2\x80\xA8"
       "b\xC2\x85"
       "c",
       "a b c"},
      {"bell refused", "ring\x07", std::nullopt},
      {"override refused",
       "a\xE2\x80\xAE"
       "b",
       std::nullopt},
      {"empty", "", std::nullopt},
      {"blank", " \n\t ", std::nullopt},
      {"48 graphemes whole", std::string(48, 'x'), std::string(48, 'x')},
      {"49 graphemes cut", std::string(49, 'x'), std::string(47, 'x') + kTitleEllipsis},
      {"160 bytes whole", repeated("\xE4\xB8\x80", 40) + "abcdefgh",
       repeated("\xE4\xB8\x80", 40) + "abcdefgh"},
      {"byte bound cuts at whole graphemes", repeated(kAccented, 60),
       repeated(kAccented, 47) + kTitleEllipsis},
      {"four-byte graphemes", repeated("\xF0\x9F\x98\x80", 41),
       repeated("\xF0\x9F\x98\x80", 39) + kTitleEllipsis},
      {"space ending the kept run stays", std::string(46, 'a') + " bcd",
       std::string(46, 'a') + " " + kTitleEllipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(first_request_title(c.input), c.expected) << c.name;
}

TEST(TitleTextTest, RulesAreFixedPoints) {
  const std::vector<std::string> inputs = {
      "  hello  world ",  std::string(600, 'q'),           repeated(kAccented, 200),
      "fix\nthe\tbug",    std::string(46, 'a') + " bcdef", repeated("\xF0\x9F\x98\x80", 100),
      "\xE2\xA0\x8B task"};
  for (const auto& in : inputs) {
    if (auto t = normalize_title(in)) {
      EXPECT_EQ(normalize_title(*t), t) << in;
    }
    if (auto t = first_request_title(in)) {
      EXPECT_EQ(first_request_title(*t), t) << in;
    }
    if (auto t = terminal_title(in)) {
      EXPECT_EQ(normalize_title(*t), t) << in;
    }
  }
}

}  // namespace
}  // namespace tarv::domain
