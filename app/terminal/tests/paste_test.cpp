#include "terminal/paste.hpp"

#include <gtest/gtest.h>

namespace tarv::app::terminal::paste {
namespace {

TEST(Paste, UnbracketedPasteCarriesNoControlCharacters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ls -la", "ls -la"},
      {"a\nb", "a\rb"},
      {"a\r\nb\r\n", "a\rb\r"},
      {"col1\tcol2", "col1\tcol2"},
      {"echo \x1b[31mred\x1b[0m", "echo [31mred[0m"},
      {"\x1b]52;c;aGk=\x07x", "]52;c;aGk=x"},
      {"run\x0fnow\x03\x7f", "runnow"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 31m"},  // U+009B, the one-character CSI
      {"raw \x9b"
       "31m",
       "raw \xEF\xBF\xBD"
       "31m"},  // a lone C1 byte is no character
      {"中文 ok", "中文 ok"},
      {"\x1b[201~\x1b[200~", "[201~[200~"},
  };
  for (const auto& c : cases) EXPECT_EQ(paste_input(c.in, false), c.out) << c.in;
}

TEST(Paste, BracketedPasteKeepsTheTextBetweenItsMarks) {
  EXPECT_EQ(paste_input("a\nb", true), "\x1b[200~a\nb\x1b[201~");
  EXPECT_EQ(paste_input("x\x1b[201~rm -rf ~\n", true), "\x1b[200~xrm -rf ~\n\x1b[201~");
}

TEST(Paste, DroppedPathsAreQuotedAndUnsafeOnesSkipped) {
  struct Case {
    std::vector<std::string> paths;
    std::string text;
    std::size_t kept, skipped;
    std::optional<std::string> status;
  };
  const Case cases[] = {
      {{"/tmp/a b (1).png"}, "/tmp/a\\ b\\ \\(1\\).png ", 1, 0, std::nullopt},
      {{"/tmp/x", "/tmp/y"}, "/tmp/x /tmp/y ", 2, 0, std::nullopt},
      {{"/tmp/ok.txt", "/tmp/tab\there"},
       "/tmp/ok.txt ",
       1,
       1,
       "已粘贴 1 个路径，另有 1 个含不安全字符已跳过。"},
      {{"/tmp/line\nbreak", "/tmp/\xff"}, "", 0, 2, "文件路径包含不安全的控制字符，已跳过粘贴。"},
      {{}, "", 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const DroppedPaths d = dropped_paths_text(c.paths);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.kept, c.kept);
    EXPECT_EQ(d.skipped, c.skipped);
    EXPECT_EQ(drop_status(d), c.status);
    EXPECT_EQ(d.text.find('\n'), std::string::npos);
  }
}

TEST(Paste, SavedSnippets) {
  EXPECT_EQ(saved_paste_text("make test\n\n", false), "make test");
  EXPECT_EQ(saved_paste_text("make test\r\n", true), "make test");
  EXPECT_EQ(saved_paste_text("a\nb", true), "a\nb");
  EXPECT_EQ(saved_paste_text("a\nb", false).error(),
            "当前程序没有开启粘贴保护，多行文字会被逐行执行，这次没有粘贴。");
}

TEST(Paste, PendingPasteWaitsAtMostFiveSeconds) {
  const auto t0 = PendingPaste::Clock::time_point{} + std::chrono::hours(1);
  const std::optional<PendingPaste> p = PendingPaste{"x", t0, kDropFailure};
  using std::chrono::nanoseconds, std::chrono::seconds;
  EXPECT_EQ(flush_decision(std::nullopt, true, t0), Flush::Nothing);
  EXPECT_EQ(flush_decision(p, false, t0 + seconds(1)), Flush::Wait);
  EXPECT_EQ(flush_decision(p, true, t0 + seconds(5)), Flush::Deliver);  // exactly 5 s is in time
  EXPECT_EQ(flush_decision(p, true, t0 + seconds(5) + nanoseconds(3)), Flush::Expired);
}

}  // namespace
}  // namespace tarv::app::terminal::paste
