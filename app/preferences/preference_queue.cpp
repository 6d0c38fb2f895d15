/*
 * Gathers changed keys, later values winning, until take empties them into one write; take then
 * gives none until finished clears sending_.
 */
#include "preferences/preference_queue.hpp"

namespace tarv::app::preferences {

void PreferenceQueue::merge(const json::Value& patch) {
  if (!patch.is_object()) return;
  for (const auto& [key, value] : patch.as_object()) waiting_.set(key, value);
}

std::optional<json::Object> PreferenceQueue::take() {
  if (sending_ || waiting_.empty()) return std::nullopt;
  sending_ = true;
  return std::exchange(waiting_, json::Object());
}

}  // namespace tarv::app::preferences
