#pragma once
// Per run, the prompts that started agent turns and the timing of the
// current or last turn. Built on the desktop from the prompts submitted in
// a pane and the agent states of every session update; never stored. A
// prompt counts as a turn's start only when the agent becomes active
// within 15 seconds of its submission.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/protocol/session_queries.hpp"
#include "terminal/turns.hpp"

namespace tarv::app::turn_log {

inline constexpr double prompt_window_ms = 15000;
inline constexpr std::size_t max_turns = 300;

// One submitted prompt that started a turn; the terminal view draws it as
// a turn marker.
using Turn = terminal::turns::Turn;

enum class Activity : unsigned char { Idle = 0, Submitted = 1, Running = 2, Waiting = 3 };

// What the agent does according to the updated record (the run must be live).
Activity activity_after(const protocol::Session& s);
// The same for the record as it was before an update (phase not consulted
// beyond a confirmed physical end).
Activity activity_before(const protocol::Session& s);

struct Timing {
  std::optional<double> ended;  // monotonic ms
  double started = 0;
};

class TurnLog {
 public:
  void prompt(const std::string& launch, std::string_view text, double at_ms);
  // True when a prompt was filed as a turn.
  bool observe(const std::string& launch, Activity before, Activity after, double at_ms);
  void retain(const std::set<std::string>& launches);

  std::vector<Turn> turns(const std::string& launch) const;
  std::optional<Timing> timing(const std::string& launch) const;
  bool has_pending(const std::string& launch) const { return pending_.contains(launch); }

 private:
  std::map<std::string, std::vector<Turn>> turns_;
  std::map<std::string, std::pair<Turn, double>> pending_;
  std::map<std::string, Timing> timing_;
};

// "45秒", "1分05秒", "1时01分".
std::string duration_label(std::uint64_t seconds);

// How long a run's current or last turn took, for the header and the
// activity board: the time since a turn still open began (while the run is
// live), or "用时 …" for a finished turn whose result is known; nothing
// otherwise. `now_ms` is on the timing's monotonic clock.
std::optional<std::string> turn_time(const std::optional<Timing>& timing,
                                     const protocol::Session& session, double now_ms);

}  // namespace tarv::app::turn_log
