/*
 * Fills the parameters that acknowledge a session's attention from the session, an optional
 * navigation target and the clock.
 */
#include "operations/acknowledge.hpp"

#include <algorithm>

namespace tarv::app::operations {

protocol::InteractionParams acknowledge_params(const protocol::Session& s,
                                               const std::optional<protocol::NavigationTarget>& nav,
                                               std::int64_t now_ms) {
  const auto& attention = s.details.attention;
  std::optional<std::uint64_t> turn;
  if (nav && nav->launch_id == s.launch_id)
    turn = nav->turn_sequence;
  else if (attention)
    turn = attention->turn_token.sequence;
  // A clock reading before the epoch is raised to 0.
  auto params = protocol::InteractionParams::at(s.launch_id, std::max<std::int64_t>(0, now_ms));
  params.session_id = s.session_id;
  params.turn_sequence = turn;
  // With attention on turn 7 and a navigation to turn 5, turn 5 goes out without an attention id.
  if (attention && turn && attention->turn_token.sequence == *turn)
    params.attention_id = attention->event_id;
  return params;
}

}  // namespace tarv::app::operations
