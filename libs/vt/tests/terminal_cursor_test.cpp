// Cursor movement, printing, wrapping, erasing and editing, checked as the
// screen's text and the cursor position after each input.

#include <gtest/gtest.h>

#include <vector>

#include "terminal_fixture.hpp"

namespace tarv::vt {
namespace {

using testing::cursor_of;
using testing::CursorPos;
using testing::rows_text;

struct CursorCase {
  const char* name;
  std::uint16_t cols, rows;
  std::string input;
  std::string text;
  CursorPos cursor;
};

void run(const std::vector<CursorCase>& cases) {
  for (const auto& c : cases) {
    Terminal t(c.cols, c.rows);
    t.write(c.input);
    EXPECT_EQ(rows_text(t), c.text) << c.name;
    EXPECT_EQ(cursor_of(t), c.cursor) << c.name;
  }
}

// Left and right margins (DECSLRM with DECLRMM on): relative moves stop at
// a margin only from inside it, absolute moves in origin mode count from the
// margins and stay within them. 12 columns, margins at columns 4 to 8.
TEST(TerminalCursor, MovementWithLeftRightMargins) {
  const std::string m = "\x1b[?69h\x1b[4;8s";  // leaves the cursor at home
  run({
      {"cuf stops at the right margin", 12, 3, m + "\x1b[1;5H\x1b[20C", "", {7, 0}},
      {"cub stops at the left margin", 12, 3, m + "\x1b[1;6H\x1b[20D", "", {3, 0}},
      {"cuf from right of the margins goes to the edge",
       12,
       3,
       m + "\x1b[1;10H\x1b[20C",
       "",
       {11, 0}},
      {"cub from left of the margins goes to the edge", 12, 3, m + "\x1b[1;3H\x1b[20D", "", {0, 0}},
      {"cuf from left of the margins stops at the right one",
       12,
       3,
       m + "\x1b[1;2H\x1b[20C",
       "",
       {7, 0}},
      {"hpr stops at the right margin", 12, 3, m + "\x1b[1;5H\x1b[20a", "", {7, 0}},
      {"cup ignores the margins", 12, 3, m + "\x1b[2;11H", "", {10, 1}},
      {"cup in origin mode counts from the margins", 12, 3, m + "\x1b[?6h\x1b[2;2H", "", {4, 1}},
      {"cup in origin mode stays within them", 12, 3, m + "\x1b[?6h\x1b[1;40H", "", {7, 0}},
      {"cha in origin mode", 12, 3, m + "\x1b[?6h\x1b[3G", "", {5, 0}},
      {"cuu and cud keep the column", 12, 3, m + "\x1b[2;10H\x1bM\x1b[B\x1b[A", "", {9, 0}},
      {"printing wraps at the right margin",
       12,
       3,
       m + "\x1b[1;5Habcdef",
       "    abcd\n   ef",
       {5, 1}},
      {"leaving DECLRMM drops the margins", 12, 3, m + "\x1b[?69l\x1b[1;5H\x1b[20C", "", {11, 0}},
  });
}

TEST(TerminalCursor, Movement) {
  run({
      {"print", 10, 3, "ab", "ab", {2, 0}},
      {"cr lf", 10, 3, "ab\r\ncd", "ab\ncd", {2, 1}},
      {"lf keeps column", 10, 3, "ab\ncd", "ab\n  cd", {4, 1}},
      {"cup", 10, 3, "\x1b[2;3Hx", "\n  x", {3, 1}},
      {"cup defaults", 10, 3, "\x1b[2;3H\x1b[Hx", "x", {1, 0}},
      {"cup clamps", 10, 3, "\x1b[99;99Hx", "\n\n         x", {9, 2}},
      {"hvp", 10, 3, "\x1b[3;1fx", "\n\nx", {1, 2}},
      {"cuu stops at top", 10, 3, "\x1b[3;1H\x1b[9Ax", "x", {1, 0}},
      {"cud stops at bottom", 10, 3, "\x1b[9Bx", "\n\nx", {1, 2}},
      {"cuf and cub", 10, 3, "\x1b[5C\x1b[2Dx", "   x", {4, 0}},
      {"cuf zero means one", 10, 3, "\x1b[0Cx", " x", {2, 0}},
      {"cnl", 10, 3, "abc\x1b[Ex", "abc\nx", {1, 1}},
      {"cpl", 10, 3, "\x1b[3;5H\x1b[2Fx", "x", {1, 0}},
      {"cha", 10, 3, "abc\x1b[6Gx", "abc  x", {6, 0}},
      {"hpa", 10, 3, "abc\x1b[2`x", "axc", {2, 0}},
      {"hpr", 10, 3, "a\x1b[2ax", "a  x", {4, 0}},
      {"vpa", 10, 3, "ab\x1b[3dx", "ab\n\n  x", {3, 2}},
      {"vpr",
       10,
       3,
       "ab\x1b[e"
       "x",
       "ab\n  x",
       {3, 1}},
      {"backspace", 10, 3, "abc\bx", "abx", {3, 0}},
      {"backspace at left edge", 10, 3, "\bx", "x", {1, 0}},
      {"ind",
       10,
       3,
       "a\x1b"
       "Dx",
       "a\n x",
       {2, 1}},
      {"nel",
       10,
       3,
       "a\x1b"
       "Ex",
       "a\nx",
       {1, 1}},
      {"ri at top scrolls down", 10, 3, "a\x1bMx", " x\na", {2, 0}},
      {"lf at bottom scrolls", 10, 2, "a\r\nb\r\nc", "b\nc", {1, 1}},
      {"lnm makes lf a newline", 10, 3, "\x1b[20hab\ncd", "ab\ncd", {2, 1}},
  });
}

TEST(TerminalCursor, AutowrapAndPendingWrap) {
  run({
      {"last column sets pending wrap", 5, 3, "abcde", "abcde", {4, 0}},
      {"next char wraps", 5, 3, "abcdef", "abcde\nf", {1, 1}},
      {"cr clears pending wrap", 5, 3, "abcde\rx", "xbcde", {1, 0}},
      {"cub clears pending wrap", 5, 3, "abcde\x1b[Dx", "abcxe", {4, 0}},
      {"no autowrap overwrites last", 5, 3, "\x1b[?7labcdefg", "abcdg", {4, 0}},
      {"wrap at bottom scrolls", 5, 2, "\x1b[2;1Habcdefg", "abcde\nfg", {2, 1}},
      {"wide char wraps whole", 5, 3, "abcd\xe4\xb8\xad", "abcd\n\xe4\xb8\xad", {2, 1}},
      {"wide char fits at end", 5, 3, "abc\xe4\xb8\xad", "abc\xe4\xb8\xad", {4, 0}},
      {"wide char after pending wrap",
       5,
       3,
       "abc\xe4\xb8\xad\xe4\xb8\xad",
       "abc\xe4\xb8\xad\n\xe4\xb8\xad",
       {2, 1}},
      {"wide char at edge without autowrap", 5, 3, "\x1b[?7labcd\xe4\xb8\xad", "abcd", {4, 0}},
      {"overwriting half a wide char", 5, 3, "\xe4\xb8\xad\x1b[1;2Hx", " x", {2, 0}},
      {"insert mode shifts right", 10, 3, "abc\x1b[1G\x1b[4hX", "Xabc", {1, 0}},
      {"rep", 10, 3, "a\x1b[3b", "aaaa", {4, 0}},
      {"rep without char does nothing", 10, 3, "\x1b[3bx", "x", {1, 0}},
  });
}

TEST(TerminalCursor, Tabs) {
  run({
      {"default stops", 20, 2, "\tx", "        x", {9, 0}},
      {"two tabs", 20, 2, "\t\tx", "                x", {17, 0}},
      {"tab stops at last column", 12, 2, "\t\t\tx", "           x", {11, 0}},
      {"cht", 20, 2, "\x1b[2Ix", "                x", {17, 0}},
      {"cbt", 20, 2, "\x1b[15G\x1b[Zx", "        x", {9, 0}},
      {"hts sets a stop", 20, 2, "\x1b[4G\x1bH\r\tx", "   x", {4, 0}},
      {"tbc 0 clears one", 20, 2, "\x1b[9G\x1b[g\r\tx", "                x", {17, 0}},
      {"tbc 3 clears all", 20, 2, "\x1b[3g\tx", "                   x", {19, 0}},
      {"decst8c resets", 20, 2, "\x1b[3g\x1b[?5W\tx", "        x", {9, 0}},
  });
}

TEST(TerminalCursor, EraseAndEdit) {
  run({
      {"el right", 10, 2, "abcdef\x1b[3G\x1b[K", "ab", {2, 0}},
      {"el left", 10, 2, "abcdef\x1b[3G\x1b[1K", "   def", {2, 0}},
      {"el all", 10, 2, "abcdef\x1b[2K", "", {6, 0}},
      {"ed below", 10, 3, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", "aaa\nb", {1, 1}},
      {"ed above", 10, 3, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", "\n  b\nccc", {1, 1}},
      {"ed all", 10, 3, "aaa\r\nbbb\x1b[2J", "", {3, 1}},
      {"ech", 10, 2, "abcdef\x1b[2G\x1b[2X", "a  def", {1, 0}},
      {"ich", 10, 2, "abcdef\x1b[2G\x1b[2@", "a  bcdef", {1, 0}},
      {"dch", 10, 2, "abcdef\x1b[2G\x1b[2P", "adef", {1, 0}},
      {"il", 10, 3, "aaa\r\nbbb\r\nccc\x1b[2H\x1b[L", "aaa\n\nbbb", {0, 1}},
      {"dl", 10, 3, "aaa\r\nbbb\r\nccc\x1b[1H\x1b[M", "bbb\nccc", {0, 0}},
      {"su", 10, 3, "aaa\r\nbbb\r\nccc\x1b[S", "bbb\nccc", {3, 2}},
      {"sd", 10, 3, "aaa\r\nbbb\r\nccc\x1b[T", "\naaa\nbbb", {3, 2}},
      {"decaln", 3, 2, "\x1b#8", "EEE\nEEE", {0, 0}},
      {"decic", 6, 2, "abcdef\r\nghijkl\x1b[1;3H\x1b[2'}", "ab  cd\ngh  ij", {2, 0}},
      {"decdc", 6, 2, "abcdef\r\nghijkl\x1b[1;3H\x1b[2'~", "abef\nghkl", {2, 0}},
      {"sl", 6, 2, "abcdef\r\nghijkl\x1b[1;3H\x1b[2 @", "cdef\nijkl", {2, 0}},
      {"sr", 6, 2, "abcdef\r\nghijkl\x1b[1;3H\x1b[1 A", " abcde\n ghijk", {2, 0}},
      {"decbi at left edge",
       6,
       1,
       "abcdef\r\x1b"
       "6",
       " abcde",
       {0, 0}},
      {"decfi at right edge",
       6,
       1,
       "abcdef\x1b[6G\x1b"
       "9",
       "bcdef",
       {5, 0}},
      {"decsed spares protected", 10, 2, "\x1b[1\"qab\x1b[0\"qcd\x1b[?2J", "ab", {4, 0}},
      {"ed erases protected", 10, 2, "\x1b[1\"qab\x1b[0\"qcd\x1b[2J", "", {4, 0}},
      {"spa protects from ed", 10, 2, "\x1bVab\x1bWcd\x1b[2J", "ab", {4, 0}},
  });
}

TEST(TerminalCursor, ScrollRegions) {
  run({
      {"lf scrolls inside region",
       5,
       4,
       "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\nx",
       "1\n3\nx\n4",
       {1, 2}},
      {"decstbm homes cursor", 5, 4, "\x1b[3;3H\x1b[2;3rx", "x", {1, 0}},
      {"origin mode cup relative", 5, 4, "\x1b[2;3r\x1b[?6h\x1b[1;1Hx", "\nx", {1, 1}},
      {"origin mode clamps to region", 5, 4, "\x1b[2;3r\x1b[?6h\x1b[9;1Hx", "\n\nx", {1, 2}},
      {"cuu stops at region top", 5, 4, "\x1b[2;3r\x1b[3;1H\x1b[5Ax", "\nx", {1, 1}},
      {"outside region moves freely", 5, 4, "\x1b[2;3r\x1b[4;1H\x1b[Ax", "\n\nx", {1, 2}},
      {"il in region", 5, 4, "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1b[L", "1\n\n2\n4", {0, 1}},
      {"invalid region ignored", 5, 4, "\x1b[3;2r\x1b[4;1Hx", "\n\n\nx", {1, 3}},
      {"left right margins", 6, 2, "abcdef\x1b[?69h\x1b[2;4s\x1b[1;2H\x1b[@", "a bcef", {1, 0}},
      {"wrap at right margin", 6, 3, "\x1b[?69h\x1b[2;4s\x1b[1;2Hwxyz", " wxy\n z", {2, 1}},
      {"margins off restores full width",
       6,
       2,
       "\x1b[?69h\x1b[2;4s\x1b[?69l\x1b[1;1Habcdef",
       "abcdef",
       {5, 0}},
  });
}

TEST(TerminalCursor, SaveAndRestore) {
  run({
      {"decsc decrc",
       10,
       3,
       "\x1b[2;3H\x1b"
       "7\x1b[H\x1b"
       "8x",
       "\n  x",
       {3, 1}},
      {"scosc scorc", 10, 3, "\x1b[2;3H\x1b[s\x1b[H\x1b[ux", "\n  x", {3, 1}},
      {"restore without save goes home",
       10,
       3,
       "\x1b[2;3H\x1b"
       "8x",
       "x",
       {1, 0}},
      {"saved charset comes back",
       10,
       3,
       "\x1b(0\x1b"
       "7\x1b(B\x1b"
       "8q",
       "\xe2\x94\x80",
       {1, 0}},
  });
}

TEST(TerminalCursor, Charsets) {
  run({
      {"dec special", 10, 2, "\x1b(0lqk\x1b(Bx", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90x", {4, 0}},
      {"so si", 10, 2, "\x1b)0a\x0eq\x0fq", "a\xe2\x94\x80q", {3, 0}},
      {"single shift", 10, 2, "\x1b*0\x1bNqq", "\xe2\x94\x80q", {2, 0}},
      {"british pound", 10, 2, "\x1b(A#", "\xc2\xa3", {1, 0}},
      {"ls2", 10, 2, "\x1b*0\x1bnq", "\xe2\x94\x80", {1, 0}},
  });
}

TEST(TerminalCursor, WideAndCombining) {
  run({
      {"wide takes two cells",
       10,
       2,
       "\xe4\xb8\xad"
       "a",
       "\xe4\xb8\xad"
       "a",
       {3, 0}},
      {"combining joins", 10, 2, "e\xcc\x81x", "e\xcc\x81x", {2, 0}},
      {"cluster with mode 2027",
       10,
       2,
       "\x1b[?2027h\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9x",
       "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9x",
       {3, 0}},
      {"vs16 widens",
       10,
       2,
       "\x1b[?2027h\xe2\x9d\xa4\xef\xb8\x8fx",
       "\xe2\x9d\xa4\xef\xb8\x8fx",
       {3, 0}},
      {"flag is one wide cluster",
       10,
       2,
       "\x1b[?2027h\xf0\x9f\x87\xa9\xf0\x9f\x87\xaax",
       "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaax",
       {3, 0}},
      {"without 2027 vs16 stays narrow",
       10,
       2,
       "\xe2\x9d\xa4\xef\xb8\x8fx",
       "\xe2\x9d\xa4\xef\xb8\x8fx",
       {2, 0}},
      {"invalid utf8 prints replacement",
       10,
       2,
       "a\xff"
       "b\xe4\xb8"
       "c",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"
       "c",
       {5, 0}},
  });
}

}  // namespace
}  // namespace tarv::vt
