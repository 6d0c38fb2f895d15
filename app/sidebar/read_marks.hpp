#pragma once
// The window's own record of which finished turns the user has seen. An
// interaction with a run marks its turn read at once in the window's copies
// of the session records, and the same turn is sent to the service only
// once; a failed send forgets the mark so that the next interaction tries
// again. Marks are applied again to every fresh list from the service, so
// an older record arriving late does not bring the unread dot back.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::status {

class ReadMarks {
 public:
  // The turn of this record to mark read, or none when it has no finished
  // turn to mark or that very turn was already marked.
  std::optional<std::uint64_t> due(const protocol::Session& s) const;
  // Marks the run's turn (replacing an older one) and applies every mark to
  // the list.
  void mark(std::span<protocol::Session> sessions, const std::string& launch_id,
            std::uint64_t turn_sequence);
  // A failed send: drops the run's mark only while it still names this turn.
  void forget(const std::string& launch_id, std::uint64_t turn_sequence);
  void apply(std::span<protocol::Session> sessions) const;

  const std::map<std::string, std::uint64_t>& marks() const { return marks_; }

 private:
  std::map<std::string, std::uint64_t> marks_;
};

}  // namespace tarv::app::status
