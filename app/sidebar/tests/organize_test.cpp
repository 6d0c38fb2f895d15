/*
 * Checks the rules for organizing a session in the sidebar: pinning, marking unread, stashing with
 * an optional reminder and putting back. A reminder choice passes through the offered list, its
 * due time and label, and then the request and feedback text, and later tests cover what opening
 * or reading undoes and how the timer is armed. The current time is passed in as a number, so
 * results do not depend on the clock, but the time zone does matter, and the fixture fixes it
 * before a test runs.
 */
#include "sidebar/organize.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "sessions.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::organize {
namespace {

// Local time is UTC+8 without daylight saving in these tests.
class Organize : public ::testing::Test {
 protected:
  // In a POSIX TZ string the number is what must be added to local time to reach UTC, so "CST-8"
  // is eight hours ahead of it. The tzset call makes the C library read the changed variable. The
  // setting stays in the process after the test, as nothing restores it.
  void SetUp() override {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
  }
  // Milliseconds of that local time (UTC+8).
  static std::int64_t local(int y, int mo, int d, int h, int mi = 0, int ms = 0) {
    // timegm reads the fields as UTC whatever TZ says, so taking off eight hours gives the right
    // instant without the zone conversion under test. For example, local(2026, 3, 7, 19) is 11:00
    // UTC on the same day.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<std::int64_t>(::timegm(&tm)) * 1000 - 8 * 3'600'000 + ms;
  }
};

// The limit is inclusive. At 19:00 exactly, 3'600'000 ms remain until 20:00 and Tonight is
// offered; one millisecond later 3'599'999 remain and it is gone.
TEST_F(Organize, TonightIsOfferedOnlyWhileEightIsAnHourAway) {
  struct Case {
    const char* name;
    std::int64_t now;
    std::vector<Remind> offered;
  } cases[] = {
      {"at seven",
       local(2026, 3, 7, 19),
       {Remind::InOneHour, Remind::Tonight, Remind::TomorrowMorning}},
      {"a millisecond later",
       local(2026, 3, 7, 19, 0, 1),
       {Remind::InOneHour, Remind::TomorrowMorning}},
      {"late evening", local(2026, 3, 7, 23, 30), {Remind::InOneHour, Remind::TomorrowMorning}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offered(c.now), c.offered);
  }
}

TEST_F(Organize, ReminderTimesAndTheirLabels) {
  // Half an hour before midnight, so one hour ahead falls on the next day and its label needs the
  // word for tomorrow, while 20:00 has passed and Tonight has no due time. Its label is still
  // produced.
  const auto now = local(2026, 3, 7, 23, 30);
  struct Case {
    const char* name;
    Remind remind;
    std::optional<std::int64_t> until;
    std::string label;
  } cases[] = {
      {"one hour", Remind::InOneHour, now + 3'600'000, "1 小时后（明天 00:30）"},
      {"tonight has passed", Remind::Tonight, std::nullopt, "今晚 8 点"},
      {"tomorrow morning", Remind::TomorrowMorning, local(2026, 3, 8, 9), "明天上午 9 点"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(until(c.remind, now), c.until);
    EXPECT_EQ(remind_label(c.remind, now), c.label);
  }
  // The day decides the form: the same day shows the bare time, the next day adds the word for
  // tomorrow, and other days show month and day, past ones too. Hours and minutes keep two digits,
  // month and day do not.
  struct Label {
    std::int64_t time;
    std::string text;
  } labels[] = {
      {local(2026, 3, 7, 23, 45), "23:45"},
      {local(2026, 3, 8, 9, 5), "明天 09:05"},
      {local(2026, 3, 10, 9), "3月10日 09:00"},
      {local(2026, 3, 5, 9), "3月5日 09:00"},
  };
  for (const auto& l : labels) EXPECT_EQ(when(l.time, now), l.text);
}

TEST_F(Organize, RequestsCarryOnlyWhatChanges) {
  // At 21:00 tonight's reminder has passed, which the error check below relies on, and one hour
  // ahead is 22:00, the time in the feedback text.
  const auto now = local(2026, 3, 7, 21);
  struct Case {
    const char* name;
    OrganizeAction action;
    // The stash field has three forms: an empty object stashes without a reminder, until_ms adds
    // one, and null takes the stash back. A request that does not touch the stash leaves the field
    // out.
    std::string json;
  } cases[] = {
      {"pin", Pin{true}, R"({"session_id":"s","pinned":true})"},
      {"unread", MarkUnread{false}, R"({"session_id":"s","marked_unread":false})"},
      {"stash", HideForNow{}, R"({"session_id":"s","stash":{}})"},
      {"stash until", HideForNow{Remind::InOneHour},
       R"({"session_id":"s","stash":{"until_ms":)" + std::to_string(now + 3'600'000) + "}}"},
      {"put back", PutBack{}, R"({"session_id":"s","stash":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = params("s", c.action, now);
    ASSERT_TRUE(p);
    EXPECT_EQ(json::to_text(json::to_value(*p)), c.json);
  }
  // A choice offered earlier can have passed by the time it is used; params then returns an error
  // text instead of a request with a time in the past.
  auto passed = params("s", HideForNow{Remind::Tonight}, now);
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error(), passed_text);
  EXPECT_EQ(feedback(HideForNow{}, "修复登录", now), "已收起“修复登录”，需要你时会回到列表");
  EXPECT_EQ(feedback(HideForNow{Remind::InOneHour}, "修复登录", now),
            "已收起“修复登录”，22:00 提醒；需要你时也会提前回来");
  EXPECT_EQ(feedback(PutBack{}, "修复登录", now), std::nullopt);
}

// Opening a session takes back its hand-set unread mark and its stash;
// reading it by interaction only the mark; an archived one keeps both.
TEST_F(Organize, OpeningOrReadingASessionUndoesItsMarks) {
  struct Case {
    const char* name;
    bool unread;
    bool stashed;
    bool archived;
    std::optional<std::string> opened;
    std::optional<std::string> read;
  } cases[] = {
      {"plain", false, false, false, std::nullopt, std::nullopt},
      {"unread", true, false, false, R"({"session_id":"s","marked_unread":false})",
       R"({"session_id":"s","marked_unread":false})"},
      {"stashed", false, true, false, R"({"session_id":"s","stash":null})", std::nullopt},
      {"both", true, true, false, R"({"session_id":"s","marked_unread":false,"stash":null})",
       R"({"session_id":"s","marked_unread":false})"},
      {"archived", true, true, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = app::testing::session("s", "/p");
    s.details.marked_unread = c.unread;
    if (c.stashed) s.details.stashed = domain::Stash{};
    s.details.archived = c.archived;
    // Turns an optional request into optional JSON, so that "nothing to send" compares as nullopt
    // and not as an empty object.
    const auto text = [](const std::optional<protocol::OrganizeParams>& p) {
      return p ? std::optional(json::to_text(json::to_value(*p))) : std::nullopt;
    };
    EXPECT_EQ(text(opened_params(s)), c.opened);
    EXPECT_EQ(text(read_params(s)), c.read);
  }
}

TEST_F(Organize, OnlyRemindersAheadArmTheTimer) {
  auto stashed = [](std::string id, std::optional<std::int64_t> until, bool archived = false) {
    auto s = app::testing::session(std::move(id), "/p");
    s.details.stashed = domain::Stash{1, until};
    s.details.archived = archived;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<protocol::Session> sessions;
    std::optional<std::int64_t> next;
  } cases[] = {
      {"earliest ahead",
       {stashed("a", 9000), stashed("b", 5000), stashed("c", std::nullopt)},
       5000},
      // Passed while the window was closed: shown at once, nothing armed.
      {"passed", {stashed("a", 500), stashed("b", 999)}, std::nullopt},
      {"archived ignored", {stashed("a", 5000, true), stashed("b", 7000)}, 7000},
  };
  // With now at 1000, the times 5000 and 9000 are ahead and the nearer wins, a stash without a
  // time is passed over, and 500 and 999 are behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_reminder(c.sessions, 1000), c.next);
  }
  // 4000 ms remain and the delay is 500 ms longer, so the timer fires after the due time. A passed
  // reminder gets 500 rather than a negative delay.
  EXPECT_EQ(reminder_delay(5000, 1000), 4500);
  EXPECT_EQ(reminder_delay(500, 1000), 500);
}

}  // namespace
}  // namespace tarv::app::organize
