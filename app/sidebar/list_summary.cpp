/*
 * Counts the sessions that need the user, collects their reminder ends in order and notes whether
 * any session works. The cache keeps each session's share of these figures by list position. An
 * unchanged list returns the kept summary; edits that carry on from the last count swap only the
 * shares they placed, and anything else is counted afresh.
 */
#include "sidebar/list_summary.hpp"

#include <algorithm>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::sidebar {

std::optional<std::int64_t> ListSummary::next_reminder(std::int64_t now) const {
  // Strictly after now: with ends 100, 200 and 300, now 200 gives 300, and now 300 gives none.
  auto it = std::ranges::upper_bound(reminders, now);
  if (it == reminders.end()) return std::nullopt;
  return *it;
}

ListSummaryCache::Part ListSummaryCache::part_of(const protocol::Session& s, bool synced) {
  Part p;
  p.needing = display::needs_you(s);
  if (!s.details.archived && s.details.stashed && s.details.stashed->until_ms)
    p.reminder = *s.details.stashed->until_ms;
  p.working = display::signal(s, synced).tone == protocol::Tone::Working;
  return p;
}

ListSummary summarize(std::span<const protocol::Session> sessions, bool synced) {
  ListSummary out;
  for (const auto& s : sessions) {
    if (display::needs_you(s)) ++out.needing;
    if (!s.details.archived && s.details.stashed && s.details.stashed->until_ms)
      out.reminders.push_back(*s.details.stashed->until_ms);
    // One working session settles the flag, so the signal is not worked out for the rest.
    if (!out.working && display::signal(s, synced).tone == protocol::Tone::Working)
      out.working = true;
  }
  std::ranges::sort(out.reminders);
  return out;
}

const ListSummary& ListSummaryCache::of(std::span<const protocol::Session> sessions,
                                        std::uint64_t changes, bool synced,
                                        const ListEdits* edits) {
  if (current(sessions, changes, synced)) return summary_;
  // Set before any share is added, since add() reads it to choose between appending a reminder and
  // inserting it in order.
  followed_ = edits && follows(sessions, changes, synced, *edits);
  if (followed_) {
    follow(sessions, *edits);
  } else {
    summary_ = {};
    working_ = 0;
    parts_.clear();
    parts_.reserve(sessions.size());
    for (const auto& s : sessions) {
      parts_.push_back(part_of(s, synced));
      add(parts_.back(), 1);
    }
    std::ranges::sort(summary_.reminders);
  }
  // Updated only after follow(), which compares each placement with the previous change count.
  changes_ = changes;
  synced_ = synced;
  data_ = sessions.data();
  return summary_;
}

bool ListSummaryCache::follows(std::span<const protocol::Session> sessions, std::uint64_t changes,
                               bool synced, const ListEdits& edits) const {
  // Without an earlier count there is nothing to follow, and a changed synced flag can alter the
  // working tone of sessions no edit placed.
  return changes_ && synced == synced_ &&
         edits.carry(*changes_, data_, parts_.size(), sessions, changes);
}

void ListSummaryCache::follow(std::span<const protocol::Session> sessions, const ListEdits& edits) {
  for (const auto& p : edits.placed) {
    if (p.change <= *changes_) continue;  // already counted
    // A later delta of the same edits may place it again: what it added
    // is taken back each time before it is counted as it is now.
    if (p.at < parts_.size())
      add(parts_[p.at], -1);
    else
      parts_.resize(p.at + 1);
    parts_[p.at] = part_of(sessions[p.at], synced_);
    add(parts_[p.at], 1);
  }
}

void ListSummaryCache::add(const Part& part, int sign) {
  auto& s = summary_;
  if (part.needing) s.needing = sign > 0 ? s.needing + 1 : s.needing - 1;
  // A count stands behind the flag, so that taking back one of two working sessions leaves it
  // true.
  if (part.working) working_ = sign > 0 ? working_ + 1 : working_ - 1;
  s.working = working_ > 0;
  if (!part.reminder) return;
  auto& r = s.reminders;
  // Kept sorted as it goes; the full count sorts once at its end.
  if (sign > 0 && !followed_) {
    r.push_back(*part.reminder);
  } else if (sign > 0) {
    r.insert(std::ranges::upper_bound(r, *part.reminder), *part.reminder);
  } else if (auto it = std::ranges::lower_bound(r, *part.reminder);
             it != r.end() && *it == *part.reminder) {
    r.erase(it);
  }
}

}  // namespace tarv::app::sidebar
