#pragma once
// Keeping the sidebar tidy without ending anything: pinning, marking unread
// by hand, stashing a session away (its program keeps running), stashing it
// until a reminder time, putting it back. Each is one "session.organize"
// request; this builds the request, names the reminder times in local time,
// and finds the next reminder the window must wake up for.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tarv/client/launcher.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/protocol/session_operations.hpp"

namespace tarv::app::organize {

enum class Remind : std::uint8_t { InOneHour, Tonight, TomorrowMorning };

struct Pin {
  bool pinned = false;
};
struct MarkUnread {
  bool unread = false;
};
struct HideForNow {
  std::optional<Remind> remind;
};
struct PutBack {};
using OrganizeAction = std::variant<Pin, MarkUnread, HideForNow, PutBack>;

inline constexpr std::string_view passed_text = "这个提醒时间已经过了，请选另一个时间。";
inline constexpr std::string_view offline_text = "后台尚未连接，暂时无法整理会话。";

struct LocalDate {
  int year = 1970, month = 1, day = 1;
};
// That date at hour:00 local time; the earlier instant when the hour occurs
// twice, none when the clock skips it.
std::optional<std::int64_t> at_local(LocalDate date, int hour);
std::optional<LocalDate> local_date(std::int64_t ms);

std::optional<std::int64_t> until(Remind remind, std::int64_t now);
// The choices to offer now: in one hour, tonight (only while 20:00 is at
// least an hour away), tomorrow morning.
std::vector<Remind> offered(std::int64_t now);
// "%H:%M" today, "明天 %H:%M" tomorrow, "%-m月%-d日 %H:%M" otherwise.
std::string when(std::int64_t time, std::int64_t now);
// The remind menu's label of a choice.
std::string remind_label(Remind remind, std::int64_t now);

// The request for the action, or passed_text when the reminder time does
// not exist (already past, or skipped by the clock).
std::expected<protocol::OrganizeParams, std::string> params(const std::string& session_id,
                                                            const OrganizeAction& action,
                                                            std::int64_t now);
// The status after a successful request, if the action has one.
std::optional<std::string> feedback(const OrganizeAction& action, std::string_view name,
                                    std::int64_t now);

// What opening a session undoes: its hand-set unread mark and its stash
// (the user came back to it). None when it has neither, or is archived.
std::optional<protocol::OrganizeParams> opened_params(const protocol::Session& s);
// What reading a session by interaction undoes: its hand-set unread mark.
std::optional<protocol::OrganizeParams> read_params(const protocol::Session& s);

// The earliest reminder still ahead of now among sessions not archived. A
// reminder that passed while the window was closed is not ahead: the
// sidebar shows that session again at once, and nothing waits for it.
std::optional<std::int64_t> next_reminder(std::span<const protocol::Session> sessions,
                                          std::int64_t now);

// When the armed timer should fire for that reminder: 500 ms after it.
inline std::int64_t reminder_delay(std::int64_t at, std::int64_t now) {
  return (at > now ? at - now : 0) + 500;
}

}  // namespace tarv::app::organize
