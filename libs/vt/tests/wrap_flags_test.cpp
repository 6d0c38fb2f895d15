// Soft-wrap flags after operations that move or blank rows: a row may only
// say it wraps while the row below still holds its continuation, otherwise
// unwrapping formatters join unrelated rows and drop one of them.

#include <gtest/gtest.h>

#include <vector>

#include "tarv/vt/formatter.hpp"
#include "tarv/vt/terminal.hpp"

namespace tarv::vt {
namespace {

struct WrapCase {
  const char* name;
  std::uint16_t cols, rows;
  std::string input;
  std::string plain;  // unwrapped, untrimmed rows kept apart where they no longer wrap
};

// Every row whose Wrap flag is set must be followed by a row marked as its
// continuation, and every continuation must follow a wrapping row.
void expect_consistent_flags(const Screen& s, const char* name) {
  for (std::uint16_t y = 0; y + 1 < s.rows(); ++y) {
    const Row& row = s.active_row(y).row();
    const Row& next = s.active_row(static_cast<std::uint16_t>(y + 1)).row();
    EXPECT_EQ(row.wrap(), next.wrap_continuation()) << name << " row " << y;
  }
  EXPECT_FALSE(s.active_row(0).row().wrap_continuation() && s.history_rows() == 0) << name;
  EXPECT_FALSE(s.active_row(static_cast<std::uint16_t>(s.rows() - 1)).row().wrap()) << name;
}

TEST(WrapFlags, EditsKeepWrapFlagsTrue) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const std::vector<WrapCase> cases = {
      {"scroll down pushes the tail out", 10, 3, alphabet + "\x1b[T", "\nabcdefghijklmnopqrst"},
      {"scroll down inside a wrapped line", 10, 4, alphabet + "\x1b[2;4r\x1b[T",
       "abcdefghij\n\nklmnopqrstuvwxyz"},
      {"scroll up inside a wrapped line", 10, 4, alphabet + "\x1b[2;3r\x1b[S",
       "abcdefghij\nuvwxyz"},
      {"insert line between a row and its continuation", 10, 4, alphabet + "\x1b[2H\x1b[L",
       "abcdefghij\n\nklmnopqrstuvwxyz"},
      {"delete line leaves the tail without its head", 10, 4, alphabet + "\x1b[2H\x1b[M",
       "abcdefghij\nuvwxyz"},
      {"insert line below a region ends a wrap", 10, 4, alphabet + "\x1b[1;2r\x1b[1H\x1b[L",
       "\nabcdefghij\nuvwxyz"},
      {"column insert with margins splits rows", 10, 3,
       alphabet + "\x1b[?69h\x1b[1;5s\x1b[1;1H\x1b[1'}", " abcdfghij\n klmnpqrst\n uvwxz"},
  };
  for (const auto& c : cases) {
    Terminal t(c.cols, c.rows);
    t.write(c.input);
    expect_consistent_flags(t.screen(), c.name);
    FormatOptions o;
    EXPECT_EQ(format_plain(t.screen(), o), c.plain) << c.name;
    // The VT form, replayed into a fresh terminal, gives the same screen.
    Terminal replay(c.cols, c.rows);
    replay.write(format_vt(t.screen(), o));
    EXPECT_EQ(format_plain(replay.screen(), {.unwrap = false}),
              format_plain(t.screen(), {.unwrap = false}))
        << c.name;
  }
}

TEST(Protection, EraseCharactersSparesIsoProtectedCells) {
  struct EchCase {
    const char* name;
    std::string input;
    std::string plain;
  };
  const std::vector<EchCase> cases = {
      {"iso protected cells survive ech", "\x1bVab\x1bWcd\x1b[1G\x1b[4X", "ab"},
      {"iso protection in the middle", "x\x1bVab\x1bWcd\x1b[1G\x1b[5X", " ab"},
      {"dec protection does not stop ech", "\x1b[1\"qab\x1b[0\"qcd\x1b[1G\x1b[4X", ""},
  };
  for (const auto& c : cases) {
    Terminal t(10, 2);
    t.write(c.input);
    EXPECT_EQ(format_plain(t.screen()), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace tarv::vt
