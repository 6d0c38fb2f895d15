/*
 * Turns organize actions into requests and status texts, converting between epoch milliseconds and
 * the process's local time on the way. until picks the instant for a reminder through local_date
 * and at_local, and params, feedback and remind_label all go through it. The current time comes in
 * as now instead of being read here, so calls given the same now and time zone agree with each
 * other. A time that cannot be worked out travels as an empty optional until params turns it into
 * an error text.
 */
#include "sidebar/organize.hpp"

#include <fmt/format.h>

#include <ctime>
#include <limits>

namespace tarv::app::organize {

namespace {

constexpr std::int64_t hour_ms = 3'600'000;

std::optional<std::tm> local_tm(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm out{};
  if (!::localtime_r(&t, &out)) return std::nullopt;
  return out;
}

// Gives consecutive calendar dates consecutive numbers, so subtracting two of them counts dates
// rather than 24-hour spans, and a day of 23 or 25 hours still counts as one.
std::int64_t day_number(const std::tm& tm) {
  // Days since the civil epoch of the tm's own calendar date.
  const int y = tm.tm_year + 1900 - (tm.tm_mon < 2 ? 1 : 0);
  const int m = tm.tm_mon + 1;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // The year is counted from March, which puts the leap day last. 29 February 2024 belongs to year
  // 2023 and gets 337 + 28 = 365, and 1 March 2024 starts the next year at 0.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe;
}

}  // namespace

std::optional<LocalDate> local_date(std::int64_t ms) {
  auto tm = local_tm(ms);
  if (!tm) return std::nullopt;
  return LocalDate{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday};
}

std::optional<std::int64_t> at_local(LocalDate date, int hour) {
  std::optional<std::int64_t> best;
  // Tries the hour both as standard and as daylight time. When the clock is set back both readings
  // can be valid, and the smaller instant is kept below.
  for (int dst : {0, 1}) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_isdst = dst;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) continue;
    // Normalised to another hour or day: that local time does not exist
    // with this offset.
    auto back = local_tm(static_cast<std::int64_t>(t) * 1000);
    if (!back || back->tm_hour != hour || back->tm_mday != date.day ||
        back->tm_mon != date.month - 1)
      continue;
    const auto ms = static_cast<std::int64_t>(t) * 1000;
    if (!best || ms < *best) best = ms;
  }
  return best;
}

std::optional<std::int64_t> until(Remind remind, std::int64_t now) {
  auto today = local_date(now);
  if (!today) return std::nullopt;
  switch (remind) {
    case Remind::InOneHour: return now + hour_ms;
    case Remind::Tonight: {
      auto tonight = at_local(*today, 20);
      // Exactly 20:00 already counts as passed, since the instant must lie strictly after now.
      if (tonight && *tonight > now) return tonight;
      return std::nullopt;
    }
    case Remind::TomorrowMorning: {
      // Noon today plus a day lands on tomorrow whatever the clock does.
      auto noon = at_local(*today, 12);
      // Adding 24 hours to now itself could skip a date: 23:30 before a 23-hour day would land at
      // 00:30 two dates later. From noon, a one-hour clock change only moves the result to 11:00
      // or 13:00 tomorrow.
      auto tomorrow = local_date((noon ? *noon : now) + 24 * hour_ms);
      if (!tomorrow) return std::nullopt;
      return at_local(*tomorrow, 9);
    }
  }
  return std::nullopt;
}

std::vector<Remind> offered(std::int64_t now) {
  std::vector<Remind> out{Remind::InOneHour};
  // In whole milliseconds this means at least one hour: at 19:00:00.000 tonight is offered, one
  // millisecond later it is not.
  if (auto today = local_date(now))
    if (auto tonight = at_local(*today, 20); tonight && *tonight - now > hour_ms - 1)
      out.push_back(Remind::Tonight);
  out.push_back(Remind::TomorrowMorning);
  return out;
}

