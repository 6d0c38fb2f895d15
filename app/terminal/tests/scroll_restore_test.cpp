/*
 * Checks that a view scrolled back into history returns to its distance from the bottom after a
 * program erases the scrollback and prints it again. The scanner that spots the erase sequence is
 * fed bytes directly, whole and cut into pieces. The restore is then driven through a terminal:
 * live output with an erase arms a deadline, later output moves it, and a step after it scrolls
 * the view. Times are passed in with writes and steps, so nothing sleeps. Each scenario prints its
 * lines before scrolling, because without history there is nothing to scroll back into.
 */
#include "terminal/scroll_restore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/vt.hpp"

namespace tarv::app::vt {
namespace {

using namespace std::chrono_literals;

// How many erase-scrollback sequences the scanner finds in the chunks.
int found(const std::vector<std::string>& chunks) {
  // One scanner serves all chunks, since its state must survive from one to the next: in "abc ESC
  // [ 3" followed by "J", only the second chunk completes the sequence.
  EraseScrollbackScanner s;
  int n = 0;
  for (const auto& chunk : chunks)
    for (char c : chunk) n += s.step(static_cast<std::uint8_t>(c));
  return n;
}

// The same, found a chunk at a time (the text between sequences passed
// over at once), the chunks also split at every byte.
int found_in_chunks(const std::vector<std::string>& chunks, bool split) {
  EraseScrollbackScanner s;
  int n = 0;
  const auto scan = [&](std::string_view piece) {
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                       piece.size());
    while (!rest.empty()) {
      // The result is the index of the byte that completes an erase, or the size of the piece when
      // there is none. For two erases in a row it is 3 both times, with the search going on at
      // index 4 after the first.
      const std::size_t at = s.find(rest);
      if (at >= rest.size()) break;
      ++n;
      rest = rest.subspan(at + 1);
    }
  };
  for (const auto& chunk : chunks) {
    if (!split) {
      scan(chunk);
      continue;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) scan(std::string_view(chunk).substr(i, 1));
  }
  return n;
}

TEST(EraseScrollbackScanner, FindsTheEraseAlsoWhenSplit) {
  struct Case {
    std::vector<std::string> chunks;
    int expected;
  };
  // The parameter is compared as a number, so 03 counts as 3, and the ? form counts too. A second
  // parameter or a missing one doesn't match.
  const std::vector<Case> cases = {
      {{"\x1b[3J"}, 1},
      {{"abc\x1b[3", "J"}, 1},
      {{"\x1b[03J"}, 1},
      {{"\x1b[?3J"}, 1},
      {{"\x1b[3;1J"}, 0},
      {{"\x1b[2J"}, 0},
      {{"\x1b[J"}, 0},
      {{"\x1b]0;\x1b[3J"}, 1},  // ESC ends the OSC string and starts again
      {{"\x1b]0;title [3J\x07"}, 0},
      {{"\x1b[3\x18J"}, 0},  // CAN cancels
      {{"\x1b[3J\x1b[3J"}, 2},
      {{"plain text\r\n", "more text \x1b[1mbold\x1b[0m\x1b[3J", " after"}, 1},
      {{"\x1b[3J text between \x1b[2J and \x1b[?3J"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunks.front());
    EXPECT_EQ(found(c.chunks), c.expected);
    EXPECT_EQ(found_in_chunks(c.chunks, false), c.expected);
    EXPECT_EQ(found_in_chunks(c.chunks, true), c.expected);
  }
}

// Writes as live output arriving at the given time, which is what the restore deadline is computed
// from.
void put(Vt& v, const std::string& s, ScrollRestore::Clock::time_point now) {
  v.write_live({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, now);
}

std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

TEST(ScrollRestore, AnEraseWhileScrolledBackKeepsTheDistanceFromTheBottom) {
  auto v = std::move(Vt::create(40, 10).value());
  const auto t0 = ScrollRestore::Clock::now();
  put(*v, lines(0, 100), t0);
  v->scroll_by(-20);
  const Scrollbar before = v->scrollbar();
  // Rows below the view: 101 rows in all with 10 visible and an offset of 71 leave 20.
  ASSERT_EQ(before.total - before.visible - before.offset, 20u);
  // The program erases the scrollback and prints it again.
  put(*v, "\x1b[3J\x1b[H\x1b[2J", t0);
  ASSERT_TRUE(v->restore_deadline().has_value());
  EXPECT_EQ(*v->restore_deadline(), t0 + restore_settle);
  put(*v, lines(0, 100), t0 + 50ms);
  // More output moves the deadline, so the view isn't restored in the middle of a reprint.
  EXPECT_EQ(*v->restore_deadline(), t0 + 50ms + restore_settle);
  EXPECT_FALSE(v->restore_step(t0 + 100ms));  // not due yet
  // The steps at 100 and 200 ms, with the last output at 50 ms, suit a settle time between 50 and
  // 150 ms. A change of restore_settle beyond that needs other times here.
  ASSERT_TRUE(v->restore_step(t0 + 200ms));
  const Scrollbar after = v->scrollbar();
  EXPECT_EQ(after.total - after.visible - after.offset, 20u);
  // A restore is used up once done.
  EXPECT_FALSE(v->restore_deadline().has_value());
}

TEST(ScrollRestore, NothingIsArmedAtTheBottomAndUserScrollsDisarm) {
  auto v = std::move(Vt::create(40, 10).value());
  const auto t0 = ScrollRestore::Clock::now();
  put(*v, lines(0, 100), t0);
  put(*v, "\x1b[3J", t0);
  // At the bottom the distance is zero and there is no place to return to.
  EXPECT_FALSE(v->restore_deadline().has_value());
  // The erase emptied the history, so it is filled again to give the next scroll somewhere to go.
  put(*v, lines(0, 100), t0);
  v->scroll_by(-5);
  put(*v, "\x1b[3J", t0);
  EXPECT_TRUE(v->restore_deadline().has_value());
  v->scroll_to_bottom();
  EXPECT_FALSE(v->restore_deadline().has_value());
  // A rebuild replays the past: it never arms a restore.
  put(*v, lines(0, 100), t0);
  v->scroll_by(-5);
  const std::string erase = "\x1b[3J";
  v->write_rebuild({reinterpret_cast<const std::uint8_t*>(erase.data()), erase.size()});
  EXPECT_FALSE(v->restore_deadline().has_value());
}

TEST(ScrollRestore, GoingToTheOldestRowKeepsTheRestoreArmed) {
  auto v = std::move(Vt::create(40, 10).value());
  const auto t0 = ScrollRestore::Clock::now();
  put(*v, lines(0, 100), t0);
  v->scroll_by(-5);
  put(*v, "\x1b[3J", t0);
  ASSERT_TRUE(v->restore_deadline().has_value());
  // Unlike going to the bottom, this leaves the deadline in place, although the view itself does
  // move to offset 0.
  v->scroll_to_top();
  EXPECT_TRUE(v->restore_deadline().has_value());
  EXPECT_EQ(v->scrollbar().offset, 0u);
}

}  // namespace
}  // namespace tarv::app::vt
