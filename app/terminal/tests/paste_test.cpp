/*
 * Checks, mostly through tables of inputs and expected results, how text on its way into a
 * terminal is cleaned, and when text that has to wait is sent or given up. The first tests pass
 * strings through the cleaning functions: plain and bracketed pastes, dropped paths and saved
 * snippets. The later ones build entries stamped with a time and ask what becomes of them at a
 * given moment. Every moment is passed in as an argument, so no test sleeps or reads a clock, and
 * limits can be checked on their exact edge.
 */
#include "terminal/paste.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarv::app::terminal::paste {
namespace {

TEST(Paste, UnbracketedPasteCarriesNoControlCharacters) {
  struct Case {
    std::string in, out;
  };
  // Only the control characters of an escape sequence go, and its printable rest stays as text:
  // "\x1b[31mred" becomes "[31mred". LF and CR LF each become a single CR, and a tab passes.
  // U+009B in its two-byte UTF-8 form is dropped, while a bare 0x9b byte is invalid UTF-8 and
  // turns into U+FFFD (EF BF BD). The literals are split before "31m" because a hex escape would
  // otherwise swallow the digits after it.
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
  // An end mark inside the text is removed whole, not just its ESC as in an unbracketed paste.
  // Left in, it would close the bracket early and the program would take "rm -rf ~" and its line
  // feed as typed keys.
  EXPECT_EQ(paste_input("x\x1b[201~rm -rf ~\n", true), "\x1b[200~xrm -rf ~\n\x1b[201~");
}

TEST(Paste, DroppedPathsAreQuotedAndUnsafeOnesSkipped) {
  struct Case {
    std::vector<std::string> paths;
    std::string text;
    std::size_t kept, skipped;
    std::optional<std::string> status;
  };
  // Each kept path is followed by a space, the last one too, so several can be dropped in a row. A
  // path holding a tab, a line feed or a byte that is not UTF-8 is skipped as a whole, never
  // repaired. The status stays empty when nothing was skipped, which includes an empty drop, and
  // its wording differs when no path is left.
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
  // Trailing line ends are cut before lines are counted, so this snippet passes as a single line
  // even with bracketed paste off.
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
  // An empty slot gives Nothing even while the terminal takes input.
  EXPECT_EQ(flush_decision(std::nullopt, true, t0), Flush::Nothing);
  EXPECT_EQ(flush_decision(p, false, t0 + seconds(1)), Flush::Wait);
  EXPECT_EQ(flush_decision(p, true, t0 + seconds(5)), Flush::Deliver);  // exactly 5 s is in time
  // Three nanoseconds catch a comparison in whole seconds, which would round the age down to 5 and
  // still deliver.
  EXPECT_EQ(flush_decision(p, true, t0 + seconds(5) + nanoseconds(3)), Flush::Expired);
}

// Queued pastes go out in the order they came, each within its own five
// seconds; one the client refuses is reported and holds back the rest; one
// the ended stream did not take waits on at the front, the rest behind it.
TEST(Paste, QueuedPastesGoOutInOrderOrAreReported) {
  using std::chrono::seconds, std::chrono::milliseconds;
  const auto t0 = PendingPaste::Clock::time_point{} + std::chrono::hours(1);
  // The entries expire after t0 + 5 s, t0 + 7 s and t0 + 9 s. Each case needs a fresh queue
  // because flush_queue removes entries from it.
  auto queue_of = [&] {
    return std::deque<PendingPaste>{{"one", t0, kDropFailure},
                                    {"two", t0 + seconds(2), kSnippetFailure},
                                    {"three", t0 + seconds(4), kPasteFailure}};
  };
  struct Case {
    const char* name;
    bool takes_input;
    PendingPaste::Clock::time_point now;
    std::vector<std::string> refused;  // texts the client does not take
    std::vector<std::string> delivered;
    std::vector<std::string_view> failed;
    std::size_t left;
    std::vector<std::string> ended = {};  // texts the ended stream does not take
  };
  // At 7.5 s "one" and "two" are past their limits and are reported although no input is taken,
  // while "three" stays. A refused entry leaves the queue with its failure text, so refusing "two"
  // leaves one entry. An ended stream reports nothing and keeps "two", so two entries are left.
  const std::vector<Case> cases = {
      {"waits", false, t0 + seconds(1), {}, {}, {}, 3},
      {"all in order", true, t0 + seconds(4), {}, {"one", "two", "three"}, {}, 0},
      {"the first is late", true, t0 + seconds(6), {}, {"two", "three"}, {kDropFailure}, 0},
      {"late ones go while waiting",
       false,
       t0 + milliseconds(7500),
       {},
       {},
       {kDropFailure, kSnippetFailure},
       1},
      {"a refusal holds back the rest",
       true,
       t0 + seconds(4),
       {"two"},
       {"one"},
       {kSnippetFailure},
       1},
      {"the stream ends under one", true, t0 + seconds(4), {}, {"one"}, {}, 2, {"two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = queue_of();
    std::vector<std::string> delivered;
    const auto failed = flush_queue(queue, c.takes_input, c.now, [&](const PendingPaste& p) {
      if (std::ranges::find(c.refused, p.text) != c.refused.end()) return Delivery::Refused;
      if (std::ranges::find(c.ended, p.text) != c.ended.end()) return Delivery::StreamEnded;
      delivered.push_back(p.text);
      return Delivery::Taken;
    });
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(queue.size(), c.left);
    // The count alone would not show that the untaken entry kept its place ahead of "three".
    if (!c.ended.empty()) {
      EXPECT_EQ(queue.front().text, c.ended.front());
    }
  }
}

// Keys typed while the stream is away wait behind earlier pastes, joined
// into one entry, up to the cap; they wait ten seconds, pastes five.
TEST(Paste, TypedKeysWaitInOrderWithinTheirCap) {
  using std::chrono::seconds, std::chrono::milliseconds;
  const auto t0 = PendingPaste::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    const char* name;
    std::deque<PendingPaste> queue;
    std::vector<std::string> typed;  // each held at t0 + 100 ms * index
    std::vector<bool> held;
    std::vector<std::string> texts;  // the queue afterwards
  };
  // Two bytes short of the cap, so that "yy" fills it exactly and is held, and "z" is then turned
  // away.
  const std::string full(kTypedCap - 2, 'x');
  // New keys join the last entry only if that entry is typed text, marked by the fourth field.
  // With a paste last they start an entry of their own, which keeps "b" behind "p". Keys over the
  // cap are refused whole and leave the queue as it was.
  const std::vector<Case> cases = {
      {"joined", {}, {"ec", "ho\r"}, {true, true}, {"echo\r"}},
      {"behind a paste", {{"p", t0, kPasteFailure}}, {"a", "b"}, {true, true}, {"p", "ab"}},
      {"a paste between",
       {{"a", t0, kTypedLost, true}, {"p", t0, kPasteFailure}},
       {"b"},
       {true},
       {"a", "p", "b"}},
      {"up to the cap", {}, {full, "yy", "z"}, {true, true, false}, {full + "yy"}},
      {"too much at once", {}, {std::string(kTypedCap + 1, 'k')}, {false}, {}},
  };
  // Taken by value, since hold_typed changes the queue and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < c.typed.size(); ++i)
      EXPECT_EQ(hold_typed(c.queue, c.typed[i], t0 + milliseconds(100 * i)), c.held[i]);
    std::vector<std::string> texts;
    for (const auto& p : c.queue) texts.push_back(p.text);
    EXPECT_EQ(texts, c.texts);
  }
  std::deque<PendingPaste> queue;
  ASSERT_TRUE(hold_typed(queue, "ls", t0));
  EXPECT_EQ(queue.front().failure, kTypedLost);
  EXPECT_EQ(flush_decision(queue.front(), false, t0 + seconds(10)), Flush::Wait);
  // Past the limit the keys expire even though the terminal now takes input.
  EXPECT_EQ(flush_decision(queue.front(), true, t0 + seconds(10) + milliseconds(1)),
            Flush::Expired);
}

// A queued command waits for the terminal and for quiet output, at most 20 s.
TEST(Paste, QueuedCommandWaitsForQuietOutput) {
  using std::chrono::milliseconds, std::chrono::seconds;
  const auto t0 = PendingPaste::Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    const char* name;
    bool takes_input;
    std::optional<PendingPaste::Clock::time_point> output;
    PendingPaste::Clock::time_point now;
    Prefill want;
  };
  // Quiet is measured from the latest output: printed at 100 ms and asked at 400 ms, only 300 ms
  // have passed, so the command waits. Without any output there is nothing to measure from, and it
  // waits even if input is taken. The 20 s run from t0, not from the latest output, so steady
  // printing cannot extend them.
  const std::vector<Case> cases = {
      {"quiet for 400 ms", true, t0, t0 + milliseconds(400), Prefill::Deliver},
      {"still printing", true, t0 + milliseconds(100), t0 + milliseconds(400), Prefill::Wait},
      {"no output yet", true, std::nullopt, t0 + seconds(3), Prefill::Wait},
      {"no input yet", false, t0, t0 + seconds(3), Prefill::Wait},
      {"20 s is still in time", false, t0, t0 + seconds(20), Prefill::Wait},
      {"given up after 20 s", false, t0, t0 + seconds(20) + milliseconds(1), Prefill::GiveUp},
      {"never printed", true, std::nullopt, t0 + seconds(21), Prefill::GiveUp},
      {"printing until the end", true, t0 + seconds(21), t0 + seconds(21), Prefill::GiveUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefill_decision(c.takes_input, c.output, t0, c.now), c.want);
  }
}

}  // namespace
}  // namespace tarv::app::terminal::paste
