#include "sidebar/list_summary.hpp"

#include <algorithm>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::sidebar {

std::optional<std::int64_t> ListSummary::next_reminder(std::int64_t now) const {
  auto it = std::ranges::upper_bound(reminders, now);
  if (it == reminders.end()) return std::nullopt;
  return *it;
}

ListSummary summarize(std::span<const protocol::Session> sessions, bool synced) {
  ListSummary out;
  for (const auto& s : sessions) {
    if (display::needs_you(s)) ++out.needing;
    if (!s.details.archived && s.details.stashed && s.details.stashed->until_ms)
      out.reminders.push_back(*s.details.stashed->until_ms);
    if (!out.working && display::signal(s, synced).tone == protocol::Tone::Working)
      out.working = true;
  }
  std::ranges::sort(out.reminders);
  return out;
}

const ListSummary& ListSummaryCache::of(std::span<const protocol::Session> sessions,
                                        std::uint64_t changes, bool synced) {
  if (changes_ != changes || synced_ != synced) {
    summary_ = summarize(sessions, synced);
    changes_ = changes;
    synced_ = synced;
  }
  return summary_;
}

}  // namespace tarv::app::sidebar
