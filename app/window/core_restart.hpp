#pragma once
// Restarting the service from the window: the question asked first (how
// many sessions run, how many can be resumed, how many hold stale copies),
// the progress text, and the outcome's words and tone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/error.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::restart {

struct Question {
  std::string title;
  std::string detail;
  std::vector<std::string> answers;
};
Question prompt(std::uint64_t running, std::uint64_t resumable, std::uint64_t stale);

// Whether the chosen answer (by position) stops the running sessions.
bool stops_sessions(std::size_t answer, std::uint64_t running, std::uint64_t stale);

// The status while the restart runs.
std::string progress_text(bool stop_sessions);

// What the window says when the restart ended: the reconnection's outcome,
// the service's shutdown answer when it gave one, whether sessions were to
// be stopped and how many stale copies the last health report counted.
struct Outcome {
  std::optional<status::NoticeTone> tone;  // none for a failure
  std::string text;
};
Outcome outcome(const client::Result<void>& reconnected,
                const std::optional<protocol::CoreShutdownResult>& shutdown, bool stop_sessions,
                std::uint64_t stale);

}  // namespace tarv::app::restart
