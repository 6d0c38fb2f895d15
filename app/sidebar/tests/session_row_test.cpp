// What a session row decides on its own: how a click counts toward the
// batch picks, and the text of its time slot.
#include "sidebar/session_row.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "sessions.hpp"

namespace tarv::app::sidebar {
namespace {

// The keyboard is decided first and picks plainly whatever is held. For a pointer, control or the
// platform key beats shift, and alt alone changes nothing.
TEST(SessionRow, ClicksPickByTheirModifiers) {
  struct Case {
    const char* name;
    ui::Modifiers held;
    bool from_keyboard;
    PickMode mode;
  } cases[] = {
      {"a plain click", {}, false, PickMode::Plain},
      {"with the primary modifier", {.control = true}, false, PickMode::Toggle},
      {"with the platform key", {.platform = true}, false, PickMode::Toggle},
      {"with shift", {.shift = true}, false, PickMode::Range},
      {"primary and shift", {.control = true, .shift = true}, false, PickMode::Toggle},
      {"with alt only", {.alt = true}, false, PickMode::Plain},
      {"from the keyboard with modifiers held",
       {.control = true, .shift = true},
       true,
       PickMode::Plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ClickEvent click;
    // Press and release carry the same modifiers, so the result does not depend on which of the
    // two is read.
    click.down.modifiers = c.held;
    click.up.modifiers = c.held;
    click.from_keyboard = c.from_keyboard;
    EXPECT_EQ(pick_mode(click), c.mode);
  }
}

// The zone is fixed because the expected texts contain local clock times. POSIX counts zone
// offsets westward, so "CST-8" means eight hours ahead of UTC.
TEST(SessionRow, TheTimeSlotShowsAPendingReminderElseTheActivity) {
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  // 2026-03-07 19:00 local time (UTC+8).
  const std::int64_t now = 1'772'881'200'000;
  const std::int64_t minute = 60'000;
  auto plain = testing::session("a", "/p");
  auto active = plain;
  active.details.state_since_ms = now - 5 * minute;
  auto reminded = active;
  // 19:00 plus 90 minutes is 20:30 on the same day, so the text has no day in front.
  reminded.details.stashed = domain::Stash{now - minute, now + 90 * minute};
  auto due = active;
  // The reminder time passed a minute ago, so the slot goes back to the activity, five minutes
  // old.
  due.details.stashed = domain::Stash{now - 10 * minute, now - minute};
  auto tomorrow = active;
  // 14 hours after 19:00 is 09:00 on the next day, which brings in the word for tomorrow.
  tomorrow.details.stashed = domain::Stash{now - minute, now + 14 * 60 * minute};
  struct Case {
    const char* name;
    protocol::Session s;
    std::string text;
  } cases[] = {
      {"no activity", plain, ""},
      {"recent activity", active, display::relative_time(now, now - 5 * minute)},
      {"hidden until later today", reminded, "20:30 提醒"},
      {"hidden until tomorrow", tomorrow, "明天 09:00 提醒"},
      {"a reminder already due", due, display::relative_time(now, now - 5 * minute)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(time_text(c.s, now), c.text);
  }
}

}  // namespace
}  // namespace tarv::app::sidebar
