#pragma once
// The window's back and forward history of selected runs, like a
// browser's. It holds launch ids (one run of a session), lives in memory
// only, and skips runs that have left the list when it meets them.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::visits {

inline constexpr std::size_t max_back = 50;

class Visits {
 public:
  // The selection moved from `previous` to `current`.
  void visit(std::optional<std::string> previous, const std::optional<std::string>& current);
  // The run to select for a back (`forward` false) or forward step, or none.
  std::optional<std::string> step(bool forward, const std::optional<std::string>& current,
                                  std::span<const protocol::Session> sessions);

  const std::vector<std::string>& back() const { return back_; }
  const std::vector<std::string>& forward() const { return forward_; }

 private:
  std::vector<std::string> back_;     // oldest first
  std::vector<std::string> forward_;  // the run left by the last back step is last
};

}  // namespace tarv::app::visits
