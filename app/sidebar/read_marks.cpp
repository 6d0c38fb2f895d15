/*
 * Holds at most one finished turn per launch id and lays those turns over session lists; due is
 * asked first, then mark, and forget undoes a mark.
 */
#include "sidebar/read_marks.hpp"

#include "sidebar/status_vocabulary.hpp"

namespace tarv::app::status {

std::optional<std::uint64_t> ReadMarks::due(const protocol::Session& s) const {
  auto turn = display::read_turn(s);
  if (!turn) return std::nullopt;
  // Only the same turn counts as marked: with turn 4 marked, a record at turn 5 is due.
  if (auto it = marks_.find(s.launch_id); it != marks_.end() && it->second == *turn)
    return std::nullopt;
  return turn;
}

void ReadMarks::mark(std::span<protocol::Session> sessions, const std::string& launch_id,
                     std::uint64_t turn_sequence) {
  marks_[launch_id] = turn_sequence;
  apply(sessions);
}

void ReadMarks::forget(const std::string& launch_id, std::uint64_t turn_sequence) {
  // A late failure for turn 5 leaves a newer mark for turn 6 in place.
  if (auto it = marks_.find(launch_id); it != marks_.end() && it->second == turn_sequence)
    marks_.erase(it);
}

void ReadMarks::apply(std::span<protocol::Session> sessions) const {
  for (const auto& [launch, turn] : marks_) read_locally(sessions, launch, turn);
}

}  // namespace tarv::app::status
