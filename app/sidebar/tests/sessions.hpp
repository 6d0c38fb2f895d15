/*
 * Builds session records with plausible defaults, which the tests then adjust. The other two
 * builders start from the basic one and change only the agent's state, plus the unread mark for a
 * finished turn.
 */
#pragma once
// Session records for the desktop's model tests.

#include <string>

#include "tarv/display/sidebar_projection.hpp"

namespace tarv::app::testing {

inline protocol::Session session(std::string id, std::string cwd, std::int64_t started = 0) {
  protocol::Session s;
  s.session_id = id;
  // Derived from the session id, so tests can name the launch of "a" as "l-a".
  s.launch_id = "l-" + id;
  s.cwd = std::move(cwd);
  s.title = "title " + id;
  s.phase = domain::LaunchPhase::Running;
  s.details.provider_id = "claude";
  s.details.integration_enabled = true;
  s.details.verified = true;
  // Zero means no start time: the field stays unset.
  if (started) s.details.started_at_ms = started;
  return s;
}

inline protocol::Session working(std::string id, std::string cwd, std::int64_t started = 0) {
  auto s = session(std::move(id), std::move(cwd), started);
  s.agent_state = domain::AgentState::Running;
  return s;
}

inline protocol::Session finished(std::string id, std::string cwd, bool unread,
                                  std::int64_t started = 0) {
  auto s = session(std::move(id), std::move(cwd), started);
  s.agent_state = domain::AgentState::Completed;
  s.details.unread = unread;
  return s;
}

}  // namespace tarv::app::testing
