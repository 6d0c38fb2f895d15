#pragma once
// The turns of every run as the window sees them: the turn log, fed by the
// prompts submitted in the panes and by each change of the synced list,
// and the turn markers it hands the live terminal views.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/live_terminals.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "terminal/turn_log.hpp"

namespace tarv::app::panes {

class TurnWatch {
 public:
  // Each session's activity before a change of the list, in list order.
  using Before = std::vector<std::pair<std::string, turn_log::Activity>>;
  static Before before(const std::vector<protocol::Session>& sessions);

  // The list changed from `before` to `sessions`: the turns that started
  // or ended are filed, and the views of the runs whose turns changed are
  // handed their new markers.
  void observe(const Before& before, const std::vector<protocol::Session>& sessions, double now_ms,
               const LiveTerminals& live);
  void prompt(const std::string& launch, std::string_view text, double now_ms) {
    log_.prompt(launch, text, now_ms);
  }
  // Every live view takes its run's turns (an unchanged list costs
  // nothing there).
  void hand_all(const LiveTerminals& live) const { hand(live.launches(), live); }

  // How long the run's current or last turn took, for the headers.
  std::optional<std::string> turn_time(const protocol::Session& s, double now_ms) const {
    return turn_log::turn_time(log_.timing(s.launch_id), s, now_ms);
  }
  const turn_log::TurnLog& log() const { return log_; }

 private:
  void hand(const std::vector<std::string>& launches, const LiveTerminals& live) const;

  turn_log::TurnLog log_;
};

}  // namespace tarv::app::panes
