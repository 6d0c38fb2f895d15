/*
 * Keeps two stacks of launch ids: visit pushes the run being left and clears forward, while step
 * pops one stack and pushes the current run onto the other.
 */
#include "navigation/visits.hpp"

#include <algorithm>

namespace tarv::app::visits {

void Visits::visit(std::optional<std::string> previous, const std::optional<std::string>& current) {
  if (!previous) return;
  if (current && *current == *previous) return;
  if (back_.empty() || back_.back() != *previous) {
    // At 50 entries this erases the oldest one, leaving 49 before the push.
    if (back_.size() >= max_back) back_.erase(back_.begin(), back_.end() - (max_back - 1));
    back_.push_back(std::move(*previous));
  }
  forward_.clear();
}

std::optional<std::string> Visits::step(bool forward, const std::optional<std::string>& current,
                                        std::span<const protocol::Session> sessions) {
  auto& source = forward ? forward_ : back_;
  auto& destination = forward ? back_ : forward_;
  if (source.empty()) return std::nullopt;
  if (sessions.empty()) {
    source.clear();
    return std::nullopt;
  }
  while (!source.empty()) {
    auto entry = std::move(source.back());
    source.pop_back();
    // Skipped entries are already popped, so they are gone for good; current moves across only
    // once a listed run is found.
    if (current && entry == *current) continue;
    const bool listed = std::ranges::any_of(
        sessions, [&](const protocol::Session& s) { return s.launch_id == entry; });
    if (!listed) continue;
    if (current) destination.push_back(*current);
    return entry;
  }
  return std::nullopt;
}

}  // namespace tarv::app::visits
