/*
 * Checks the in-app notice list and the text cleaning, without a window. push refuses incomplete
 * notices, cleans the texts, puts the entry first and returns an id. Timers hang on that id and go
 * when the entry is dropped, replaced or withdrawn, while withdraw itself works by key.
 */
#include "activity/notices.hpp"

#include <gtest/gtest.h>

#include "activity/display_text.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app::activity {
namespace {

// Valid as built: key, session and launch are all filled, so a test spoils just the one field it
// is about.
protocol::Notice notice(std::string key, std::string kind = "completion") {
  protocol::Notice n;
  n.key = std::move(key);
  n.delivery_id = "d";
  n.kind = std::move(kind);
  n.title = "完成";
  n.body = "body";
  n.target = {"host", "s1", "l1", 3};
  return n;
}

std::vector<std::string> keys(const Notices& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices.list()) out.push_back(n.key);
  return out;
}

TEST(InAppNotices, NewestFirstAtMostThreeSameKeyReplaces) {
  Notices notices;
  std::vector<std::uint64_t> ids;
  for (const char* key : {"a", "b", "c", "d"}) {
    auto id = notices.push(notice(key));
    ASSERT_TRUE(id);
    // An empty timer will do, since has_timer only tells whether one is stored for the id.
    notices.set_timer(*id, ui::Timer());
    ids.push_back(*id);
  }
  // The fourth push exceeds the limit of three, so "a", the oldest, drops out.
  EXPECT_EQ(keys(notices), (std::vector<std::string>{"d", "c", "b"}));
  // The oldest went with its timer.
  EXPECT_FALSE(notices.has_timer(ids[0]));
  EXPECT_TRUE(notices.has_timer(ids[1]));

  // Pushing "b" again moves it to the front under a new, higher id. The list still holds three
  // entries, so neither "d" nor "c" is pushed out.
  auto again = notices.push(notice("b", "failure"));
  ASSERT_TRUE(again);
  EXPECT_GT(*again, ids[3]);
  EXPECT_EQ(keys(notices), (std::vector<std::string>{"b", "d", "c"}));
  // The replaced entry's timer went with it; the others keep theirs.
  EXPECT_FALSE(notices.has_timer(ids[1]));
  EXPECT_TRUE(notices.has_timer(ids[2]));
  EXPECT_EQ(notices.list().front().kind, "failure");
}

TEST(InAppNotices, InvalidNoticesAreNeverListed) {
  struct Case {
    const char* name;
    protocol::Notice n;
    bool listed;
  } cases[] = {
      {"complete", notice("k"), true},
      {"no key", notice(""), false},
      {"no session",
       [] {
         auto n = notice("k");
         n.target.session_id.clear();
         return n;
       }(),
       false},
      {"no launch",
       [] {
         auto n = notice("k");
         n.target.launch_id.clear();
         return n;
       }(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notices notices;
    // A refused notice yields no id and leaves the list empty.
    EXPECT_EQ(notices.push(c.n).has_value(), c.listed);
    EXPECT_EQ(notices.list().size(), c.listed ? 1u : 0u);
  }
}

TEST(InAppNotices, WithdrawTakeAndLifetimes) {
  Notices notices;
  auto a = notices.push(notice("a"));
  auto b = notices.push(notice("b"));
  notices.set_timer(*a, ui::Timer());
  EXPECT_FALSE(notices.withdraw("zz"));
  EXPECT_TRUE(notices.withdraw("a"));
  EXPECT_FALSE(notices.has_timer(*a));
  EXPECT_EQ(keys(notices), (std::vector<std::string>{"b"}));
  // take hands the notice out and removes it, so a second take with the same id finds nothing.
  auto taken = notices.take(*b);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->target.launch_id, "l1");
  EXPECT_FALSE(notices.take(*b));
  // A timer for a notice no longer listed is not kept.
  notices.set_timer(*b, ui::Timer());
  EXPECT_FALSE(notices.has_timer(*b));

  // A completion stays five seconds; failures and requests for attention stay eight.
  EXPECT_EQ(notice_lifetime("completion"), std::chrono::milliseconds(5000));
  EXPECT_EQ(notice_lifetime("failure"), std::chrono::milliseconds(8000));
  EXPECT_EQ(notice_lifetime("attention"), std::chrono::milliseconds(8000));
}

TEST(InAppNotices, AgentTextsArePlainAndCapped) {
  auto n = notice("k");
  // Only the escape byte and the line break are removed. The printable "[31m" stays, and no space
  // replaces the break, hence "[31mnext".
  n.title = "<b>done</b>\x1b[31m\nnext";
  n.body = std::string(1000, 'x');
  Notices notices;
  ASSERT_TRUE(notices.push(n));
  const auto& shown = notices.list().front();
  // Markup stays visible text; control characters and line breaks go.
  EXPECT_EQ(shown.title, "<b>done</b>[31mnext");
  // Decoded first because the limit counts characters, not bytes.
  EXPECT_EQ(text::decode_utf8(shown.body).size(), notice_body_chars);
}

TEST(DisplayText, RemovesControlsAndReorderingMarksAndCuts) {
  struct Case {
    const char* name;
    std::string in;
    // The limit includes the ellipsis: "abcdef" cut to 4 keeps three letters and adds the mark.
    std::size_t max;
    bool keep_breaks;
    // Some inputs are split into two literals because a hex escape swallows following hex digits,
    // such as the "c" after \x7f.
    std::string out;
  } cases[] = {
      {"plain", "Pixel 8", 64, false, "Pixel 8"},
      {"controls",
       "a\tb\x07\x7f"
       "c",
       64, false, "abc"},
      {"line break kept", "a\nb", 64, true, "a\nb"},
      {"line break dropped", "a\nb", 64, false, "ab"},
      {"direction override", "evil\u202Egpj.exe", 64, false, "evilgpj.exe"},
      {"cut with an ellipsis", "abcdef", 4, false, "abc…"},
      {"cut on characters", "手机手机手机", 3, false, "手机…"},
      {"invalid bytes",
       "a\xff"
       "b",
       64, false, "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(display_text(c.in, c.max, c.keep_breaks), c.out);
  }
}

}  // namespace
}  // namespace tarv::app::activity
