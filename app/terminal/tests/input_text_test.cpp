/*
 * Checks how text is turned into bytes for the terminal, both when pasted and when typed on the
 * user's behalf, with and without bracketed paste.
 */
#include "terminal/input_text.hpp"

#include <gtest/gtest.h>

namespace tarv::app::terminal {
namespace {

TEST(InputText, PastesAreBracketedOrTypedAsReturns) {
  EXPECT_EQ(paste_bytes("a\r\nb\nc", false), "a\rb\rc");
  // An end marker inside the text is removed; left in, it would close the bracket early and the
  // rest would count as typed keys.
  EXPECT_EQ(paste_bytes("x\x1b[201~y", true), "\x1b[200~xy\x1b[201~");
  EXPECT_EQ(paste_bytes("one\ntwo", true), "\x1b[200~one\ntwo\x1b[201~");
}

TEST(InputText, TypedTextNeverSubmitsByItself) {
  struct Case {
    std::string text;
    bool bracketed;
    std::string want;
  };
  const Case cases[] = {
      {"make test\n", false, "make test "},
      {"a\r\nb\rc\nd", false, "a b c d"},
      {"run\x0f\x03\tx", false, "run\tx"},  // Ctrl-O and Ctrl-C dropped, TAB kept
      {"make test\n", true, "\x1b[200~make test\n\x1b[201~"},
      {"a\x1b[201~\rb", true, "\x1b[200~a\rb\x1b[201~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string out = typed_bytes(c.text, c.bracketed);
    EXPECT_EQ(out, c.want);
    if (!c.bracketed) {
      // A return or newline outside brackets would submit the line.
      EXPECT_EQ(out.find('\r'), std::string::npos);
      EXPECT_EQ(out.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tarv::app::terminal