std::string when(std::int64_t time, std::int64_t now) {
  auto at = local_tm(time), today = local_tm(now);
  if (!at || !today) return {};
  // Times before today give a negative difference and fall through to the month and day form,
  // which leaves out the year.
  const auto days = day_number(*at) - day_number(*today);
  if (days == 0) return fmt::format("{:02}:{:02}", at->tm_hour, at->tm_min);
  if (days == 1) return fmt::format("明天 {:02}:{:02}", at->tm_hour, at->tm_min);
  return fmt::format("{}月{}日 {:02}:{:02}", at->tm_mon + 1, at->tm_mday, at->tm_hour, at->tm_min);
}

std::string remind_label(Remind remind, std::int64_t now) {
  switch (remind) {
    case Remind::InOneHour:
      if (auto at = until(remind, now)) return fmt::format("1 小时后（{}）", when(*at, now));
      return "1 小时后";
    case Remind::Tonight: return "今晚 8 点";
    case Remind::TomorrowMorning: return "明天上午 9 点";
  }
  return {};
}

std::expected<protocol::OrganizeParams, std::string> params(const std::string& session_id,
                                                            const OrganizeAction& action,
                                                            std::int64_t now) {
  // The action holds one alternative, so at most one of the changes below is filled in beside the
  // session id.
  protocol::OrganizeParams p;
  p.session_id = session_id;
  if (const auto* pin = std::get_if<Pin>(&action)) p.pinned = pin->pinned;
  if (const auto* mark = std::get_if<MarkUnread>(&action)) p.marked_unread = mark->unread;
  if (std::holds_alternative<PutBack>(action)) p.stash = protocol::StashChange::clear();
  if (const auto* hide = std::get_if<HideForNow>(&action)) {
    protocol::Fold fold;
    if (hide->remind) {
      fold.until_ms = until(*hide->remind, now);
      // Returns before the stash is set, so a reminder that cannot be met never becomes a stash
      // without an end time.
      if (!fold.until_ms) return std::unexpected(std::string(passed_text));
    }
    p.stash = protocol::StashChange::set(fold);
  }
  return p;
}

std::optional<std::string> feedback(const OrganizeAction& action, std::string_view name,
                                    std::int64_t now) {
  const auto* hide = std::get_if<HideForNow>(&action);
  if (!hide) return std::nullopt;
  if (!hide->remind) return fmt::format("已收起“{}”，需要你时会回到列表", name);
  // Works the time out again from now, so it matches the request only if the caller passes the
  // same now as to params.
  auto at = until(*hide->remind, now);
  return fmt::format("已收起“{}”，{} 提醒；需要你时也会提前回来", name,
                     at ? when(*at, now) : std::string());
}

std::optional<protocol::OrganizeParams> opened_params(const protocol::Session& s) {
  if (s.details.archived || (!s.details.marked_unread && !s.details.stashed)) return std::nullopt;
  protocol::OrganizeParams p;
  p.session_id = s.session_id;
  // Only the marks that are set go into the request, so a session that is merely stashed sends no
  // unread change.
  if (s.details.marked_unread) p.marked_unread = false;
  if (s.details.stashed) p.stash = protocol::StashChange::clear();
  return p;
}

std::optional<protocol::OrganizeParams> read_params(const protocol::Session& s) {
  if (s.details.archived || !s.details.marked_unread) return std::nullopt;
  protocol::OrganizeParams p;
  p.session_id = s.session_id;
  p.marked_unread = false;
  return p;
}

std::optional<std::int64_t> next_reminder(std::span<const protocol::Session> sessions,
                                          std::int64_t now) {
  std::optional<std::int64_t> next;
  for (const auto& s : sessions) {
    // A session stashed without a time has no reminder to wait for.
    if (s.details.archived || !s.details.stashed || !s.details.stashed->until_ms) continue;
    const auto at = *s.details.stashed->until_ms;
    if (at > now && (!next || at < *next)) next = at;
  }
  return next;
}

}  // namespace tarv::app::organize
