/*
 * Picks the projections to drop in a frame and why, leaving the removal to the caller. prune first
 * takes those that need a rebuild or whose run is over, then gives the remaining hidden ones to
 * over_cap, which returns the longest unseen beyond the budget. Kept panes are exempt from both
 * steps but use up part of the cap. cap_from reads a cap from text and falls back to 32.
 */
#include "panes/kept_terminals.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace tarv::app::kept {

std::string_view reason_name(DropReason r) {
  switch (r) {
    case DropReason::Rebuild: return "rebuild";
    case DropReason::Ended: return "ended";
    case DropReason::Cap: return "cap";
  }
  return "";
}

std::vector<std::string> over_cap(std::vector<std::pair<std::optional<double>, std::string>> list,
                                  std::size_t budget) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (a.first.has_value() != b.first.has_value()) return !a.first.has_value();
    if (a.first && *a.first != *b.first) return *a.first < *b.first;
    return a.second < b.second;
  });
  std::vector<std::string> out;
  // Adding budget to i, rather than subtracting it from the size, avoids unsigned wrap when the
  // budget exceeds the list. Five entries with a budget of 3 give up the first two.
  for (std::size_t i = 0; i + budget < list.size(); ++i) out.push_back(list[i].second);
  return out;
}

std::vector<std::pair<std::string, DropReason>> prune(std::span<const ProjectionInfo> projections,
                                                      std::span<const std::string> kept_panes,
                                                      std::span<const protocol::Session> sessions,
                                                      std::size_t cap) {
  std::set<std::string> kept(kept_panes.begin(), kept_panes.end());
  std::vector<std::pair<std::string, DropReason>> out;
  std::set<std::string> removed;
  for (const auto& p : projections) {
    if (kept.contains(p.launch)) continue;
    if (!p.has_view || p.rebuild_requested) {
      out.emplace_back(p.launch, DropReason::Rebuild);
      removed.insert(p.launch);
      continue;
    }
    for (const auto& s : sessions) {
      if (s.launch_id != p.launch) continue;
      if (s.phase == domain::LaunchPhase::Exited || s.phase == domain::LaunchPhase::Stopped ||
          s.phase == domain::LaunchPhase::Unknown) {
        out.emplace_back(p.launch, DropReason::Ended);
        removed.insert(p.launch);
      }
      // The first session with this launch id decides. A projection with no session at all stays
      // and is subject only to the cap.
      break;
    }
  }
  std::vector<std::pair<std::optional<double>, std::string>> hidden;
  for (const auto& p : projections)
    if (!kept.contains(p.launch) && !removed.contains(p.launch))
      hidden.emplace_back(p.last_shown, p.launch);
  // A cap of 32 with 5 kept panes leaves room for 27 hidden ones; more kept panes than the cap
  // leave 0 instead of wrapping.
  const std::size_t budget = cap > kept.size() ? cap - kept.size() : 0;
  for (auto& id : over_cap(std::move(hidden), budget))
    out.emplace_back(std::move(id), DropReason::Cap);
  return out;
}

std::size_t cap_from(const char* env, bool perf_enabled) {
  if (!perf_enabled || !env) return 32;
  std::string_view v(env);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 32;
  std::size_t n = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Digits too large for size_t end up here and give 32 as well, while "0" is valid and leaves no
  // room for hidden projections.
  if (ec != std::errc() || ptr != v.data() + v.size()) return 32;
  return n;
}

}  // namespace tarv::app::kept
