// The session menu's organize commands map to the sidebar's actions and
// back, and the remind menu offers its choices with their labels.
#include "commands/organize_menu.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tarv::app::commands {
namespace {

// Goes from command to action and back, so the two mappings must stay each other's inverse for
// every row of the table.
TEST(OrganizeMenu, CommandsCarryTheirActions) {
  using namespace organize;
  // The command's second field picks the kind of action and the third its value: {"L", 1, 0} is
  // MarkUnread{false}, and {"L", 2, 3} hides with no reminder.
  struct Case {
    const char* name;
    Organize command;
    OrganizeAction action;
  } cases[] = {
      {"pin", {"L", 0, 1}, Pin{true}},
      {"unpin", {"L", 0, 0}, Pin{false}},
      {"mark unread", {"L", 1, 1}, MarkUnread{true}},
      {"mark read", {"L", 1, 0}, MarkUnread{false}},
      {"hide for an hour", {"L", 2, 0}, HideForNow{Remind::InOneHour}},
      {"hide until tonight", {"L", 2, 1}, HideForNow{Remind::Tonight}},
      {"hide until tomorrow", {"L", 2, 2}, HideForNow{Remind::TomorrowMorning}},
      {"hide without a reminder", {"L", 2, 3}, HideForNow{}},
      {"put back", {"L", 3, 0}, PutBack{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto action = organize_action(c.command);
    // The index tells only which alternative came back. What it holds, such as the flag of Pin, is
    // checked by the way back to a command.
    EXPECT_EQ(action.index(), c.action.index());
    EXPECT_EQ(organize_command("L", action), c.command);
  }
  // A value no menu sends never stashes by guess.
  EXPECT_TRUE(std::holds_alternative<PutBack>(organize_action({"L", 2, 9})));
  // An unknown kind falls back just as an unknown value does; the table uses kinds 0 to 3.
  EXPECT_TRUE(std::holds_alternative<PutBack>(organize_action({"L", 7, 1})));
}

// A POSIX TZ value counts hours west of Greenwich, so "CST-8" is UTC+8. The zone is set for the
// whole process and is not put back at the end.
TEST(OrganizeMenu, RemindEntriesFollowTheOfferedChoices) {
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  // 2026-03-07 19:00 and 23:30 local time (UTC+8).
  const std::int64_t seven = 1'772'881'200'000,
                     half_past_eleven = seven + 4 * 3'600'000 + 1'800'000;
  // At 23:30 the evening's 20:00 has passed, so that choice goes, and one hour later is 00:30,
  // which the label places on the next day. The values keep their meaning instead of being
  // renumbered: {0, 2}, not {0, 1}.
  struct Case {
    const char* name;
    std::int64_t now;
    std::vector<std::string> labels;
    std::vector<unsigned char> values;
  } cases[] = {
      {"at seven", seven, {"1 小时后（20:00）", "今晚 8 点", "明天上午 9 点"}, {0, 1, 2}},
      {"late evening", half_past_eleven, {"1 小时后（明天 00:30）", "明天上午 9 点"}, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offered = organize::offered(c.now);
    const auto entries = remind_entries(offered, c.now, "L7");
    // Stops the test on a mismatch, as the loop indexes the expected lists by the entries' count.
    ASSERT_EQ(entries.size(), c.labels.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& item = std::get<MenuItem>(entries[i]);
      EXPECT_EQ(item.label, c.labels[i]);
      EXPECT_EQ(item.icon, "icons/bell.svg");
      EXPECT_EQ(item.command, Command(Organize{"L7", 2, c.values[i]}));
    }
  }
}

}  // namespace
}  // namespace tarv::app::commands
